#pragma once

#include <QObject>

class QTimer;
class TSQLiteDatabase;

// Notices what other connections (another till on the same qorpos.db) commit: a cheap look at
// SQLite's data_version every second, which changes only when someone else has written.
class TDatabaseWatcher : public QObject {
    Q_OBJECT
public:
    explicit TDatabaseWatcher(TSQLiteDatabase &db, QObject *parent = nullptr, int intervalMs = 1000);
    void check(); // looks now

signals:
    void changedElsewhere();

private:
    TSQLiteDatabase &FDatabase;
    QTimer *FTimer;
    qint64 FVersion = -1;
};
