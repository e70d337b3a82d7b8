#include "data/change_watch.h"

#include "data/database.h"

#include "data/postgres_client.h"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

TDatabaseWatcher::TDatabaseWatcher(TDatabase &db, QObject *parent, int intervalMs) : QObject(parent), FDatabase(db), FTimer(new QTimer(this))
{
    FTimer->setObjectName(QStringLiteral("TimerDataVersion"));
    FTimer->setInterval(intervalMs);
    if (TServerDatabase *server = db.Server()) {
        // The server tells: the others' commits arrive as notifications.
        FServerWatcher = new TServerWatcher(*server->Client(), this);
        connect(FServerWatcher, &TServerWatcher::changedElsewhere, this, &TDatabaseWatcher::changedElsewhere);
    }
    connect(FTimer, &QTimer::timeout, this, &TDatabaseWatcher::check);
    check();
    FTimer->start();
}

void TDatabaseWatcher::check()
{
    if (FServerWatcher) {
        // The connection broke: the server is tried from a thread of its own (a silent network
        // would hold the till for the whole connection time-out), and made again here once it
        // answers; what the others wrote meanwhile was not heard, so the floor reads again.
        if (FDatabase.Server()->Client()->ConnectionLost() && !FDatabase.InTransaction()) {
            if (!FLost) {
                FLost = true;
                FDatabase.SetServerKnownLost(true); // clicks are answered at once meanwhile
                emit serverLost();
            }
            probe();
            return;
        }
        FServerWatcher->check(); // a statement of this till may have read a notification off the socket on its way
        if (FLost) { // a click made it again meanwhile
            FLost = false;
            emit serverBack();
            emit changedElsewhere();
        }
        return;
    }
    qint64 version = 0;
    try {
        version = FDatabase.GetTable(QStringLiteral("PRAGMA data_version")).FieldAsInteger(0);
    } catch (const EDatabaseError &) {
        return; // busy or gone for a moment: the next look will tell
    }
    const bool changed = FVersion >= 0 && version != FVersion;
    FVersion = version;
    if (changed)
        emit changedElsewhere();
}

TDatabaseWatcher::~TDatabaseWatcher()
{
    if (FProbe)
        FProbe->wait(); // at most the connection time-out (the connection may be gone by now: not touched)
}

void TDatabaseWatcher::probe()
{
    if (FProbe)
        return; // one try at a time
    auto reached = std::make_shared<std::atomic<bool>>(false);
    FProbe = QThread::create([connection = FDatabase.Server()->ServerConnection(), reached] {
        try {
            TPostgresClient(connection).Value(QStringLiteral("SELECT 1"));
            *reached = true;
        } catch (const EDatabaseError &) {
        }
    });
    connect(FProbe, &QThread::finished, this, [this, reached] {
        FProbe->deleteLater();
        FProbe = nullptr;
        if (!*reached || !FLost || FDatabase.InTransaction())
            return; // the next look tries again
        FDatabase.SetServerKnownLost(false);
        try {
            FDatabase.GetTable(QStringLiteral("SELECT 1")); // made again
        } catch (const EDatabaseError &) {
            FDatabase.SetServerKnownLost(true);
            return;
        }
        FServerWatcher->check();
        FLost = false;
        emit serverBack();
        emit changedElsewhere();
    });
    FProbe->start();
}

TServerWatcher::TServerWatcher(TPostgresClient &db, QObject *parent) : QObject(parent), FDatabase(db)
{
    FDatabase.Listen(kChannel);
    watchSocket();
}

void TServerWatcher::watchSocket()
{
    if (FNotifier)
        FNotifier->deleteLater(); // it may be the one whose signal runs now
    FNotifier = new QSocketNotifier(FDatabase.socket(), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TServerWatcher::check);
}

void TServerWatcher::check()
{
    if (FDatabase.ConnectionLost()) {
        FNotifier->setEnabled(false); // heard again once the till's next statement has connected again
        return;
    }
    if (!FNotifier->isEnabled() || FDatabase.socket() != FNotifier->socket())
        watchSocket(); // a connection made anew: its own socket, listened to again
    QStringList what;
    try {
        what = FDatabase.TakeNotifications();
    } catch (const EDatabaseError &) {
        FNotifier->setEnabled(false); // the server went away: the next look tells
        return;
    }
    if (!what.isEmpty())
        emit changedElsewhere(what);
}
