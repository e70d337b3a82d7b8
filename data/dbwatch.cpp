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
        // A statement of this till may have read a notification off the socket on its way.
        FServerWatcher->check();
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

TServerWatcher::TServerWatcher(TPgDatabase &db, QObject *parent)
    : QObject(parent), FDatabase(db), FNotifier(new QSocketNotifier(db.socket(), QSocketNotifier::Read, this))
{
    FDatabase.Listen(kChannel);
    connect(FNotifier, &QSocketNotifier::activated, this, &TServerWatcher::check);
}

void TServerWatcher::check()
{
    if (!FNotifier->isEnabled())
        return;
    QStringList what;
    try {
        what = FDatabase.TakeNotifications();
    } catch (const ESQLiteException &) {
        FNotifier->setEnabled(false); // the server went away: nothing more to hear
        return;
    }
    if (!what.isEmpty())
        emit changedElsewhere(what);
}
