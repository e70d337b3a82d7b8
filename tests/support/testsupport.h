#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "data/database.h"

// The suites that run on both back ends: set QORPOS_TEST_SERVER to the socket folder of the tests'
// PostgreSQL cluster (tests/support/pgcluster.sh) and every program folder's config.ini names a
// fresh database of it, so the program's connections and the tests' reach the server.
bool onTestServer();
// A test that is about the embedded file (its pages, its faults, its backups) is skipped on the server.
#define SKIP_ON_SERVER(why)                  \
    do {                                     \
        if (onTestServer())                  \
            GTEST_SKIP() << "file only: " << why; \
    } while (0)

// The program's database as the program opens it (the folder's qorpos.db, or the server).
std::unique_ptr<TDatabase> openProgramDb();
bool createProgramSchema(); // AutoCreateTable on it

// The rows of a query as one text: the columns of a row joined by colSep, the rows by rowSep, each
// value as the data layer reads it (so the text is the same on both back ends).
QString joinRows(TDatabase &db, const QString &sql, const QString &rowSep = QStringLiteral(","), const QString &colSep = QStringLiteral(":"));
QString joinRows(const QString &sql, const QString &rowSep = QStringLiteral(","), const QString &colSep = QStringLiteral(":")); // on a connection of its own

// The first row of a query written by a format of "%.2f" (an amount) and "%d" (a whole number)
// between other texts, one for each column, as the same on both back ends.
QString formatRow(TDatabase &db, const QString &format, const QString &sql);
QString formatRow(const QString &format, const QString &sql); // on a connection of its own

// A write the database refuses, for the tests of what a failure leaves behind: a trigger named
// `name` on `table` before `event` ("INSERT", "UPDATE", "UPDATE OF stat") that fails with
// `message`, only for the rows where `when` (an expression on NEW) holds when one is given.
void refuseWrites(TDatabase &db, const QString &name, const QString &event, const QString &table, const QString &message,
                  const QString &when = {});
void refuseWrites(const QString &name, const QString &event, const QString &table, const QString &message, const QString &when = {});
void allowWrites(TDatabase &db, const QString &name, const QString &table);
void allowWrites(const QString &name, const QString &table);

// The same, as a connection of a test's own on the stack.
// (The file or the server, as the program would open it; every call goes to that connection.)
class TProgramConnection : public TDatabase {
public:
    TProgramConnection();
    using TDatabase::ExecSQL;
    using TDatabase::GetTable;
    void ExecSQL(const QString &sql, const QList<TDbParam> &params) override { FDb->ExecSQL(sql, params); }
    qint64 Changes() const override { return FDb->Changes(); }
    TQueryResult GetTable(const QString &sql, const QList<TDbParam> &params) override { return FDb->GetTable(sql, params); }
    void EachRow(const QString &sql, const QList<TDbParam> &params, const std::function<void(const TRowValues &)> &onRow) override
    {
        FDb->EachRow(sql, params, onRow);
    }
    void SetBusyTimeout(int milliseconds) override { FDb->SetBusyTimeout(milliseconds); }
    void UseDurableJournal() override { FDb->UseDurableJournal(); }
    void BeginTransaction() override { FDb->BeginTransaction(); }
    void Commit() override { FDb->Commit(); }
    void Rollback() override { FDb->Rollback(); }
    bool InTransaction() const override { return FDb->InTransaction(); }
    bool TransactionOpen() const override { return FDb->TransactionOpen(); }
    bool TableExists(const QString &tableName) override { return FDb->TableExists(tableName); }
    qint64 GetLastInsertRowID() override { return FDb->GetLastInsertRowID(); }
    void AfterCommit(const QString &key, std::function<void()> then) override { FDb->AfterCommit(key, std::move(then)); }
    bool CanBackUpToFile() const override { return FDb->CanBackUpToFile(); }
    QString FileName() const override { return FDb->FileName(); }
    void EnforceForeignKeys() override { FDb->EnforceForeignKeys(); }
    void SetServerKnownLost(bool lost) override { FDb->SetServerKnownLost(lost); }
    const TSqlDialect &Dialect() const override { return FDb->Dialect(); }
    TFileDatabase *File() const override { return FDb->File(); }
    TServerDatabase *Server() const override { return FDb->Server(); }

protected:
    int &savepointDepth() override { return FDepth; }

private:
    std::unique_ptr<TDatabase> FDb;
    int FDepth = 0; // units of work opened through this connection
};

// Each test gets a fresh program folder of its own, with softpath, sqlitename and inipath
// pointing into it (and on the server a database of its own).
class TProgramFolderTest : public ::testing::Test {
protected:
    ~TProgramFolderTest() override;
    void SetUp() override;
    QString path(const QString &name) const { return FDir.filePath(name); }
    // The connection the program would hand its windows, opened on the folder's qorpos.db on first
    // use and closed with the test.
    TDatabase &programDb();
    // On the server: another new database of the tests' cluster (dropped with the test), as the
    // program's setting names one.
    QString newServerDatabase();

    QTemporaryDir FDir;
    std::unique_ptr<TDatabase> FProgramDb;
    QString FServerDatabase; // dropped with the test
    QStringList FMoreDatabases;
};

// Collects what the program writes to the debug output while it lives.
class TDebugCapture {
public:
    TDebugCapture();
    ~TDebugCapture();
    QStringList lines() const;
};

// Lets gtest print QStrings in failure messages.
void PrintTo(const QString &s, std::ostream *os);
