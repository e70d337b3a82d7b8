#pragma once

#include "platform/net_link.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;
class QObject;

// One HTTP client for the program's few requests. Every request has a deadline for the whole of
// it and a size cap; a redirect is followed only to the same scheme, host and port. Failures never
// raise: an empty text, or false. The synchronous calls keep the windows painting with a local
// event loop; the start-up check uses GetAsync and blocks nothing.
class THttpClient {
public:
    // The body as UTF-8 (encoding 65001) or in the local 8-bit encoding; empty on any failure.
    static QString GetHTML(const QString &url, const THttpGetOptions &options = THttpGetOptions(), int encoding = 65001);
    // The same, without waiting: done(text) is called later from the event loop (never when
    // context is gone).
    static void GetAsync(const QString &url, const THttpGetOptions &options, QObject *context, std::function<void(const QString &)> done);
    // The whole body (at most maxBytes), or false on any failure (connection, deadline, HTTP error
    // status, too long).
    static bool Download(const QString &url, QByteArray &body, const THttpProgress &progress = THttpProgress(), int timeoutMs = 3600,
                         qint64 maxBytes = 1024 * 1024);
    // The body streamed into out as it arrives (never held whole in memory); false on any failure.
    static bool DownloadTo(const QString &url, QIODevice &out, const THttpProgress &progress, int timeoutMs, qint64 maxBytes);
};
