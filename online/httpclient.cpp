#include "httpclient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

namespace {
// Runs one GET to its end; the timer is the read time-out: it restarts whenever data arrives.
bool run(QNetworkReply *reply, int timeoutMs)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &timeout, [&] { timeout.start(timeoutMs); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return !timedOut && reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300));
}

QNetworkRequest request(const QString &url)
{
    QNetworkRequest r{QUrl(url)};
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return r;
}
} // namespace

QString THttpClient::GetHTML(const QString &url, const THttpGetOptions &options, int encoding)
{
    const QUrl u(url);
    if (!u.isValid() || (u.scheme() != QStringLiteral("http") && u.scheme() != QStringLiteral("https")))
        return QString();
    QNetworkAccessManager manager;
    QNetworkRequest r = request(url);
    r.setRawHeader("Accept", options.accept);
    r.setRawHeader("User-Agent", options.userAgent);
    if (!options.referer.isEmpty())
        r.setRawHeader("Referer", options.referer.toUtf8());
    if (!options.cookies.isEmpty())
        r.setRawHeader("Cookie", options.cookies.toUtf8());
    QNetworkReply *reply = manager.get(r);
    const bool ok = run(reply, options.timeoutMs);
    const QByteArray body = ok ? reply->readAll() : QByteArray();
    reply->deleteLater();
    if (!ok)
        return QString();
    if (encoding == 65001) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(body);
        return utf8.hasError() ? QString() : text;
    }
    return QString::fromLocal8Bit(body);
}

bool THttpClient::Download(const QString &url, QByteArray &body, const THttpProgress &progress, int timeoutMs)
{
    body.clear();
    const QUrl u(url);
    if (!u.isValid() || (u.scheme() != QStringLiteral("http") && u.scheme() != QStringLiteral("https")))
        return false;
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(request(url));
    bool begun = false;
    qint64 total = 0;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 announced) {
        if (!begun) {
            begun = true;
            total = announced > 0 ? announced : 0;
            if (progress.begin)
                progress.begin(total);
        }
        if (progress.work)
            progress.work(received, total);
    });
    const bool ok = run(reply, timeoutMs);
    if (ok)
        body = reply->readAll();
    reply->deleteLater();
    if (ok && progress.end)
        progress.end();
    return ok;
}
