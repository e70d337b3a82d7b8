#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "data/database.h"

struct pg_conn;
struct pg_result;

// A connection to a PostgreSQL server through libpq: statements with "?" placeholders (numbered
// for the server by the dialect), values bound as text, rows read as text (NULL as none).
// Failures raise EDatabaseError, the data layer's one error, with the server's message.
class TPostgresClient {
public:
    explicit TPostgresClient(const QString &connection); // a libpq connection string or URI
    ~TPostgresClient();
    TPostgresClient(const TPostgresClient &) = delete;
    TPostgresClient &operator=(const TPostgresClient &) = delete;

    void ExecSQL(const QString &sql, const QList<std::optional<QString>> &params = {});
    QList<QList<std::optional<QString>>> Query(const QString &sql, const QList<std::optional<QString>> &params = {});
    QString Value(const QString &sql, const QList<std::optional<QString>> &params = {}); // first column of the first row

    // A statement of the program (as SQLite reads it, translated by the dialect) with its values;
    // the rows kind by kind as the data layer reads them. `changes` gets the rows a write changed.
    TQueryResult Table(const QString &sql, const QList<TDbParam> &params, qint64 *changes = nullptr);
    // The same for a statement of many rows: each handed over as it arrives, one at a time (a report
    // over years of orders is never held at once).
    void Stream(const QString &sql, const QList<TDbParam> &params, const std::function<void(const TQueryResult &row)> &onRow);
    bool InTransaction() const; // open, or failed and waiting for its rollback
    // The server or the network dropped the connection (a restart, a cable): it is made again, and
    // listens again where it listened. Raises when the server cannot be reached.
    bool ConnectionLost() const;
    void Reconnect();

    // COPY … FROM STDIN: rows streamed into a table, many thousand a second; the values as text, none
    // for NULL. `next` fills the row and returns false when there are no more.
    qint64 CopyIn(const QString &table, const QStringList &columns, const std::function<bool(QList<std::optional<QString>> &row)> &next);

    // LISTEN/NOTIFY: what other connections announce on a channel.
    void Listen(const QString &channel);
    void Notify(const QString &channel, const QString &payload = {});
    int socket() const; // to wait on
    // The notifications that arrived from other connections since the last call (their payloads).
    QStringList TakeNotifications();

    // How long a statement's answer is waited for before the statement is given up and the
    // connection closed (the server's own statement_timeout is 8 s); past kWaitToldAfterMs the
    // observer hears the time waited so far, and -1 when the wait is over.
    static constexpr int kAnswerDeadlineMs = 10000;
    static constexpr int kWaitToldAfterMs = 700;
    static void SetWaitObserver(std::function<void(int waitedMs)> observer);

private:
    void awaitAnswer(const QString &sql); // until the answer can be read, or the deadline
    using TResult = std::unique_ptr<pg_result, void (*)(pg_result *)>;
    // One statement (as the server reads it) with its values; raises the server's message.
    TResult run(const QByteArray &text, const QString &sql, const QList<TDbParam> &params);
    const QByteArray &translated(const QString &sql);
    pg_conn *FConn = nullptr;
    QHash<QString, QByteArray> FStatements; // the program's statements as the server reads them
    QStringList FChannels;                  // listened to
};
