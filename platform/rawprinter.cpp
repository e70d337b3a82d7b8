/*
 * Sends a job to a receipt printer over the link its address names, and hands back the link's
 * failure text unchanged. For a device path, success means that the bytes were taken, not that the
 * printer reported them printed.
 */
#include "rawprinter.h"

#include "netlink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>

namespace {
QString sendFile(const QString &path, const QByteArray &job)
{
    QFile device(path);
    // Append keeps WriteOnly from truncating what the path names. Unbuffered passes the bytes
    // straight to the system, so the count checked below is what the device took, not what a
    // buffer held.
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
    if (a.startsWith(QStringLiteral("escpos://"), Qt::CaseInsensitive)) {
        const QUrl url(a);
        if (url.host().isEmpty())
            return QStringLiteral("打印机地址错误：") + a;
        const TNetLink *net = platform::netLink();
        return net ? net->sendTcp(url.host(), static_cast<quint16>(url.port(9100)), job, connectMs, writeMs) : platform::netLinkMissing();
    }
    if (a.startsWith(QStringLiteral("escpos:serial:"), Qt::CaseInsensitive)) {
        const TNetLink *net = platform::netLink();
        return net ? net->sendSerial(a.mid(14), job, writeMs) : platform::netLinkMissing();
    }
    if (a.startsWith(QStringLiteral("escpos:/"), Qt::CaseInsensitive))
        return sendFile(a.mid(7), job);
    return QStringLiteral("打印机地址错误：") + a;
}
