#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;
class QObject;

// What an HTTP request may take and send.
struct THttpGetOptions {
    QString referer;
    QString cookies;
    int timeoutMs = 6000;          // for the whole request, however the reply drips in
    qint64 maxBytes = 1024 * 1024; // a reply longer than this is cut off and fails
    QByteArray accept = "*/*";
    QByteArray userAgent = "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                           "Chrome/79.0.3945.130 Safari/537.36";
};

struct THttpProgress {
    std::function<void(qint64 total)> begin;
    std::function<void(qint64 received, qint64 total)> work;
    std::function<void()> end;
};

// The program's network and serial links live in a module of their own (libqorpos_net.so, on Qt
// Network and Qt Serial Port), loaded the first time one is used: a till that never asks for an
// update and prints on CUPS queues or a USB device file does not load them at every start.
struct TNetLink {
    // HTTP (see THttpClient): failures never raise.
    QString (*getHtml)(const QString &url, const THttpGetOptions &options, int encoding);
    void (*getAsync)(const QString &url, const THttpGetOptions &options, QObject *context, std::function<void(const QString &)> done);
    bool (*download)(const QString &url, QByteArray &body, const THttpProgress &progress, int timeoutMs, qint64 maxBytes);
    bool (*downloadTo)(const QString &url, QIODevice &out, const THttpProgress &progress, int timeoutMs, qint64 maxBytes);
    // A raw receipt printer's job over the network or a serial line: "" when every byte went out,
    // else why not. With a status question, it is sent after the job and what the printer answers
    // within statusMs is put in *status (nothing: no answer); checkPaper asks the paper sensor
    // before the job and refuses it when the paper is out.
    QString (*sendTcp)(const QString &host, quint16 port, const QByteArray &job, int connectMs, int writeMs, bool checkPaper,
                       const QByteArray &statusQuestion, int statusMs, QByteArray *status);
    QString (*sendSerial)(const QString &spec, const QByteArray &job, int writeMs, const QByteArray &statusQuestion, int statusMs, QByteArray *status);
    // The first real network adapter's hardware address ("AA-BB-…"), or "".
    QString (*adapterAddress)();
};

namespace platform {
// The module's links, loaded on first use from beside the program or from ../lib/qorpos; none when
// the module is missing.
const TNetLink *netLink();
// What a caller says when the module is missing.
QString netLinkMissing();
} // namespace platform

extern "C" const TNetLink *qorpos_net_link(); // what the module exports
