#include "dbwatch.h"

#include "sqlite.h"

#include <QTimer>

TDatabaseWatcher::TDatabaseWatcher(TSQLiteDatabase &db, QObject *parent, int intervalMs) : QObject(parent), FDatabase(db), FTimer(new QTimer(this))
{
    FTimer->setObjectName(QStringLiteral("TimerDataVersion"));
    FTimer->setInterval(intervalMs);
    connect(FTimer, &QTimer::timeout, this, &TDatabaseWatcher::check);
    check();
    FTimer->start();
}

void TDatabaseWatcher::check()
{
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
