#include "platform/program_door.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

namespace platform {

namespace {

QString canonicalFolder(const QString &folder)
{
    const QString c = QDir(folder).canonicalPath();
    return c.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : c;
}

QString lockPath(const QString &folder)
{
    return canonicalFolder(folder) + QStringLiteral("/qorpos.lock");
}

// The locks this process holds, by folder, with how many holders each has (a start takes its
// folder's on a thread of its own, so the list is read and changed under heldLocksMutex).
std::mutex heldLocksMutex;
struct THeldLock {
    std::unique_ptr<QLockFile> file;
    int holders = 0;
};
std::map<QString, THeldLock> &heldLocks()
{
    static std::map<QString, THeldLock> locks;
    return locks;
}

// A name in the abstract socket space (no file to leave behind), of this user and this folder.
sockaddr_un doorAddress(const QString &folder, socklen_t &length)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray hash = QCryptographicHash::hash(canonicalFolder(folder).toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    const QByteArray name = "qorpos-door-" + QByteArray::number(::getuid()) + '-' + hash;
    std::memcpy(a.sun_path + 1, name.constData(), static_cast<size_t>(name.size())); // a.sun_path[0] == 0: abstract
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return a;
}

bool sameUser(int fd)
{
    ucred peer{};
    socklen_t len = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::getuid();
}

// One line (without its end), read within the time given; empty when none came.
QByteArray readLine(int fd, int timeoutMs)
{
    QByteArray line;
    QElapsedTimer t;
    t.start();
    while (line.size() < 64) {
        const int left = timeoutMs - static_cast<int>(t.elapsed());
        if (left <= 0)
            return {};
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0)
            return {};
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
    return {};
}

bool writeAll(int fd, const QByteArray &data)
{
    return ::send(fd, data.constData(), static_cast<size_t>(data.size()), MSG_NOSIGNAL) == data.size();
}

} // namespace

TDataFolderLock::TDataFolderLock(const QString &dataFolder) : FFolder(canonicalFolder(dataFolder))
{
    const std::lock_guard<std::mutex> guard(heldLocksMutex);
    THeldLock &held = heldLocks()[FFolder];
    if (!held.file) {
        auto file = std::make_unique<QLockFile>(lockPath(FFolder));
        file->setStaleLockTime(0); // held for the program's life: only a dead holder makes it stale
        if (!file->tryLock(0)) {
            if (file->error() == QLockFile::LockFailedError) {
                heldLocks().erase(FFolder);
                return;
            }
            // A lock that cannot be written at all never keeps a restaurant from its till.
            qDebug() << "the data folder's lock could not be taken:" << lockPath(FFolder) << file->error();
        }
        held.file = std::move(file);
    }
    ++held.holders;
    FHeld = true;
}

TDataFolderLock::~TDataFolderLock()
{
    if (!FHeld)
        return;
    const std::lock_guard<std::mutex> guard(heldLocksMutex);
    auto it = heldLocks().find(FFolder);
    if (it != heldLocks().end() && --it->second.holders == 0)
        heldLocks().erase(it); // unlocks
}

bool TDataFolderLock::heldElsewhere(const QString &dataFolder)
{
    {
        const std::lock_guard<std::mutex> guard(heldLocksMutex);
        if (heldLocks().count(canonicalFolder(dataFolder)) > 0)
            return false;
    }
    QLockFile file(lockPath(dataFolder));
    file.setStaleLockTime(0);
    if (file.tryLock(0)) {
        file.unlock();
        return false;
    }
    return file.error() == QLockFile::LockFailedError;
}

TDoorSocket::TDoorSocket(const QString &dataFolder)
{
    socklen_t len = 0;
    const sockaddr_un a = doorAddress(dataFolder, len);
    FSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (FSocket < 0)
        return;
    if (::bind(FSocket, reinterpret_cast<const sockaddr *>(&a), len) != 0 || ::listen(FSocket, 4) != 0) {
        ::close(FSocket); // another window of this process has the door already
        FSocket = -1;
    }
}

TDoorSocket::~TDoorSocket()
{
    if (FSocket >= 0)
        ::close(FSocket);
}

TProgramDoor::TProgramDoor(const QString &dataFolder, QObject *parent) : TProgramDoor(TDoorSocket(dataFolder), parent) {}

TProgramDoor::TProgramDoor(TDoorSocket socket, QObject *parent) : QObject(parent), FSocket(socket.release())
{
    if (FSocket < 0)
        return;
    // Requests that came before the door had its notifier wait to be accepted: it reports them now.
    FNotifier = new QSocketNotifier(FSocket, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TProgramDoor::onConnection);
}

TProgramDoor::~TProgramDoor()
{
    if (FSocket >= 0)
        ::close(FSocket);
}

void TProgramDoor::onConnection()
{
    const int fd = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    QByteArray request;
    if (sameUser(fd))
        request = readLine(fd, 500);
    const bool known = request == "raise" || request == "close";
    writeAll(fd, known ? QByteArrayLiteral("ok\n") : QByteArrayLiteral("no\n"));
    ::close(fd);
    if (request == "raise")
        emit bringForwardAsked();
    else if (request == "close")
        emit closeAsked();
}

TDoorReply askRunningProgram(const QString &dataFolder, const QByteArray &request, int timeoutMs)
{
    socklen_t len = 0;
    const sockaddr_un a = doorAddress(dataFolder, len);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return TDoorReply::NobodyThere;
    TDoorReply reply = TDoorReply::NobodyThere;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&a), len) == 0) {
        // Only a program of this same user is asked anything.
        reply = TDoorReply::Refused;
        if (sameUser(fd) && writeAll(fd, request + '\n') && readLine(fd, timeoutMs) == "ok")
            reply = TDoorReply::Done;
    }
    ::close(fd);
    return reply;
}

} // namespace platform
