#pragma once

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A small HTTP server on 127.0.0.1 for the tests: fixed replies by path, every request recorded.
class THttpFixture : public QObject {
public:
    struct TReply {
        int status = 200;
        QByteArray body;
        qsizetype cutAfter = -1; // close the connection after this many body bytes
    };

    THttpFixture()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                auto *buffer = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    requests << QString::fromLatin1(*buffer);
                    const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
                    const QString target = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
                    const QString path = target.section(QLatin1Char('?'), 0, 0);
                    const TReply r = replies.value(path, TReply{404, "not here"});
                    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Error") +
                                      "\r\nContent-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n";
                    s->write(head);
                    s->write(r.cutAfter >= 0 ? r.body.left(r.cutAfter) : r.body);
                    s->disconnectFromHost();
                    delete buffer;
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
};
