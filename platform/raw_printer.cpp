/*
 * Sends a finished job to a receipt printer and judges from the printer's own answer whether it
 * came out. The public calls meet in send(), which picks the link by the address's prefix: network
 * and serial go through platform::netLink(), a device path through sendDevice(). A link returns an
 * empty text or a failure and collects the status bytes, which RawPrinterProblem() turns into
 * words. It reads them by position, so the order of the question and that reading must change
 * together.
 */
#include "platform/raw_printer.h"

#include "platform/net_link.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The address without its options, and whether it says the printer answers no status.
QString withoutOptions(const QString &address, bool &noStatus)
{
    const qsizetype q = address.indexOf(QLatin1Char('?'));
    noStatus = q >= 0 && QUrlQuery(address.mid(q + 1)).hasQueryItem(QStringLiteral("nostatus"));
    return q >= 0 ? address.left(q) : address;
}

// Reads errno, so it belongs straight after the failed system call, before another one can
// overwrite it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A device file: only a character device (a USB or parallel printer) or a named pipe, never a
// plain file a missing device would become; written without blocking, within the bound.
QString sendDevice(const QString &path, const QByteArray &job, int writeMs, const QByteArray &question, int statusMs, QByteArray *status)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return QStringLiteral("打印机未连接：%1（设备不存在）").arg(path);
    if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))
        return QStringLiteral("打印机地址不是设备：%1").arg(path);
    // Only a character device is asked its state; a pipe is opened for writing alone. Its answers
    // stay empty, so a pipe counts as sent only with "nostatus" in the address.
    const bool answers = S_ISCHR(st.st_mode) && !question.isEmpty();
    // O_NONBLOCK also makes a pipe that nobody reads fail here at once, instead of holding the
    // open until a reader comes.
    const int fd = ::open(name.constData(), (answers ? O_RDWR : O_WRONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("打印机未连接：%1（%2）").arg(path, systemError());
    QElapsedTimer clock;
    clock.start();
    // A write may take only part: done advances by what was taken, and the time left is worked out
    // anew each round, so writeMs bounds the whole text and not each piece.
    auto writeAll = [&](const QByteArray &bytes) -> QString {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const int left = writeMs - static_cast<int>(clock.elapsed());
            pollfd p{fd, POLLOUT, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                return QStringLiteral("打印超时：%1（只送出 %2/%3 字节）").arg(path).arg(done).arg(bytes.size());
            const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return QStringLiteral("打印失败：%1（%2）").arg(path, systemError());
            if (n > 0)
                done += n;
        }
        return QString();
    };
    QString failure = writeAll(job);
    if (failure.isEmpty() && answers && status) {
        // The question gets a fresh writeMs; without the restart a slow job would leave it no
        // time.
        clock.restart();
        failure = writeAll(question);
        QElapsedTimer waited;
        waited.start();
        char buffer[16];
        // One answer byte is due for each 0x10 in the question, three in all. Fewer is no failure
        // here: the loop stops, and RawPrinterProblem() judges the short answer.
        while (failure.isEmpty() && status->size() < question.count('\x10')) {
            const int left = statusMs - static_cast<int>(waited.elapsed());
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            status->append(buffer, static_cast<int>(n));
        }
    }
    ::close(fd);
    return failure;
}

} // namespace

QByteArray RawStatusQuestion()
{
    return QByteArray("\x10\x04\x01\x10\x04\x02\x10\x04\x04", 9);
}

QString RawPrinterProblem(const QByteArray &answers, bool *paperOut)
{
    if (paperOut)
        *paperOut = false;
    if (answers.size() < 3)
        return QStringLiteral("打印机没有回应（小票可能没有打印）");
    const auto byte = [&](int i) { return static_cast<unsigned char>(answers.at(i)); };
    for (int i = 0; i < 3; ++i)
        if ((byte(i) & 0x93) != 0x12) // bits 1 and 4 set, 0 and 7 clear in every status byte
            return QStringLiteral("打印机的回应无法识别（小票可能没有打印）");
    const unsigned char printer = byte(0), offline = byte(1), paper = byte(2);
    // A paper byte of 0x72 passes the mask above (0x72 & 0x93 = 0x12), and 0x72 & 0x60 = 0x60
    // means paper out. The particular causes come before the general "offline", which would
    // otherwise hide them.
    if ((paper & 0x60) == 0x60 || (offline & 0x20)) {
        if (paperOut)
            *paperOut = true;
        return QStringLiteral("打印机缺纸");
    }
    if (offline & 0x04)
        return QStringLiteral("打印机盖未关好");
    if (offline & 0x40)
        return QStringLiteral("打印机出错");
    if (printer & 0x08)
        return QStringLiteral("打印机脱机");
    return QString();
}

namespace {
TRawSend send(const QString &address, const QByteArray &job, TRawJob kind, int connectMs, int writeMs, int statusMs)
{
    bool noStatus = false;
    const QString a = withoutOptions(address.trimmed(), noStatus);
    const QByteArray question = noStatus ? QByteArray() : RawStatusQuestion();
    QByteArray answers;
    QString failure, where = a;
    if (a.startsWith(QStringLiteral("escpos://"), Qt::CaseInsensitive)) {
        const QUrl url(a);
        if (url.host().isEmpty()) {
            failure = QStringLiteral("打印机地址错误：") + a;
        } else {
            where = url.host() + QLatin1Char(':') + QString::number(url.port(9100));
            const TNetLink *net = platform::netLink();
            failure = net ? net->sendTcp(url.host(), static_cast<quint16>(url.port(9100)), job, connectMs, writeMs, kind == TRawJob::Ticket, question, statusMs,
                                         &answers)
                          : platform::netLinkMissing();
        }
    } else if (a.startsWith(QStringLiteral("escpos:serial:"), Qt::CaseInsensitive)) {
        where = a.mid(14);
        const qsizetype q = address.indexOf(QLatin1Char('?'));
        const QString spec = a.mid(14) + (q >= 0 ? address.mid(q) : QString()); // the baud stays with it
        const TNetLink *net = platform::netLink();
        failure = net ? net->sendSerial(spec, job, writeMs, question, statusMs, &answers) : platform::netLinkMissing();
    } else if (a.startsWith(QStringLiteral("escpos:/"), Qt::CaseInsensitive)) {
        where = a.mid(7);
        failure = sendDevice(where, job, writeMs, question, statusMs, &answers);
    } else {
        failure = QStringLiteral("打印机地址错误：") + a;
    }
    TRawSend r;
    if (!failure.isEmpty()) {
        r.problem = failure;
        // The flag is read from the opening words of the failure, so a link that refuses for lack
        // of paper must keep exactly these words.
        r.paperOut = failure.startsWith(QStringLiteral("打印机缺纸"));
        return r;
    }
    if (noStatus) {
        r.state = TRawSend::TState::Sent;
        return r;
    }
    QString problem = RawPrinterProblem(answers, &r.paperOut);
    // The same limit of three bytes as in RawPrinterProblem(), whose words speak of a ticket and
    // would mislead after a drawer pulse.
    if (kind == TRawJob::Drawer && answers.size() < 3)
        problem = QStringLiteral("打印机没有回应（钱箱可能没有打开）");
    if (problem.isEmpty()) {
        r.state = TRawSend::TState::Printed;
    } else if (kind == TRawJob::Drawer && r.paperOut) {
        r.state = TRawSend::TState::Printed; // the drawer took its pulse: only the paper is out
        r.problem = problem + QStringLiteral("：") + where;
    } else {
        r.problem = problem + QStringLiteral("：") + where;
    }
    return r;
}
} // namespace

TRawSend SendRawJob(const QString &address, const QByteArray &job, TRawJob kind, int boundMs)
{
    return send(address, job, kind, boundMs, boundMs, boundMs);
}

QString SendToRawPrinter(const QString &address, const QByteArray &job, int connectMs, int writeMs)
{
    // The wait for the answer is capped: a writeMs of 5000 gives it 3000, one of 2000 gives it
    // 2000.
    const TRawSend r = send(address, job, TRawJob::Ticket, connectMs, writeMs, std::min(writeMs, 3000));
    return r.ok() ? QString() : r.problem;
}
