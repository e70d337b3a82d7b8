#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>

class QLockFile;
class QSocketNotifier;

namespace platform {

// One program per data folder: a lock file beside the database (qorpos.lock), held for the
// program's life. A program that ended without letting go (a crash, a power cut) leaves a lock
// the next start finds stale and takes. Several windows of one process on one folder share it.
class TDataFolderLock {
public:
    explicit TDataFolderLock(const QString &dataFolder);
    ~TDataFolderLock();
    TDataFolderLock(const TDataFolderLock &) = delete;
    TDataFolderLock &operator=(const TDataFolderLock &) = delete;

    // True when this process holds the folder (taken now or held already).
    bool held() const { return FHeld; }
    // Whether another process holds the folder's lock at this moment.
    static bool heldElsewhere(const QString &dataFolder);

private:
    QString FFolder;
    bool FHeld = false;
};

// A door's listening socket alone: opened where no event loop runs yet (a start's opening thread,
// the moment it has the folder, so a second start finds the door as soon as the folder is taken)
// and handed to the TProgramDoor that answers it; closed when it is not handed on.
class TDoorSocket {
public:
    explicit TDoorSocket(const QString &dataFolder);
    ~TDoorSocket();
    TDoorSocket(TDoorSocket &&other) noexcept : FSocket(std::exchange(other.FSocket, -1)) {}
    TDoorSocket &operator=(TDoorSocket &&) = delete;
    bool listening() const { return FSocket >= 0; }
    int release() { return std::exchange(FSocket, -1); }

private:
    int FSocket = -1;
};

// The running program's door for the later programs of its own user on the same data folder: a
// local socket named after the folder, through which a second start asks it to come forward and
// the updater asks it to close. Only processes of the same user are heard.
class TProgramDoor : public QObject {
    Q_OBJECT
public:
    TProgramDoor(const QString &dataFolder, QObject *parent);
    TProgramDoor(TDoorSocket socket, QObject *parent); // one opened already
    ~TProgramDoor() override;
    bool listening() const { return FSocket >= 0; }

signals:
    void bringForwardAsked();
    void closeAsked();

private:
    void onConnection();

    int FSocket = -1;
    QSocketNotifier *FNotifier = nullptr;
};

// What a program on the folder said to a request: nobody there, done ("ok"), or something else.
enum class TDoorReply { NobodyThere, Done, Refused };
// Says "raise" or "close" to the program holding the folder's door and waits up to timeoutMs for
// its answer.
TDoorReply askRunningProgram(const QString &dataFolder, const QByteArray &request, int timeoutMs);

} // namespace platform
