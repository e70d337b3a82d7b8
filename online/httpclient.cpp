/*
 * Runs HTTP GET requests with a byte cap, a deadline for the whole request and restricted
 * redirects. The public methods check the URL and fill a TTransfer; watch connects the handlers
 * that move data into it and abort the reply, and succeeded gives the verdict at the end. GetHTML,
 * Download and DownloadTo go through runTransfer, which waits in a local event loop, while
 * GetAsync keeps its state on the heap and reports through a callback.
 */
#include "httpclient.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

namespace {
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
    // Either body or out is set by the caller; both are borrowed and must outlive the reply.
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
    // The handlers keep a reference to t, so t must stay at its address for as long as the reply
    // lives.
    QNetworkReply *reply = t.reply;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin](const QUrl &to) {
        const QUrl target = origin.resolved(to);
        // Compared with the first URL, even after several hops. port() is -1 when the URL names
        // none, so an explicit :80 does not match a URL without a port.
        if (target.scheme() == origin.scheme() && target.host() == origin.host() && target.port() == origin.port())
            emit reply->redirectAllowed();
        else
            reply->abort(); // elsewhere: not followed, the request fails
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&t] {
        const QByteArray chunk = t.reply->readAll();
        t.received += chunk.size();
        // With a cap of 1024, 1000 + 24 bytes pass and 1000 + 25 abort; the chunk that goes over
        // is not stored. The flag is set before abort() because abort() can emit finished at once,
        // and that handler asks succeeded().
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
    // The status is 0 when the reply carries none; the error code alone then decides.
    const int status = t.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return !t.failed && t.reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300));
}

bool runTransfer(const QUrl &url, const THttpGetOptions *options, TTransfer &t, const THttpProgress &progress, int deadlineMs)
{
    QNetworkAccessManager manager;
    t.reply = manager.get(request(url, options));
    bool begun = false;
    qint64 total = 0;
    QObject::connect(t.reply, &QNetworkReply::downloadProgress, t.reply, [&](qint64 received, qint64 announced) {
        if (!begun) {
            begun = true;
            // An unannounced length arrives as -1 and is passed on as 0, meaning unknown. The
            // total stays as first announced.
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
    // If the reply has already finished, quit will not come again and the loop would never end.
    // User input is held back during the wait, so a click cannot start a second action in the
    // middle.
    if (!t.reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();
    const bool ok = succeeded(t);
    // Deleted while t, the timer and the locals captured by its handlers still exist.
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
        // The decoder converts only when its result is assigned to a QString, so hasError() must
        // come after this line. One malformed sequence discards the whole text.
        const QString text = utf8(body);
        return utf8.hasError() ? QString() : text;
    }
    return QString::fromLocal8Bit(body);
}
} // namespace

QString THttpClient::GetHTML(const QString &url, const THttpGetOptions &options, int encoding)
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

void THttpClient::GetAsync(const QString &url, const THttpGetOptions &options, QObject *context, std::function<void(const QString &)> done)
{
    const QUrl u(url);
    QPointer<QObject> alive(context);
    if (!webUrl(u)) {
        // Deferred, so that done is not called from inside GetAsync even for a bad URL.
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
    watch(*t, u, options.timeoutMs, *deadline);
    QObject::connect(t->reply, &QNetworkReply::finished, manager, [=] {
        deadline->stop();
        const QString text = succeeded(*t) ? decode(state->body, 65001) : QString();
        // deleteLater, since this runs inside a signal of the reply, which the manager owns. The
        // manager, state and timer stay valid until control returns to the event loop.
        manager->deleteLater();
        if (alive)
            done(text);
    });
}

bool THttpClient::Download(const QString &url, QByteArray &body, const THttpProgress &progress, int timeoutMs, qint64 maxBytes)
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
    // Bytes taken before the failure are dropped, so a caller never sees a partial body.
    body.clear();
    return false;
}

bool THttpClient::DownloadTo(const QString &url, QIODevice &out, const THttpProgress &progress, int timeoutMs, qint64 maxBytes)
{
    const QUrl u(url);
    if (!webUrl(u))
        return false;
    TTransfer t;
    // On failure, out may already hold part of the data; discarding it is up to the caller, as
    // SignedDownload does with its temporary file.
    t.out = &out;
    t.maxBytes = maxBytes;
    return runTransfer(u, nullptr, t, progress, timeoutMs);
}
