// The till's web server on Qt HTTP Server and the QR codes on libqrencode, built as the module
// libqorpos_web.so.
#include "web/web_link.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <qrencode.h>

#include <memory>

namespace
{

// Gives the handler the method as plain text, so that it does not depend on Qt's enum. Methods not
// listed arrive as "OTHER".
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

// Passes requests to FHandler and sends its replies in one of three ways: at once, later through
// respond() for a deferred reply, or piece by piece through push() for a stream. The connection
// number links a later call to its socket. The maps hold QPointers, which become null when Qt
// deletes a socket, so a late call finds no dangling pointer.
class TServer : public QAbstractHttpServer
{
  public:
    TServer(TWebHandler handler, std::function<void(quint64)> closed) : FHandler(std::move(handler)), FClosed(std::move(closed))
    {
    }

    bool push(quint64 connection, const QByteArray &data)
    {
        // False tells the caller that the stream is unknown or its socket no longer connected.
        // True means that the data was handed to the socket, not that the browser has received it.
        const auto it = FStreams.find(connection);
        if (it == FStreams.end() || !it.value() || it.value()->state() != QAbstractSocket::ConnectedState)
            return false;
        it.value()->write(data);
        return true;
    }

    void respond(quint64 connection, const TWebReply &reply)
    {
        // take() removes the entry, so a deferred request is answered at most once. A second call
        // finds a null pointer and returns.
        const QPointer<QTcpSocket> socket = FWaiting.take(connection);
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        // The reason is the name of the enum value, as in "HTTP/1.1 404 NotFound". A status
        // outside the enum has no name and gets "Status".
        const QByteArray reason = QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(reply.status);
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + (reason.isEmpty() ? QByteArray("Status") : reason) + "\r\n";
        out += "Content-Type: " + reply.contentType + "\r\n";
        for (const auto &h : reply.headers)
            out += h.first + ": " + h.second + "\r\n";
        // The length counts the bytes of the body, and the empty line ends the headers. Without a
        // right length a client on a kept-open connection could not tell where the answer ends.
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
        socket->write(out);
        socket->flush();
    }

  protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        TWebRequest r;
        r.method = methodName(request.method());
        r.path = request.url().path();
        r.query = QUrlQuery(request.url()).queryItems(QUrl::FullyDecoded);
        // Header names are case-insensitive in HTTP. In lower case the handler can look them up in
        // one spelling.
        for (const auto &h : request.headers())
            r.headers.insert(h.first.toLower(), h.second);
        r.body = request.body();
        r.remote = request.remoteAddress().toString();
        if (r.remote.startsWith(QStringLiteral("::ffff:")))
            r.remote = r.remote.mid(7); // an IPv4 peer on a dual-stack socket
        r.connection = connectionOf(socket);
        const TWebReply reply = FHandler(r);
        if (reply.deferred) {
            // The socket is stored after the handler has returned, so respondTo called from inside
            // the handler would not find it. Returning true tells Qt that the request is taken,
            // though nothing has been written yet.
            FWaiting.insert(r.connection, socket);
            return true;
        }
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder.writeHeader("Content-Type", reply.contentType);
        for (const auto &h : reply.headers)
            responder.writeHeader(h.first, h.second);
        if (reply.stream) {
            // A stream has no Content-Length because its end is not known. The client takes the
            // closing of the connection as the end, which is why "Connection: close" is announced.
            responder.writeHeader("Cache-Control", "no-store");
            responder.writeHeader("Connection", "close");
            responder.writeBody(reply.body);
            // Registered after the headers and the first body are written, so that pushed data
            // follows them.
            FStreams.insert(r.connection, socket);
            const quint64 id = r.connection;
            // Either signal may come first, and both lead to streamGone. The number is captured
            // instead of the socket, which may already be gone by then.
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, id] { streamGone(id); });
            QObject::connect(socket, &QObject::destroyed, this, [this, id] { streamGone(id); });
        } else {
            responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
            responder.writeBody(reply.body);
            socket->flush(); // on its way now, not after every other request of this turn is read
        }
        return true;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

  private:
    // Requests that share a kept-open connection get the same number. Counting starts at 1, so 0
    // does not stand for a connection.
    quint64 connectionOf(QTcpSocket *socket)
    {
        // One number per connection, kept on the socket itself.
        const QVariant known = socket->property("qorpos-connection");
        if (known.isValid())
            return known.toULongLong();
        const quint64 id = ++FNext;
        socket->setProperty("qorpos-connection", id);
        return id;
    }

    void streamGone(quint64 id)
    {
        // remove() finds the entry once, so FClosed is called a single time for a stream although
        // two signals lead here.
        if (FStreams.remove(id) > 0 && FClosed)
            FClosed(id);
    }

    TWebHandler FHandler;
    std::function<void(quint64)> FClosed;
    QHash<quint64, QPointer<QTcpSocket>> FStreams;
    QHash<quint64, QPointer<QTcpSocket>> FWaiting; // deferred answers
    quint64 FNext = 0;
};

// Returns a listening server that the caller owns, or null with the reason in error. error and
// boundPort may be null. On an early return the unique_ptr deletes the server and, as its child,
// the QTcpServer.
QObject *listenOn(const QString &address, quint16 port, TWebHandler handler, std::function<void(quint64)> closed, QString *error,
                  quint16 *boundPort)
{
    auto server = std::make_unique<TServer>(std::move(handler), std::move(closed));
    auto *tcp = new QTcpServer(server.get());
    // A dining room of phones can arrive together: the queue of connections not yet taken is long
    // enough for them (the system's default would turn some away for a second).
    tcp->setListenBacklogSize(512);
    // An empty address listens on every interface. Other text has to be a numeric address, since
    // QHostAddress does not look up host names.
    const QHostAddress host = address.trimmed().isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(address.trimmed());
    if (host.isNull()) {
        if (error)
            *error = QStringLiteral("监听地址不正确：%1").arg(address);
        return nullptr;
    }
    if (!tcp->listen(host, port)) {
        if (error)
            *error = tcp->errorString();
        return nullptr;
    }
    // With port 0 the system picks a free port, which the caller learns here.
    if (boundPort)
        *boundPort = tcp->serverPort();
    server->bind(tcp);
    return server.release();
}

bool pushTo(QObject *server, quint64 connection, const QByteArray &data)
{
    // A null pointer or an object of another class fails the cast, and the call then returns
    // false.
    auto *s = dynamic_cast<TServer *>(server);
    return s && s->push(connection, data);
}

void respondTo(QObject *server, quint64 connection, const TWebReply &reply)
{
    if (auto *s = dynamic_cast<TServer *>(server))
        s->respond(connection, reply);
}

// Returns the code row by row, one byte per module, 1 for dark, with size as the length of a side.
// A code 21 modules wide gives 441 bytes. When encoding fails the array is empty and size is 0.
// The text goes in as a C string, so it ends at the first zero byte.
QByteArray qrCodeOf(const QByteArray &text, int *size)
{
    QRcode *code = QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M);
    if (!code) {
        if (size)
            *size = 0;
        return QByteArray();
    }
    const int n = code->width;
    QByteArray out(n * n, '\0');
    // The lowest bit holds the colour. libqrencode uses the other bits for its own marks, so they
    // are masked out.
    for (int i = 0; i < n * n; ++i)
        out[i] = (code->data[i] & 1) ? 1 : 0;
    QRcode_free(code);
    if (size)
        *size = n;
    return out;
}

// Returns 6 or 4 for a valid address and 0 for text that is none.
int addressVersionOf(const QString &text)
{
    const QHostAddress a(text.trimmed());
    if (a.isNull())
        return 0;
    return a.protocol() == QAbstractSocket::IPv6Protocol ? 6 : 4;
}

QString machineAddressOf()
{
    // Takes the first IPv4 address that other machines may reach. Loopback and link-local
    // (169.254.x.x) addresses are passed over, and without a match the loopback address is
    // returned.
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

// The functions are matched to the fields of TWebLink by position, so their order has to follow
// that struct.
const TWebLink kLink{listenOn, pushTo, respondTo, qrCodeOf, addressVersionOf, machineAddressOf};

} // namespace

// C linkage keeps the name unmangled, so it can be looked up by name in the loaded module. The
// pointer refers to a static object: it is valid while the module stays loaded and must not be
// freed.
extern "C" Q_DECL_EXPORT const TWebLink *qorpos_web_link()
{
    return &kLink;
}
