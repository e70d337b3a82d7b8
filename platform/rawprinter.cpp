/*
 * Delivers one finished job over the link that the address prefix names: a TCP socket, a serial
 * line or a device file. SendToRawPrinter picks the sender, which opens its own connection, blocks
 * the calling thread while it writes, and returns either an empty string or a message for the
 * user. Nothing is kept between calls, so a failed job leaves no state behind for the next one.
 */
#include "rawprinter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QSerialPort>
#include <QUrl>
#include <QUrlQuery>

namespace {
QString sendTcp(const QString &host, quint16 port, const QByteArray &job, int connectMs, int writeMs)
{
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(connectMs))
        return QStringLiteral("打印机未连接：") + host + QLatin1Char(':') + QString::number(port) + QStringLiteral("（") + socket.errorString() + QStringLiteral("）");
    // The printer's paper sensor first, where it answers: DLE EOT 4 (paper roll status).
    socket.write(QByteArray("\x10\x04\x04", 3));
    // A printer that does not answer within 300 ms is not treated as an error; the job is sent
    // anyway. Both bits of the mask must be set to report missing paper: 0x72 & 0x60 is 0x60 and
    // stops here, 0x12 & 0x60 is 0 and goes on.
    if (socket.waitForBytesWritten(writeMs) && socket.waitForReadyRead(300)) {
        const QByteArray status = socket.readAll();
        if (!status.isEmpty() && (static_cast<unsigned char>(status.at(0)) & 0x60) == 0x60)
            return QStringLiteral("打印机缺纸");
    }
    socket.write(job);
    // One clock covers the whole job, so writeMs limits the total and not each wait: with 5000 ms
    // allowed and 1200 gone, the next wait gets 3800.
    QElapsedTimer clock;
    clock.start();
    while (socket.bytesToWrite() > 0) {
        const int left = writeMs - static_cast<int>(clock.elapsed());
        if (left <= 0 || !socket.waitForBytesWritten(left)) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                return QStringLiteral("打印机连接中断：") + socket.errorString();
            return QStringLiteral("打印超时：") + host + QLatin1Char(':') + QString::number(port);
        }
    }
    socket.disconnectFromHost();
    // The socket is local and dies on return, so a close still in progress is given time to finish
    // first.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(writeMs);
    return QString();
}

QString sendSerial(const QString &spec, const QByteArray &job, int writeMs)
{
    const QString path = spec.section(QLatin1Char('?'), 0, 0);
    bool ok = false;
    // A missing, non-numeric or non-positive baud falls back to 9600 below.
    const int baud = QUrlQuery(spec.section(QLatin1Char('?'), 1)).queryItemValue(QStringLiteral("baud")).toInt(&ok);
    QSerialPort port(path);
    port.setBaudRate(ok && baud > 0 ? baud : 9600);
    if (!port.open(QIODevice::WriteOnly))
        return QStringLiteral("打印机未连接：") + path + QStringLiteral("（") + port.errorString() + QStringLiteral("）");
    if (port.write(job) != job.size())
        return QStringLiteral("打印失败：") + path + QStringLiteral("（") + port.errorString() + QStringLiteral("）");
    QElapsedTimer clock;
    clock.start();
    while (port.bytesToWrite() > 0) {
        const int left = writeMs - static_cast<int>(clock.elapsed());
        if (left <= 0 || !port.waitForBytesWritten(left))
            return QStringLiteral("打印超时：") + path;
    }
    port.flush();
    return QString();
}

QString sendFile(const QString &path, const QByteArray &job)
{
    QFile device(path);
    // Append keeps WriteOnly from truncating a regular file, and Unbuffered lets a failed write
    // show in the result of write().
    if (!device.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return QStringLiteral("打印机未连接：") + path + QStringLiteral("（") + device.errorString() + QStringLiteral("）");
    if (device.write(job) != job.size())
        return QStringLiteral("打印失败：") + path + QStringLiteral("（") + device.errorString() + QStringLiteral("）");
    return QString();
}
} // namespace

QString SendToRawPrinter(const QString &address, const QByteArray &job, int connectMs, int writeMs)
{
    const QString a = address.trimmed();
    // This prefix must be tested before "escpos:/", which it also matches.
    if (a.startsWith(QStringLiteral("escpos://"), Qt::CaseInsensitive)) {
        const QUrl url(a);
        if (url.host().isEmpty())
            return QStringLiteral("打印机地址错误：") + a;
        return sendTcp(url.host(), static_cast<quint16>(url.port(9100)), job, connectMs, writeMs);
    }
    if (a.startsWith(QStringLiteral("escpos:serial:"), Qt::CaseInsensitive))
        return sendSerial(a.mid(14), job, writeMs);
    // Cutting 7 characters removes "escpos:" but keeps the slash, so "escpos:/dev/usb/lp0" opens
    // "/dev/usb/lp0".
    if (a.startsWith(QStringLiteral("escpos:/"), Qt::CaseInsensitive))
        return sendFile(a.mid(7), job);
    return QStringLiteral("打印机地址错误：") + a;
}
