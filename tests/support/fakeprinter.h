#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// Receipt printers of the tests' own that misbehave as real ones do. Each answers the status
// questions (DLE EOT 1, 2, 4) as its state says, records what it was sent, and is addressed as the
// program addresses a printer (address()).
enum class TPrinterState {
    Well,       // prints, and says it is well
    PaperOut,   // answers: paper end
    CoverOpen,  // answers: cover open
    NoStatus,   // takes every byte, answers nothing
    NeverReads, // accepts, never reads a byte
    HangsUp,    // reads the first bytes, then closes (network) — after hangUpAfter bytes
};

// On a network port (escpos://127.0.0.1:PORT), a thread with a plain socket; every connection is
// served in turn.
class TNetworkPrinter {
public:
    explicit TNetworkPrinter(TPrinterState state, int hangUpAfter = 64);
    ~TNetworkPrinter();
    QString address() const;
    QByteArray received(); // everything sent so far, status questions included
    void setState(TPrinterState state) { FState = state; }

private:
    void run();
    std::atomic<TPrinterState> FState;
    int FHangUpAfter;
    int FListen = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    QByteArray FBytes;
    std::thread FThread;
};

// A device (escpos:/dev/pts/N): the slave of a pseudo-terminal in raw mode is a character device
// the program opens, writes and reads as a USB printer's; the test end answers from the master.
class TDevicePrinter {
public:
    explicit TDevicePrinter(TPrinterState state);
    ~TDevicePrinter();
    bool ready() const { return FMaster >= 0; }
    QString path() const { return FPath; }
    QString address() const { return QStringLiteral("escpos:") + FPath; }
    QByteArray received();
    void setState(TPrinterState state) { FState = state; }

private:
    void run();
    std::atomic<TPrinterState> FState;
    int FMaster = -1, FSlave = -1;
    QString FPath;
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    QByteArray FBytes;
    std::thread FThread;
};
