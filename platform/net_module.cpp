// The program's network and serial links on Qt Network and Qt Serial Port, built as the module
// libqorpos_net.so: HTTP with a deadline, a size cap and same-origin redirects only, a raw receipt
// printer's job over TCP or a serial line, and the network adapters' addresses.
#include "platform/net_link.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSerialPort>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {
// What a reply may hold before it is read: the network waits for the program rather than the
// program's memory growing with the file (a 300 MB download once took as much).
constexpr qint64 kReadBuffer = 256 * 1024;

bool webUrl(const QUrl &u)
{
    return u.isValid() && (u.scheme() == QStringLiteral("http") || u.scheme() == QStringLiteral("https"));
}

QNetworkRequest request(const QUrl &url, const THttpGetOptions *options)
{
    QNetworkRequest r{url};
    // Redirects are looked at one by one (see watch): only to the same scheme, host and port.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    r.setMaximumRedirectsAllowed(5);
    r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (options) {
        r.setRawHeader("Accept", options->accept);
        r.setRawHeader("User-Agent", options->userAgent);
        if (!options->referer.isEmpty())
            r.setRawHeader("Referer", options->referer.toUtf8());
        if (!options->cookies.isEmpty())
            r.setRawHeader("Cookie", options->cookies.toUtf8());
    }
    return r;
}

// What one request is doing: the bytes taken so far, where they go, and why it failed.
struct TTransfer {
    QNetworkReply *reply = nullptr;
    QByteArray *body = nullptr;
    QIODevice *out = nullptr;
    qint64 maxBytes = 0;
    qint64 received = 0;
    bool failed = false;
};

// Takes the reply's data as it comes, enforces the cap, follows only safe redirects and ends the
// request at the deadline (which no arriving data moves).
void watch(TTransfer &t, const QUrl &origin, int deadlineMs, QTimer &deadline)
{
    QNetworkReply *reply = t.reply;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin](const QUrl &to) {
        const QUrl target = origin.resolved(to);
        if (target.scheme() == origin.scheme() && target.host() == origin.host() && target.port() == origin.port())
            emit reply->redirectAllowed();
        else
            reply->abort(); // elsewhere: not followed, the request fails
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&t] {
        const QByteArray chunk = t.reply->readAll();
        t.received += chunk.size();
        if (t.received > t.maxBytes) {
            t.failed = true;
            t.reply->abort();
            return;
        }
        if (t.out && t.out->write(chunk) != chunk.size()) {
            t.failed = true;
            t.reply->abort();
            return;
        }
        if (t.body)
            t.body->append(chunk);
    });
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&t] {
        t.failed = true;
        t.reply->abort();
    });
    deadline.start(deadlineMs);
}

struct TAsyncState : QObject {
    using QObject::QObject;
    TTransfer transfer;
    QByteArray body;
};

bool succeeded(const TTransfer &t)
{
    const int status = t.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return !t.failed && t.reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300));
}

bool runTransfer(const QUrl &url, const THttpGetOptions *options, TTransfer &t, const THttpProgress &progress, int deadlineMs)
{
    QNetworkAccessManager manager;
    t.reply = manager.get(request(url, options));
    t.reply->setReadBufferSize(kReadBuffer);
    bool begun = false;
    qint64 total = 0;
    QObject::connect(t.reply, &QNetworkReply::downloadProgress, t.reply, [&](qint64 received, qint64 announced) {
        if (!begun) {
            begun = true;
            total = announced > 0 ? announced : 0;
            if (progress.begin)
                progress.begin(total);
        }
        if (progress.work)
            progress.work(received, total);
    });
    QTimer deadline;
    watch(t, url, deadlineMs, deadline);
    QEventLoop loop;
    QObject::connect(t.reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!t.reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();
    const bool ok = succeeded(t);
    delete t.reply;
    t.reply = nullptr;
    if (ok && progress.end)
        progress.end();
    return ok;
}

QString decode(const QByteArray &body, int encoding)
{
    if (encoding == 65001) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(body);
        return utf8.hasError() ? QString() : text;
    }
    return QString::fromLocal8Bit(body);
}


QString getHtml(const QString &url, const THttpGetOptions &options, int encoding)
{
    const QUrl u(url);
    if (!webUrl(u))
        return QString();
    QByteArray body;
    TTransfer t;
    t.body = &body;
    t.maxBytes = options.maxBytes;
    if (!runTransfer(u, &options, t, {}, options.timeoutMs))
        return QString();
    return decode(body, encoding);
}

void getAsync(const QString &url, const THttpGetOptions &options, QObject *context, std::function<void(const QString &)> done)
{
    const QUrl u(url);
    QPointer<QObject> alive(context);
    if (!webUrl(u)) {
        QTimer::singleShot(0, context, [done] { done(QString()); });
        return;
    }
    // Everything the request needs lives on the manager, which goes when the request ends (or
    // with the context).
    auto *manager = new QNetworkAccessManager(context);
    auto *state = new TAsyncState(manager);
    auto *deadline = new QTimer(manager);
    TTransfer *t = &state->transfer;
    t->body = &state->body;
    t->maxBytes = options.maxBytes;
    t->reply = manager->get(request(u, &options));
    t->reply->setReadBufferSize(kReadBuffer);
    watch(*t, u, options.timeoutMs, *deadline);
    QObject::connect(t->reply, &QNetworkReply::finished, manager, [=] {
        deadline->stop();
        const QString text = succeeded(*t) ? decode(state->body, 65001) : QString();
        manager->deleteLater();
        if (alive)
            done(text);
    });
}

bool download(const QString &url, QByteArray &body, const THttpProgress &progress, int timeoutMs, qint64 maxBytes)
{
    body.clear();
    const QUrl u(url);
    if (!webUrl(u))
        return false;
    TTransfer t;
    t.body = &body;
    t.maxBytes = maxBytes;
    if (runTransfer(u, nullptr, t, progress, timeoutMs))
        return true;
    body.clear();
    return false;
}

bool downloadTo(const QString &url, QIODevice &out, const THttpProgress &progress, int timeoutMs, qint64 maxBytes)
{
    const QUrl u(url);
    if (!webUrl(u))
        return false;
    TTransfer t;
    t.out = &out;
    t.maxBytes = maxBytes;
    return runTransfer(u, nullptr, t, progress, timeoutMs);
}

// What the printer answers to the question, read until `want` bytes came or the time is up.
template <typename TLink>
QByteArray answerOf(TLink &link, const QByteArray &question, int want, int waitMs)
{
    QByteArray got;
    link.write(question);
    QElapsedTimer clock;
    clock.start();
    while (got.size() < want) {
        const int left = waitMs - static_cast<int>(clock.elapsed());
        if (left <= 0)
            break;
        if (link.bytesAvailable() == 0 && !link.waitForReadyRead(left))
            break;
        got += link.readAll();
    }
    return got;
}

QString sendTcp(const QString &host, quint16 port, const QByteArray &job, int connectMs, int writeMs, bool checkPaper, const QByteArray &statusQuestion,
                int statusMs, QByteArray *status)
{
    const QString where = host + QLatin1Char(':') + QString::number(port);
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(connectMs))
        return QStringLiteral("打印机未连接：") + where + QStringLiteral("（") + socket.errorString() + QStringLiteral("）");
    // The printer's paper sensor first, where it answers: DLE EOT 4 (paper roll status).
    if (checkPaper) {
        const QByteArray paper = answerOf(socket, QByteArray("\x10\x04\x04", 3), 1, 300);
        if (!paper.isEmpty() && (static_cast<unsigned char>(paper.at(0)) & 0x60) == 0x60)
            return QStringLiteral("打印机缺纸：") + where;
    }
    socket.write(job);
    QElapsedTimer clock;
    clock.start();
    while (socket.bytesToWrite() > 0) {
        const int left = writeMs - static_cast<int>(clock.elapsed());
        if (left <= 0 || !socket.waitForBytesWritten(left)) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                return QStringLiteral("打印机连接中断：") + where + QStringLiteral("（") + socket.errorString() + QStringLiteral("）");
            return QStringLiteral("打印超时：") + where;
        }
    }
    if (!statusQuestion.isEmpty() && status) {
        // After the last byte: the printer says how it is. A printer that took the bytes into its
        // buffer and hung up, or never read them, answers nothing.
        *status = answerOf(socket, statusQuestion, static_cast<int>(statusQuestion.count('\x10')), statusMs);
        if (status->isEmpty() && socket.state() != QAbstractSocket::ConnectedState)
            return QStringLiteral("打印机连接中断：") + where + QStringLiteral("（") + socket.errorString() + QStringLiteral("）");
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(writeMs);
    return QString();
}

QString sendSerial(const QString &spec, const QByteArray &job, int writeMs, const QByteArray &statusQuestion, int statusMs, QByteArray *status)
{
    const QString path = spec.section(QLatin1Char('?'), 0, 0);
    bool ok = false;
    const int baud = QUrlQuery(spec.section(QLatin1Char('?'), 1)).queryItemValue(QStringLiteral("baud")).toInt(&ok);
    QSerialPort port(path);
    port.setBaudRate(ok && baud > 0 ? baud : 9600);
    if (!port.open(statusQuestion.isEmpty() ? QIODevice::WriteOnly : QIODevice::ReadWrite))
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
    if (!statusQuestion.isEmpty() && status)
        *status = answerOf(port, statusQuestion, static_cast<int>(statusQuestion.count('\x10')), statusMs);
    return QString();
}

QString adapterAddress()
{
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (i.flags() & QNetworkInterface::IsLoopBack)
            continue;
        const QString mac = i.hardwareAddress();
        if (mac.size() == 17 && mac != QStringLiteral("00:00:00:00:00:00"))
            return mac.toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
    }
    return QString();
}
} // namespace

extern "C" Q_DECL_EXPORT const TNetLink *qorpos_net_link()
{
    static const TNetLink link{getHtml, getAsync, download, downloadTo, sendTcp, sendSerial, adapterAddress};
    return &link;
}
