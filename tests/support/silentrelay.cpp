/*
 * Carries bytes between clients of one Unix socket and a target socket, and can be told to stop
 * carrying them. A single thread in loop() owns all the connection pairs, so they need no lock;
 * the setters only change atomic flags, which the loop reads on each round, at most about 50 ms
 * apart when nothing happens.
 */
#include "silentrelay.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {
sockaddr_un addressOf(const QString &path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = path.toLocal8Bit();
    std::strncpy(a.sun_path, p.constData(), sizeof a.sun_path - 1);
    return a;
}
} // namespace

// A socket file left at the path would make bind() fail, so it is unlinked first. If listening
// fails, FListen is -1 and no thread is started.
TSilentRelay::TSilentRelay(const QString &listenPath, const QString &targetPath) : FTarget(targetPath)
{
    ::unlink(listenPath.toLocal8Bit().constData());
    FListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = addressOf(listenPath);
    if (::bind(FListen, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0 || ::listen(FListen, 16) != 0) {
        ::close(FListen);
        FListen = -1;
        return;
    }
    FThread = std::thread([this] { loop(); });
}

TSilentRelay::~TSilentRelay()
{
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    if (FListen >= 0)
        ::close(FListen);
}

void TSilentRelay::loop()
{
    struct TPair {
        int client, server;
    };
    std::vector<TPair> pairs;
    while (!FStop) {
        if (FDown) {
            for (const TPair &p : pairs) {
                ::close(p.client);
                ::close(p.server);
            }
            pairs.clear();
        }
        std::vector<pollfd> fds{{FListen, POLLIN, 0}};
        // Silent, only the listener is polled: bytes already sent stay in the kernel's buffers and
        // are passed on once the relay speaks again.
        if (!FSilent)
            for (const TPair &p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
        if (::poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un a = addressOf(FTarget);
            if (client >= 0 && !FDown && ::connect(server, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0) {
                pairs.push_back({client, server});
            } else {
                ::close(client);
                ::close(server);
            }
            continue; // the list of sockets changed
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // Entry 0 is the listener and each pair adds two, client first: entries 3 and 4 both
            // give pair 1.
            TPair &p = pairs[(i - 1) / 2];
            const int from = fds[i].fd, to = from == p.client ? p.server : p.client;
            char buffer[16384];
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n <= 0 || ::send(to, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
                ::close(p.client);
                ::close(p.server);
                // Marked here and erased after the loop, because erasing now would shift the pairs
                // that the remaining entries of fds are matched to by index.
                p.client = p.server = -1;
            }
        }
        std::erase_if(pairs, [](const TPair &p) { return p.client < 0; });
    }
    for (const TPair &p : pairs) {
        ::close(p.client);
        ::close(p.server);
    }
}
