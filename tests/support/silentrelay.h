#pragma once

#include <QString>

#include <atomic>
#include <thread>

// A relay between two local sockets, for a network that stays up but stops carrying anything: it
// listens on a Unix socket of its own and passes each connection through to the target socket,
// both ways, until it is told to be silent. Silent, it keeps every connection open and accepts new
// ones, but passes nothing on, as a switch that has gone quiet does. Down, it closes every
// connection and each new one at once, as a server that has stopped.
class TSilentRelay {
public:
    TSilentRelay(const QString &listenPath, const QString &targetPath);
    ~TSilentRelay();
    bool listening() const { return FListen >= 0; }
    void setSilent(bool silent) { FSilent = silent; }
    void setDown(bool down) { FDown = down; }

private:
    void loop();
    QString FTarget;
    int FListen = -1;
    std::atomic<bool> FSilent{false}, FDown{false}, FStop{false};
    std::thread FThread;
};
