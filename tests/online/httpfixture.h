/*
 * Serves canned replies on a loopback port so that tests can make real HTTP requests without a
 * network. A test fills replies first; the connection handler then collects a request, stores it
 * in requests, looks up the reply and hands it to serve(), which writes it at once or bit by bit
 * from a timer. Everything runs on Qt signals, so the fixture needs an event loop running in its
 * thread while a request is under way.
 */
#pragma once

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A small HTTP server on 127.0.0.1 for the tests: fixed replies by path (or by path and query),
// every request recorded; a reply can be cut, dripped slowly, endless, or carry extra headers.
class THttpFixture : public QObject {
public:
    struct TReply {
        int status = 200;
        QByteArray body = {};
        // Content-Length still gives the full body size, so a cut reply looks to the client like a
        // broken transfer: 2000000 bytes promised, 500000 sent. Dripped and endless replies ignore
        // this field.
        qsizetype cutAfter = -1; // close the connection after this many body bytes
        int dripMs = 0;          // one byte every dripMs
        bool endless = false;    // no length, data for as long as the client reads
        QByteArray headers = {}; // extra header lines, each ending in \r\n
    };

    THttpFixture()
    {
        // Port 0 lets the system pick a free port, which url() and base() read back.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                auto *buffer = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    // The headers may arrive in several reads; the blank line marks their end.
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    requests << QString::fromLatin1(*buffer);
                    const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
                    const QString target = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
                    const QString path = target.section(QLatin1Char('?'), 0, 0);
                    // The target with its query wins over the bare path, and 404 is the last
                    // resort.
                    const TReply r = replies.value(target, replies.value(path, TReply{404, "not here"}));
                    delete buffer;
                    serve(s, r);
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    QTcpServer server;
    QMap<QString, TReply> replies;
    QStringList requests;

private:
    void serve(QTcpSocket *s, const TReply &r)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Other") + "\r\n" + r.headers;
        if (!r.endless)
            head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        s->write(head);
        if (r.endless || r.dripMs > 0) {
            auto *timer = new QTimer(s);
            auto *sent = new qsizetype(0);
            QObject::connect(s, &QObject::destroyed, [sent] { delete sent; });
            QPointer<QTcpSocket> socket(s);
            QObject::connect(timer, &QTimer::timeout, s, [socket, r, sent, timer] {
                if (!socket || socket->state() != QAbstractSocket::ConnectedState)
                    return;
                if (r.endless) {
                    // Nothing more is queued once 4 MiB are unsent, so a slow client does not make
                    // memory grow without end.
                    if (socket->bytesToWrite() < 4 * 1024 * 1024)
                        socket->write(QByteArray(256 * 1024, 'z'));
                    return;
                }
                if (*sent >= r.body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(r.body.mid((*sent)++, 1));
            });
            timer->start(r.endless ? 1 : r.dripMs);
            return;
        }
        s->write(r.cutAfter >= 0 ? r.body.left(r.cutAfter) : r.body);
        // The close waits until the queued bytes have been sent.
        s->disconnectFromHost();
    }
};
