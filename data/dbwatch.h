#pragma once

#include <QObject>

class QTimer;
class TSQLiteDatabase;
class TServerWatcher;

// Notices what other connections (another till on the same qorpos.db) commit: a cheap look at
// SQLite's data_version every second, which changes only when someone else has written. On a
// server the others' notifications (TServerWatcher).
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
    TServerWatcher *FServerWatcher = nullptr;
    qint64 FVersion = -1;
};

class QSocketNotifier;
class TPgDatabase;

// The same for tills on one PostgreSQL database: each write transaction announces itself on the
// channel "qorpos" (NOTIFY), and this connection hears the others' at once (LISTEN, the socket
// watched by the event loop).
class TServerWatcher : public QObject {
    Q_OBJECT
public:
    static inline const QString kChannel = QStringLiteral("qorpos");
    explicit TServerWatcher(TPgDatabase &db, QObject *parent = nullptr);
    void check(); // takes what has arrived

signals:
    void changedElsewhere(const QStringList &what);

private:
    void watchSocket();
    TPgDatabase &FDatabase;
    QSocketNotifier *FNotifier = nullptr;
};
