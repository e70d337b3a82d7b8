#pragma once
// One phone's order over a connection of its own, as a phone's browser sends it: the answer's
// status and how long it took. Plain sockets, so a hundred of them can run on threads of their own.
#include <QByteArray>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

struct TTimedAnswer {
    int status = 0;
    double ms = 0;
};

inline TTimedAnswer postOrder(quint16 port, const QByteArray &target, const QByteArray &body)
{
    TTimedAnswer out;
    QElapsedTimer t;
    t.start();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return out;
    }
    const QByteArray request = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    ::send(fd, request.constData(), request.size(), MSG_NOSIGNAL);
    QByteArray reply;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        reply.append(chunk, n);
        const qsizetype head = reply.indexOf("\r\n\r\n");
        const qsizetype length = reply.indexOf("Content-Length: ");
        if (head >= 0 && length >= 0 && reply.size() >= head + 4 + reply.mid(length + 16, reply.indexOf('\r', length) - length - 16).toInt())
            break;
    }
    ::close(fd);
    out.ms = t.nsecsElapsed() / 1e6;
    if (reply.startsWith("HTTP/1.1 "))
        out.status = reply.mid(9, 3).toInt();
    return out;
}
