/*
 * Plays a receipt printer on a loopback TCP port or a pseudo-terminal, so that the code under test
 * talks to a real socket or character device. Each class starts a thread in its constructor that
 * polls in 20 ms steps and ends once the destructor sets the stop flag. Both threads hand readable
 * descriptors to serve(), which records the bytes under the lock and answers the status questions
 * found in them. The state is atomic, so a test can change it while the thread runs.
 */
#include "fakeprinter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace {
// The answer to DLE EOT n in a state: every byte has bits 1 and 4 set.
char answer(TPrinterState state, char n)
{
    switch (n) {
    case 1: return 0x16; // on line
    case 2: return static_cast<char>(state == TPrinterState::CoverOpen ? 0x16 : state == TPrinterState::PaperOut ? 0x32 : 0x12);
    case 4: return static_cast<char>(state == TPrinterState::PaperOut ? 0x72 : 0x12);
    default: return 0x12;
    }
}

// Reads what came, records it and answers every status question in it; false when the peer went.
bool serve(int fd, TPrinterState state, std::mutex &lock, QByteArray &bytes, int hangUpAfter, qsizetype &seen)
{
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0)
        return false;
    QByteArray answers;
    {
        std::lock_guard<std::mutex> g(lock);
        bytes.append(buf, static_cast<int>(n));
        // A question takes three bytes and may be split between reads, so the scan stops two bytes
        // short of the end and seen keeps the place. If 10 04 comes first and 01 later, the first
        // call leaves seen at 0 and the second finds the whole question there.
        for (; seen + 2 < bytes.size(); ++seen)
            if (bytes[seen] == 0x10 && bytes[seen + 1] == 0x04)
                answers += answer(state, bytes[seen + 2]);
        // The limit counts the whole record, not this connection's share, so after it is reached a
        // later connection is also dropped at its first read. Answers gathered in this read are
        // not sent.
        if (state == TPrinterState::HangsUp && bytes.size() >= hangUpAfter)
            return false;
    }
    if (state != TPrinterState::NoStatus && !answers.isEmpty())
        [[maybe_unused]] const ssize_t w = ::write(fd, answers.constData(), static_cast<size_t>(answers.size()));
    return true;
}
} // namespace

TNetworkPrinter::TNetworkPrinter(TPrinterState state, int hangUpAfter) : FState(state), FHangUpAfter(hangUpAfter)
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a);
    // The port was left zero for bind(), so the kernel picked a free one; it is read back here,
    // before address() can be asked for it.
    socklen_t len = sizeof a;
    ::getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &len);
    FPort = ntohs(a.sin_port);
    ::listen(FListen, 4);
    FThread = std::thread([this] { run(); });
}

TNetworkPrinter::~TNetworkPrinter()
{
    FStop = true;
    // The thread still polls FListen until it has ended, so the socket is closed only after the
    // join.
    FThread.join();
    ::close(FListen);
}

QString TNetworkPrinter::address() const
{
    return QStringLiteral("escpos://127.0.0.1:%1").arg(FPort);
}

QByteArray TNetworkPrinter::received()
{
    std::lock_guard<std::mutex> g(FLock);
    return FBytes;
}

void TNetworkPrinter::run()
{
    while (!FStop) {
        pollfd p{FListen, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int c = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        // Starting at the end of the record keeps a new connection from being sent answers to
        // questions an earlier one asked.
        qsizetype seen = 0;
        {
            std::lock_guard<std::mutex> g(FLock);
            seen = FBytes.size();
        }
        while (!FStop) {
            // Checked on every round, so setState() can release a connection that was left unread;
            // until then its bytes wait in the kernel's buffers.
            if (FState == TPrinterState::NeverReads) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 20) <= 0)
                continue;
            if (!serve(c, FState, FLock, FBytes, FHangUpAfter, seen))
                break;
        }
        ::close(c);
    }
}

TDevicePrinter::TDevicePrinter(TPrinterState state) : FState(state)
{
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) {
        FMaster = -1;
        return;
    }
    FPath = QString::fromLocal8Bit(::ptsname(FMaster));
    // Held open here too, so the line stays up between the program's jobs; raw, so every byte
    // passes as it is.
    FSlave = ::open(FPath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    ::tcgetattr(FSlave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(FSlave, TCSANOW, &t);
    FThread = std::thread([this] { run(); });
}

TDevicePrinter::~TDevicePrinter()
{
    FStop = true;
    // When the pseudo-terminal could not be set up, no thread was started, and joining it would
    // throw.
    if (FThread.joinable())
        FThread.join();
    if (FSlave >= 0)
        ::close(FSlave);
    if (FMaster >= 0)
        ::close(FMaster);
}

QByteArray TDevicePrinter::received()
{
    std::lock_guard<std::mutex> g(FLock);
    return FBytes;
}

void TDevicePrinter::run()
{
    qsizetype seen = 0;
    while (!FStop) {
        if (FState == TPrinterState::NeverReads) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        pollfd q{FMaster, POLLIN, 0};
        if (::poll(&q, 1, 20) <= 0)
            continue;
        // There is no connection to close here, so the result is ignored, and the limit of 1 << 30
        // bytes keeps a HangsUp device reading on.
        serve(FMaster, FState, FLock, FBytes, 1 << 30, seen);
    }
}
