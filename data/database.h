#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include "common/money.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class TPostgresClient;
class TSqlDialect;

// What went wrong below the program, in the kinds staff are told of.
enum class TDbFailure {
    None,         // not the engine's: the program's own words
    Busy,         // another connection holds the write turn past the wait
    Full,         // the disk (or the server's) is full
    ReadOnly,     // the file or the server refuses writes
    NotADatabase, // damaged, or not a database at all
    DiskError,    // reading or writing the file failed
    CannotOpen,
    ServerUnreachable,
    ServerRefused,
    ServerLogin, // user or password refused
    ServerGone,  // the connection broke
    ServerTimeout,
    Other // any other engine error (a statement the engine refused)
};

// The sentence staff read for a failure of the engine (empty for None).
QString failureSentence(TDbFailure failure);
// The kind of an SQLite result code (extended codes too).
TDbFailure sqliteFailure(int code);

// Every failure of the database layer is raised as this. An engine's failure is shown as the
// program's own sentence for its kind (message(), what()); the engine's own text goes to the log
// when it is raised and stays in detail().
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString &message); // the program's own words, shown as they are
    EDatabaseError(TDbFailure failure, const QString &engineText);
    QString message() const { return FMessage; }
    QString detail() const { return FDetail; }
    TDbFailure failure() const { return FFailure; }

private:
    QString FMessage, FDetail;
    TDbFailure FFailure = TDbFailure::None;
};

// How a result column can be read; the numbers are the ones error messages show.
enum class TDbKind { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

using TDbValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;
// A value handed to SQLite through parameter binding.
using TDbParam = std::variant<std::monostate, qint64, double, QString>;

class TDatabase;

// The complete result of one query, read into memory before the constructor returns.
class TQueryResult {
public:
    TQueryResult(TDatabase &db, const QString &sql, const QList<TDbParam> &params = {});
    // Rows another back end has read (the server's), kind by kind like SQLite's.
    TQueryResult(QStringList columns, QVector<TDbKind> kinds, QVector<TDbValue> cells, int rows)
        : fCols(std::move(columns)), fColTypes(std::move(kinds)), fResults(std::move(cells)), fRowCount(rows)
    {
    }

    bool Eof() const { return fRow >= fRowCount; } // "EOF" is a C macro, so the name differs
    bool Next();
    int RowCount() const { return fRowCount; }
    int ColCount() const { return static_cast<int>(fCols.size()); }
    const QStringList &Columns() const { return fCols; }
    TDbKind ColumnKind(int index) const { return fColTypes.at(index); }

    int FieldIndex(const QString &name) const;
    int GetFieldIndex(const QString &name) const { return FieldIndex(name); }
    QString FieldAsString(int index) const;
    qint64 FieldAsInteger(int index) const;
    double FieldAsDouble(int index) const;
    // A stored amount (a REAL column) as money, by the one rounding rule of prices; NULL, or a text
    // that is no number, is none.
    TMoney FieldAsAmount(int index) const;
    bool FieldIsNull(int index) const;

private:
    const TDbValue &cell(int index) const;
    QString valueText(const TDbValue &v) const;

    QStringList fCols;
    QVector<TDbKind> fColTypes;
    QVector<TDbValue> fResults; // row after row
    int fRowCount = 0;
    int fRow = 0;
};

// A PostgreSQL database the tills share, as a libpq connection string or URI.
struct TServerConnection {
    QString connection;
};

class TFileDatabase;
class TServerDatabase;
class TRowValues;

// One open connection to the program's database, the same for both engines: the embedded file
// (TFileDatabase) or a PostgreSQL server that several tills share (TServerDatabase). The same
// statements run on both; each implementation owns what its engine reads differently.
class TDatabase {
public:
    virtual ~TDatabase() = default;
    TDatabase(const TDatabase &) = delete;
    TDatabase &operator=(const TDatabase &) = delete;

    void ExecSQL(const QString &sql) { ExecSQL(sql, {}); }
    virtual void ExecSQL(const QString &sql, const QList<TDbParam> &params) = 0;
    // Rows the last INSERT, UPDATE or DELETE changed.
    virtual qint64 Changes() const = 0;
    TQueryResult GetTable(const QString &sql) { return GetTable(sql, {}); }
    virtual TQueryResult GetTable(const QString &sql, const QList<TDbParam> &params) = 0;
    // A statement of many rows, handed to onRow one at a time (see ForEachRow).
    virtual void EachRow(const QString &sql, const QList<TDbParam> &params, const std::function<void(const TRowValues &)> &onRow) = 0;

    // How long a statement waits for another connection's lock before it fails as busy; 5 s when
    // the connection opens, so two tills wait for each other.
    virtual void SetBusyTimeout(int milliseconds) = 0;
    // The program's own connection: on the file a write-ahead log and a durable sync on every
    // commit (raises when the file cannot take it); the server keeps its own log.
    virtual void UseDurableJournal() = 0;

    virtual void BeginTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const { return fInTrans; }
    // Whether a transaction is open on the connection right now (an error may have ended it).
    virtual bool TransactionOpen() const = 0;

    virtual bool TableExists(const QString &tableName) = 0;
    virtual qint64 GetLastInsertRowID() = 0;

    // Runs once the open unit of work is committed, in the order given (at once when none is
    // open); a rollback drops it. A second one of the same key in one unit is the first's.
    virtual void AfterCommit(const QString &key, std::function<void()> then);

    // What the layers above may ask of the engine, instead of which engine it is:
    // the data is one file of this computer, backed up by copying it (a server backs itself up);
    virtual bool CanBackUpToFile() const = 0;
    // that file (empty on a server);
    virtual QString FileName() const = 0;
    // rows that name others by a foreign key are checked for the rest of the connection (the
    // server always checks them).
    virtual void EnforceForeignKeys() = 0;
    // While the server is known to be out of reach (another part of the program is trying it), a
    // broken connection is not made again at each statement: each is refused at once instead.
    virtual void SetServerKnownLost(bool lost) = 0;
    virtual const TSqlDialect &Dialect() const = 0;

    // The implementation behind the interface, for the data layer's own engine work (a backup, a
    // copy into a server, the watch on other tills, the schema's file machinery); the layers above
    // ask the questions above instead.
    virtual TFileDatabase *File() const = 0;
    virtual TServerDatabase *Server() const = 0;
    bool IsServer() const { return Server() != nullptr; }

    // Hears how long a statement has waited for its answer (past a moment; -1 when the wait is
    // over), for a till to say it is waiting. Only a server makes a statement wait so.
    static void SetWaitObserver(std::function<void(int waitedMs)> observer);

protected:
    TDatabase() = default;
    friend class TUnitOfWork;
    // Savepoints open inside the transaction, counted by the units of work.
    virtual int &savepointDepth() { return fSavepoints; }
    // The state both implementations keep of the open unit: set by BeginTransaction, cleared by
    // Commit and Rollback (endUnit); an implementation's destructor rolls back what is still open.
    void endUnit()
    {
        fInTrans = false;
        fSavepoints = 0;
    }
    void rollbackOnClose();
    bool fInTrans = false;
    int fSavepoints = 0;
    // What waits for the commit: run by the implementations after COMMIT, dropped on ROLLBACK.
    void runAfterCommit();
    void dropAfterCommit() { FAfterCommit.clear(); }

private:
    std::vector<std::pair<QString, std::function<void()>>> FAfterCommit;
};

// How a connection to the file may use it: a read-only one never makes a file that is not there.
enum class TFileAccess { ReadWrite, ReadOnly };

// The embedded SQLite file.
class TFileDatabase : public TDatabase {
public:
    explicit TFileDatabase(const QString &fileName, TFileAccess access = TFileAccess::ReadWrite);
    ~TFileDatabase() override; // rolls back an open transaction

    using TDatabase::ExecSQL;
    using TDatabase::GetTable;
    void ExecSQL(const QString &sql, const QList<TDbParam> &params) override;
    qint64 Changes() const override;
    TQueryResult GetTable(const QString &sql, const QList<TDbParam> &params) override;
    void EachRow(const QString &sql, const QList<TDbParam> &params, const std::function<void(const TRowValues &)> &onRow) override;
    void SetBusyTimeout(int milliseconds) override;
    void UseDurableJournal() override;
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool TransactionOpen() const override;
    bool TableExists(const QString &tableName) override;
    qint64 GetLastInsertRowID() override;
    bool CanBackUpToFile() const override { return true; }
    QString FileName() const override { return FFileName; }
    void EnforceForeignKeys() override;
    void SetServerKnownLost(bool) override {}
    const TSqlDialect &Dialect() const override;
    TFileDatabase *File() const override { return const_cast<TFileDatabase *>(this); }
    TServerDatabase *Server() const override { return nullptr; }

    sqlite3 *handle() const { return fDB; }
    // A column's type as its CREATE TABLE statement writes it. SQLite reports the standard names
    // (integer, real, blob …) in upper case, but the case is what decides how a column reads.
    QString DeclaredTypeAsWritten(const QString &tableName, const QString &column);
    // The context text followed by SQLite's code, its description, the SQL and SQLite's message.
    EDatabaseError engineError(const QString &context, const QString &sql) const; // the last error of the connection

    // The statements this connection has prepared, kept for the next use of the same text (a
    // statement of the program runs many times: a "+" on a dish, a page of a list).
    sqlite3_stmt *takeStatement(const QByteArray &sql);
    void keepStatement(const QByteArray &sql, sqlite3_stmt *statement);

private:
    TQueryResult readRows(const QString &sql, const QList<TDbParam> &params);
    sqlite3 *fDB = nullptr;
    QString FFileName;
    QHash<QString, QHash<QString, QString>> fDeclaredTypes; // lower-case table -> column -> type
    QHash<QByteArray, sqlite3_stmt *> fStatements;          // prepared, not in use
};

// A PostgreSQL database the tills share, through libpq: a connection that broke between two units
// of work is made again, every write committed is announced to the other tills.
class TServerDatabase : public TDatabase {
public:
    explicit TServerDatabase(const TServerConnection &server);
    ~TServerDatabase() override; // rolls back an open transaction

    using TDatabase::ExecSQL;
    using TDatabase::GetTable;
    void ExecSQL(const QString &sql, const QList<TDbParam> &params) override;
    qint64 Changes() const override { return FChanges; }
    TQueryResult GetTable(const QString &sql, const QList<TDbParam> &params) override;
    void EachRow(const QString &sql, const QList<TDbParam> &params, const std::function<void(const TRowValues &)> &onRow) override;
    void SetBusyTimeout(int milliseconds) override;
    void UseDurableJournal() override {} // the server keeps its own log
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool TransactionOpen() const override;
    bool TableExists(const QString &tableName) override;
    qint64 GetLastInsertRowID() override;
    bool CanBackUpToFile() const override { return false; }
    QString FileName() const override { return QString(); }
    void EnforceForeignKeys() override {}
    void SetServerKnownLost(bool lost) override { FKnownLost = lost; }
    const TSqlDialect &Dialect() const override;
    TFileDatabase *File() const override { return nullptr; }
    TServerDatabase *Server() const override { return const_cast<TServerDatabase *>(this); }

    TPostgresClient *Client() const { return FClient.get(); }
    QString ServerConnection() const { return FConnection; } // the server's connection text

private:
    void applyLockTimeout();
    void announceWrite(const QString &sql);
    TQueryResult run(const QString &sql, const QList<TDbParam> &params);
    std::unique_ptr<TPostgresClient> FClient;
    QString FConnection; // what it was made from
    bool FKnownLost = false;
    qint64 FChanges = 0;
    int FBusyTimeoutMs = 0;  // set again on a connection made anew
    bool FUnitWrote = false; // the open unit of work changed rows
};

// The program's kind of connection: the server when it names one, else the file.
std::unique_ptr<TDatabase> OpenDatabase(const QString &fileName, const TServerConnection &server);

// Ids for an IN list ("3,5,8"; "0" for none, which matches no row): numbers the program holds,
// written by it, so nothing else reaches the statement.
QString NumberList(const QList<int> &ids);

// Begins a transaction and rolls it back on destruction unless commit() was called, so no path
// through a multi-statement write can leave a transaction open.
// One unit of work: begins a transaction, or a savepoint inside one that is already open (an
// action made of smaller actions), and rolls it back unless commit() was called.
class TUnitOfWork {
public:
    explicit TUnitOfWork(TDatabase &db);
    ~TUnitOfWork();
    TUnitOfWork(const TUnitOfWork &) = delete;
    TUnitOfWork &operator=(const TUnitOfWork &) = delete;
    void commit();

private:
    TDatabase &FDatabase;
    QString FSavepoint; // empty for the outermost unit
    bool FDone = false;
};
