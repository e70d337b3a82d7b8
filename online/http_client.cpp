#include "online/http_client.h"

#include <QDebug>
#include <QTimer>

// Every request goes through the network module, loaded the first time one is made; without the
// module a request fails as one that could not connect.

QString THttpClient::GetHTML(const QString &url, const THttpGetOptions &options, int encoding)
{
    const TNetLink *net = platform::netLink();
    return net ? net->getHtml(url, options, encoding) : QString();
}

void THttpClient::GetAsync(const QString &url, const THttpGetOptions &options, QObject *context, std::function<void(const QString &)> done)
{
    if (const TNetLink *net = platform::netLink()) {
        net->getAsync(url, options, context, std::move(done));
        return;
    }
    QTimer::singleShot(0, context, [done] { done(QString()); });
}

bool THttpClient::Download(const QString &url, QByteArray &body, const THttpProgress &progress, int timeoutMs, qint64 maxBytes)
{
    body.clear();
    const TNetLink *net = platform::netLink();
    return net && net->download(url, body, progress, timeoutMs, maxBytes);
}

bool THttpClient::DownloadTo(const QString &url, QIODevice &out, const THttpProgress &progress, int timeoutMs, qint64 maxBytes)
{
    const TNetLink *net = platform::netLink();
    return net && net->downloadTo(url, out, progress, timeoutMs, maxBytes);
}
