#pragma once

#include <QObject>

class QThread;
class QTimer;
class TDatabase;
class TServerWatcher;

// Notices what other connections (another till on the same qorpos.db) commit: a cheap look at
// SQLite's data_version every second, which changes only when someone else has written. On a
// server the others' notifications (TServerWatcher).
class TDatabaseWatcher : public QObject {
    Q_OBJECT
public:
    explicit TDatabaseWatcher(TDatabase &db, QObject *parent = nullptr, int intervalMs = 1000);
    void check(); // looks now

    ~TDatabaseWatcher() override;
    bool isServerLost() const { return FLost; }

signals:
    void changedElsewhere();
    // The server could not be reached any more (a statement found the connection broken), and it
    // answers again. While it is lost a thread of its own tries to reach it, so the till never
    // waits on the attempts; once it answers the program's connection is made anew.
    void serverLost();
    void serverBack();

private:
    void probe();
    TDatabase &FDatabase;
    QTimer *FTimer;
    TServerWatcher *FServerWatcher = nullptr;
    qint64 FVersion = -1;
    bool FLost = false;
    QThread *FProbe = nullptr;
};

class QSocketNotifier;
class TPostgresClient;

// The same for tills on one PostgreSQL database: each write transaction announces itself on the
// channel "qorpos" (NOTIFY), and this connection hears the others' at once (LISTEN, the socket
// watched by the event loop).
class TServerWatcher : public QObject {
    Q_OBJECT
public:
    static inline const QString kChannel = QStringLiteral("qorpos");
    explicit TServerWatcher(TPostgresClient &db, QObject *parent = nullptr);
    void check(); // takes what has arrived

signals:
    void changedElsewhere(const QStringList &what);

private:
    void watchSocket();
    TPostgresClient &FDatabase;
    QSocketNotifier *FNotifier = nullptr;
};
