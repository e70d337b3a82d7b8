#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QObject;

// One request to the till's web server, as the routes read it.
struct TWebRequest {
    QByteArray method; // "GET", "POST" …
    QString path;      // decoded
    QList<QPair<QString, QString>> query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QString remote;         // the peer's address
    quint64 connection = 0; // which connection it came on (a stream is pushed to by it)

    QString queryValue(const QString &name) const
    {
        for (const auto &p : query)
            if (p.first == name)
                return p.second;
        return QString();
    }
};

// The answer. A stream (server-sent events) keeps its connection open: its body is the first
// event, and later ones are pushed by the connection's number until the peer goes.
struct TWebReply {
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool stream = false;
    // Answered later, by the connection's number (the orders arriving together are written in one
    // commit, then each is answered).
    bool deferred = false;
};

using TWebHandler = std::function<TWebReply(const TWebRequest &)>;

// The HTTP server and the QR codes live in a module of their own (libqorpos_web.so, on Qt HTTP
// Server and libqrencode), loaded only by a till that serves the guests' phones or a kitchen screen,
// or prints the tables' codes: no other start pays for them.
struct TWebLink {
    // Listens on the address and port (0: any free one) in the calling thread, whose event loop then
    // serves every request through `handler`; `closed` hears a stream's connection go. The server
    // is the caller's to delete; null with *error when it cannot listen.
    QObject *(*listen)(const QString &address, quint16 port, TWebHandler handler, std::function<void(quint64)> closed,
                       QString *error, quint16 *boundPort);
    // The next event of a stream: false when its connection is gone.
    bool (*push)(QObject *server, quint64 connection, const QByteArray &data);
    // The answer to a deferred request (nothing when its connection is gone).
    void (*respond)(QObject *server, quint64 connection, const TWebReply &reply);
    // A QR code of the text (error correction level M): size × size modules, row by row, 1 dark;
    // empty when the text does not fit.
    QByteArray (*qrCode)(const QByteArray &text, int *size);
    // An IP address as text: 4 or 6 (its version), 0 when it is none.
    int (*addressVersion)(const QString &text);
    // The machine's first address on the local network (not loopback), or 127.0.0.1.
    QString (*machineAddress)();
};

namespace weblink
{
// The module's links, loaded on first use; none when the module is missing.
const TWebLink *link();
QString missing(); // what a caller says then
} // namespace weblink

extern "C" const TWebLink *qorpos_web_link(); // what the module exports
