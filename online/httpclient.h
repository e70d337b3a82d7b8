#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

struct THttpGetOptions {
    QString referer;
    QString cookies;
    int timeoutMs = 6000;
    QByteArray accept = "*/*";
    QByteArray userAgent = "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                           "Chrome/79.0.3945.130 Safari/537.36";
};

struct THttpProgress {
    std::function<void(qint64 total)> begin;
    std::function<void(qint64 received, qint64 total)> work;
    std::function<void()> end;
};

// One HTTP client for the program's few requests: synchronous for the caller while a local event
// loop keeps the windows painting. Failures never raise: an empty text, or false.
class THttpClient {
public:
    // The body as UTF-8 (encoding 65001) or in the local 8-bit encoding; empty on any failure.
    static QString GetHTML(const QString &url, const THttpGetOptions &options = THttpGetOptions(), int encoding = 65001);
    // The whole body, or false on any failure (connection, time-out, HTTP error status).
    static bool Download(const QString &url, QByteArray &body, const THttpProgress &progress = THttpProgress(), int timeoutMs = 3600);
};
