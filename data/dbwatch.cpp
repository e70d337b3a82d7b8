#include "dbwatch.h"

#include "sqlite.h"

#include "pgsql.h"

#include <QSocketNotifier>
#include <QTimer>

TDatabaseWatcher::TDatabaseWatcher(TSQLiteDatabase &db, QObject *parent, int intervalMs) : QObject(parent), FDatabase(db), FTimer(new QTimer(this))
{
    FTimer->setObjectName(QStringLiteral("TimerDataVersion"));
    FTimer->setInterval(intervalMs);
    if (TPgDatabase *server = db.Server()) {
        // The server tells: the others' commits arrive as notifications.
        FServerWatcher = new TServerWatcher(*server, this);
        connect(FServerWatcher, &TServerWatcher::changedElsewhere, this, &TDatabaseWatcher::changedElsewhere);
    }
    connect(FTimer, &QTimer::timeout, this, &TDatabaseWatcher::check);
    check();
    FTimer->start();
}

void TDatabaseWatcher::check()
{
    if (FServerWatcher) {
        // The connection broke while the till stood idle: made again now, and what the others
        // wrote meanwhile was not heard, so the floor reads again.
        const bool lost = FDatabase.Server()->ConnectionLost() && !FDatabase.InTransaction();
        if (lost) {
            try {
                FDatabase.GetTable(QStringLiteral("SELECT 1"));
            } catch (const ESQLiteException &) {
                return; // not yet: the next look tries again
            }
        }
        FServerWatcher->check(); // a statement of this till may have read a notification off the socket on its way
        if (lost)
            emit changedElsewhere();
        return;
    }
    qint64 version = 0;
    try {
        version = FDatabase.GetTable(QStringLiteral("PRAGMA data_version")).FieldAsInteger(0);
    } catch (const ESQLiteException &) {
        return; // busy or gone for a moment: the next look will tell
    }
    const bool changed = FVersion >= 0 && version != FVersion;
    FVersion = version;
    if (changed)
        emit changedElsewhere();
}

TServerWatcher::TServerWatcher(TPgDatabase &db, QObject *parent) : QObject(parent), FDatabase(db)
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
    } catch (const ESQLiteException &) {
        FNotifier->setEnabled(false); // the server went away: the next look tells
        return;
    }
    if (!what.isEmpty())
        emit changedElsewhere(what);
}
