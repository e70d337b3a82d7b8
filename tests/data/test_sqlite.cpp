/*
 * Exercises the SQLite side of the data layer against real files: how columns read, which error
 * texts come out, how locks and transactions behave, and how statements are reused. The tests
 * share a fixture that names one database file, so a second TFileDatabase on the same path acts as
 * another till. SQL goes in through ExecSQL and GetTable. Results come back as a TQueryResult
 * cursor, and failures as EDatabaseError, whose detail() holds the technical text and message()
 * the sentence for staff. Two table-driven suites feed literal cases through one test body; the
 * others are written out step by step.
 */
#include "data/database.h"
#include "testsupport.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>

namespace {

// The tests create their tables without IF NOT EXISTS, so they rely on the file not being there
// when a test begins.
class SQLiteTest : public TProgramFolderTest {
protected:
    // One fixed name, so that several connections opened within a test meet on the same file and
    // contend for its locks.
    QString dbFile() const { return path(QStringLiteral("t.db")); }
};

// --- how a column reads, decided from its declared type ------------------------------------------

struct KindCase {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters and digits. That is why "INTEGER" and "lowerInteger" differ by more than case.
    const char *name;
    const char *declared; // empty: a computed column
    // Pasted into the SQL as it stands, so a text case must bring its own quotes: 'A1' with them,
    // 42 without.
    const char *value;    // SQL literal stored / selected
    TDbKind kind;
    // What FieldAsString gives. The blob x'6869' reads as "hi", because its bytes 0x68 and 0x69
    // are those two letters; NULL reads as the empty text.
    const char *asString;
};

// The fixture is already a gtest test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second ::testing::Test base.
class StorageKindTest : public SQLiteTest, public ::testing::WithParamInterface<KindCase> {};

// Covers both sources of a column's kind. A table column has a declared type, which decides even
// against the stored value; an expression has none, so only the value is left to go by.
TEST_P(StorageKindTest, KindFollowsDeclaredType)
{
    const KindCase &c = GetParam();
    TFileDatabase db(dbFile());
    QString select;
    // An empty declaration means there is no table: the literal is selected directly, which gives
    // a column without a declared type.
    if (*c.declared) {
        db.ExecSQL(QStringLiteral("CREATE TABLE t (v %1)").arg(QString::fromUtf8(c.declared)));
        db.ExecSQL(QStringLiteral("INSERT INTO t (v) VALUES (%1)").arg(QString::fromUtf8(c.value)));
        select = QStringLiteral("SELECT v FROM t");
    } else {
        // Also works for count(*): an aggregate without FROM runs over one row, hence the expected
        // "1".
        select = QStringLiteral("SELECT %1 AS v").arg(QString::fromUtf8(c.value));
    }
    const TQueryResult t = db.GetTable(select);
    ASSERT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.ColumnKind(0), c.kind);
    EXPECT_EQ(t.FieldAsString(0), QString::fromUtf8(c.asString));
}

// The match on the declared type is exact, including case. INTEGER holding 42 is an Integer, but
// integer holding 1714539909 is Text, and so is tinyint(1), although SQLite stores a number in
// both. Changing this would alter which Field calls are allowed on such columns. REAL holding 12
// reads "12", without a decimal part.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StorageKindTest,
    ::testing::Values(KindCase{"INTEGER", "INTEGER", "42", TDbKind::Integer, "42"},
                      KindCase{"BOOLEAN", "BOOLEAN", "1", TDbKind::Integer, "1"},
                      KindCase{"NUMERIC", "NUMERIC", "2.5", TDbKind::Float, "2.5"},
                      KindCase{"FLOAT", "FLOAT", "2.5", TDbKind::Float, "2.5"},
                      KindCase{"DOUBLE", "DOUBLE", "0.1", TDbKind::Float, "0.1"},
                      KindCase{"REAL", "REAL", "12", TDbKind::Float, "12"},
                      KindCase{"BLOB", "BLOB", "x'6869'", TDbKind::Blob, "hi"},
                      KindCase{"VARCHAR", "VARCHAR(255)", "'桌位'", TDbKind::Text, "桌位"},
                      KindCase{"CHAR", "CHAR(50)", "'A1'", TDbKind::Text, "A1"},
                      KindCase{"tinyint", "tinyint(1)", "0", TDbKind::Text, "0"},
                      KindCase{"DATETIME", "DATETIME", "'2024-05-01 13:05:09'", TDbKind::Text, "2024-05-01 13:05:09"},
                      KindCase{"lowerInteger", "integer", "1714539909", TDbKind::Text, "1714539909"},
                      KindCase{"lowerReal", "real", "1.5", TDbKind::Text, "1.5"},
                      KindCase{"computedInteger", "", "count(*)", TDbKind::Integer, "1"},
                      KindCase{"computedFloat", "", "1.0/4", TDbKind::Float, "0.25"},
                      KindCase{"computedText", "", "'x'", TDbKind::Text, "x"},
                      KindCase{"computedNull", "", "NULL", TDbKind::Null, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// --- reading values ----------------------------------------------------------------------------

TEST_F(SQLiteTest, ReadsRowsAndConvertsByKind)
{
    // Two rows over the same five columns: the first has values to convert, the second is NULL
    // everywhere but the id, to show what each reader makes of nothing.
    TFileDatabase db(dbFile());
    db.ExecSQL(QStringLiteral("CREATE TABLE t (id INTEGER, price REAL, title VARCHAR(20), addtime integer, pic BLOB)"));
    db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (1, 2.5, '鱼香肉丝', 1714539909, x'')"));
    db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (2, NULL, NULL, NULL, NULL)"));
    TQueryResult t = db.GetTable(QStringLiteral("SELECT id AS Ident, price, title, addtime, pic FROM t ORDER BY id"));
    // Column names come back in upper case, aliases too (Ident becomes IDENT), while FieldIndex
    // finds them whatever case is asked for.
    EXPECT_EQ(t.Columns(), (QStringList{"IDENT", "PRICE", "TITLE", "ADDTIME", "PIC"}));
    ASSERT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.FieldIndex(QStringLiteral("ident")), 0);
    EXPECT_EQ(t.FieldAsInteger(0), 1);
    // An Integer column may be read as a double; the opposite direction, a Float read as an
    // integer, raises an error (see IntegerFromFloat below).
    EXPECT_DOUBLE_EQ(t.FieldAsDouble(0), 1.0);
    EXPECT_DOUBLE_EQ(t.FieldAsDouble(1), 2.5);
    EXPECT_EQ(t.FieldAsString(2), QStringLiteral("鱼香肉丝"));
    EXPECT_EQ(t.FieldAsString(3), QStringLiteral("1714539909"));
    EXPECT_TRUE(t.FieldIsNull(4)); // an empty blob is nothing

    EXPECT_TRUE(t.Next());
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(t.FieldIsNull(c), c != 0) << c;
    // Reading NULL raises nothing: text gives the empty string and a number gives 0. Only
    // FieldIsNull tells NULL from a real 0.
    EXPECT_EQ(t.FieldAsString(1), QString());
    EXPECT_DOUBLE_EQ(t.FieldAsDouble(1), 0.0);
    EXPECT_EQ(t.FieldAsString(2), QString());

    // Next returns true for the step past the last row as well, and false only when the cursor was
    // at the end already. A loop must therefore test Eof, not the result of Next.
    EXPECT_TRUE(t.Next());
    EXPECT_TRUE(t.Eof());
    EXPECT_FALSE(t.Next());
    EXPECT_TRUE(t.Eof());
}

// An aggregate without GROUP BY yields one row even over an empty table, so RowCount is 1 and Eof
// is no sign of emptiness. The NULL in that row reads as 0 or as empty text.
TEST_F(SQLiteTest, MaxOverEmptyTableIsOneNullRow)
{
    TFileDatabase db(dbFile());
    db.ExecSQL(QStringLiteral("CREATE TABLE t (sort INTEGER)"));
    const TQueryResult t = db.GetTable(QStringLiteral("SELECT MAX(sort) AS sort FROM t"));
    ASSERT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.FieldAsInteger(0), 0);
    EXPECT_EQ(t.FieldAsString(0), QString());
}

// --- the error messages callers show ----------------------------------------------------------

struct ErrorCase {
    const char *name;
    // Gets an open database that already holds the one-row qor_desk table, and is expected to
    // throw EDatabaseError.
    std::function<void(TDatabase &)> action;
    const char *message; // the whole message, or its start when prefixOnly
    bool prefixOnly;
};

// A new fixture is set up for each case, so an action may leave a transaction open or a cursor at
// its end without touching the next case.
class SQLiteErrorTest : public SQLiteTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SQLiteErrorTest, RaisesTheMessage)
{
    TFileDatabase db(dbFile());
    db.ExecSQL(QStringLiteral("CREATE TABLE qor_desk (id INTEGER PRIMARY KEY, title VARCHAR(20), price REAL, addtime integer, pic BLOB)"));
    // One column for each kind the conversion cases need: title is Text, price Float, addtime Text
    // through its lower-case declaration, pic Blob. Id 1 is also what the NotDone case collides
    // with.
    db.ExecSQL(QStringLiteral("INSERT INTO qor_desk VALUES (1, 'A1', 2.5, 1714539909, x'01')"));
    try {
        GetParam().action(db);
        // FAIL only records the failure and returns, so the catch below does not swallow it.
        FAIL() << "no exception";
    } catch (const EDatabaseError &e) {
        // The layer's own text, kept for the log (staff read the sentence of its kind).
        const QString expected = QString::fromUtf8(GetParam().message);
        if (GetParam().prefixOnly)
            EXPECT_TRUE(e.detail().startsWith(expected)) << e.detail().toStdString();
        else
            EXPECT_EQ(e.detail(), expected);
    }
}

// The cases follow a statement's life. "SELEC 1" fails in the parser; blanks compile to no
// statement at all, so there is no SQLite error to quote. The duplicate id fails while running,
// with SQLite's code 19. The abs() case compiles but overflows when the row is fetched, since the
// smallest 64-bit integer has no positive counterpart. The rest are raised by the layer itself,
// and their field type numbers are 2 for Float, 3 for Text and 4 for Blob.
INSTANTIATE_TEST_SUITE_P(
    Messages, SQLiteErrorTest,
    ::testing::Values(
        ErrorCase{"PrepareFailed", [](TDatabase &db) { db.ExecSQL(QStringLiteral("SELEC 1")); },
                  "Error executing SQL.\rError [1]: SQL logic error.\r\"SELEC 1\": near \"SELEC\": syntax error", false},
        ErrorCase{"NoStatement", [](TDatabase &db) { db.ExecSQL(QStringLiteral("  ")); },
                  "Could not prepare SQL statement", false},
        ErrorCase{"NotDone",
                  [](TDatabase &db) { db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (id) VALUES (1)")); },
                  "Error executing SQL statement.\rError [19]: constraint failed.\r\"INSERT INTO qor_desk (id) VALUES (1)\": "
                  "UNIQUE constraint failed: qor_desk.id",
                  false},
        ErrorCase{"RowStepFailed",
                  [](TDatabase &db) { db.GetTable(QStringLiteral("SELECT abs(-9223372036854775807 - 1)")); },
                  "Could not retrieve data.\rError [1]: SQL logic error.\r\"SELECT abs(-9223372036854775807 - 1)\": integer overflow",
                  false},
        ErrorCase{"TransactionOpen",
                  [](TDatabase &db) {
                      db.BeginTransaction();
                      db.BeginTransaction();
                  },
                  "Transaction already open", false},
        ErrorCase{"EmptyDataset",
                  [](TDatabase &db) { db.GetTable(QStringLiteral("SELECT * FROM qor_desk WHERE id=0")).FieldIndex(QStringLiteral("title")); },
                  "Field title Not found. Empty dataset", false},
        ErrorCase{"MissingField",
                  [](TDatabase &db) { db.GetTable(QStringLiteral("SELECT * FROM qor_desk")).FieldIndex(QStringLiteral("nosuch")); },
                  "Field not found in dataset: nosuch", false},
        ErrorCase{"ReadAtEof",
                  [](TDatabase &db) {
                      // The table has one row, so a single Next puts the cursor at the end, where
                      // reading a field must raise instead of returning an empty value.
                      TQueryResult t = db.GetTable(QStringLiteral("SELECT * FROM qor_desk"));
                      t.Next();
                      t.FieldAsString(0);
                  },
                  "Table is at End of File", false},
        ErrorCase{"IntegerFromLowerCaseIntegerColumn",
                  [](TDatabase &db) { db.GetTable(QStringLiteral("SELECT addtime FROM qor_desk")).FieldAsInteger(0); },
                  "字段 \"ADDTIME\" (索引: 0) 不是整数或数字类型。字段类型: 3, 字段值: \"1714539909\", SQL: 请检查调用的SQL语句", false},
        ErrorCase{"IntegerFromFloat",
                  [](TDatabase &db) { db.GetTable(QStringLiteral("SELECT id, price FROM qor_desk")).FieldAsInteger(1); },
                  "字段 \"PRICE\" (索引: 1) 不是整数或数字类型。字段类型: 2, 字段值: \"2.5\", SQL: 请检查调用的SQL语句", false},
        ErrorCase{"DoubleFromText",
                  [](TDatabase &db) { db.GetTable(QStringLiteral("SELECT title FROM qor_desk")).FieldAsDouble(0); },
                  "字段 \"TITLE\" (索引: 0) 不是整数或数字类型1。字段类型: 3, 字段值: \"A1\", SQL: 请检查调用的SQL语句TITLE", false},
        ErrorCase{"DoubleFromBlob",
                  [](TDatabase &db) { db.GetTable(QStringLiteral("SELECT pic FROM qor_desk")).FieldAsDouble(0); },
                  "字段 \"PIC\" (索引: 0) 不是整数或数字类型1。字段类型: 4", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SQLiteTest, OpenMissingFileCreatesItAndMissingFolderFails)
{
    { TFileDatabase db(dbFile()); }
    EXPECT_TRUE(QFile::exists(dbFile()));

    // SQLite creates a missing file but not a missing folder, so this open fails in the
    // constructor and no object comes into being.
    const QString bad = path(QStringLiteral("nofolder/qorpos.db"));
    try {
        TFileDatabase db(bad);
        FAIL() << "opened a file in a missing folder";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.detail(), QStringLiteral("Failed to open database \"%1\" : unable to open database file").arg(bad));
        EXPECT_EQ(e.message(), QStringLiteral("无法打开数据库文件"));
    }
}

TEST_F(SQLiteTest, FileThatIsNotADatabaseFailsOnFirstUse)
{
    QFile f(dbFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes without SQLite's file header. They must be written and closed before the database
    // opens the file, or it could look empty, which SQLite accepts as a new database.
    f.write(QByteArray(4096, 'x'));
    f.close();
    // Opening succeeds, because SQLite reads the header only when a statement first needs the
    // file. The error therefore comes from TableExists, and start-up code cannot take a successful
    // open as proof of a usable file.
    TFileDatabase db(dbFile());
    try {
        db.TableExists(QStringLiteral("qor_desk"));
        FAIL() << "read a text file as a database";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.detail().contains(QStringLiteral("file is not a database"))) << e.detail().toStdString();
        EXPECT_EQ(e.failure(), TDbFailure::NotADatabase);
    }
}

// A second connection holding the write lock: writes fail at once, reads under an exclusive lock
// report busy without the error suffix.
// Two connections wait for each other's lock (5 s) instead of refusing at once.
TEST_F(SQLiteTest, ASecondWriterWaitsForTheLock)
{
    TFileDatabase db(dbFile());
    // The write-ahead log is recorded in the file itself, so the second connection below uses it
    // without asking for it.
    db.UseDurableJournal();
    db.ExecSQL(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    EXPECT_EQ(db.GetTable(QStringLiteral("PRAGMA journal_mode")).FieldAsString(0), QStringLiteral("wal"));
    EXPECT_EQ(db.GetTable(QStringLiteral("PRAGMA synchronous")).FieldAsInteger(0), 2); // FULL
    std::atomic<bool> holding{false};
    std::thread holder([file = dbFile(), &holding] {
        TFileDatabase other(file);
        // IMMEDIATE takes the write lock at once; a plain BEGIN would wait until the first write.
        other.ExecSQL(QStringLiteral("BEGIN IMMEDIATE"));
        other.ExecSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
        holding = true; // the lock is taken: the other waits from now on
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.ExecSQL(QStringLiteral("COMMIT"));
    });
    // Without this wait the main thread could insert first, and the test would pass without any
    // contention.
    while (!holding)
        std::this_thread::yield();
    db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (2)")); // waits, then goes in
    holder.join();
    // The order proves the wait: 1 was committed by the holder before 2 could go in.
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT group_concat(v) FROM t")).FieldAsString(0), QStringLiteral("1,2"));
}

// Two tills opening a new file at the same moment both switch it to the write-ahead log; the one
// SQLite turns away at once asks again instead of failing its start.
TEST_F(SQLiteTest, TwoTillsSwitchingTheJournalAtOnceBothStart)
{
    // A new file each round, because a file switched once stays switched and would leave nothing
    // to compete for. Many rounds, because the clash depends on timing.
    for (int round = 0; round < 40; ++round) {
        const QString file = path(QStringLiteral("j%1.db").arg(round));
        {
            // Closed again before the threads start, so that only the two tills have the file
            // open.
            TFileDatabase made(file);
            made.ExecSQL(QStringLiteral("CREATE TABLE t (v INTEGER)"));
        }
        std::atomic<int> ready{0}, failed{0};
        auto till = [&] {
            try {
                TFileDatabase db(file);
                db.GetTable(QStringLiteral("SELECT count(*) FROM t")); // schema read, as at start
                ++ready;
                // A meeting point: neither till goes on until both have read the schema, which
                // brings the two switches as close together as possible.
                while (ready.load() < 2)
                    std::this_thread::yield();
                db.UseDurableJournal();
            } catch (const EDatabaseError &) {
                // Counted here, because an exception leaving a thread function ends the whole
                // program.
                ++failed;
            }
        };
        std::thread a(till), b(till);
        a.join();
        b.join();
        // Checked only after both joins: ASSERT returns from the test, and destroying a thread
        // that is not joined would end the program.
        ASSERT_EQ(failed.load(), 0) << "round " << round;
    }
}

TEST_F(SQLiteTest, LockHeldByAnotherConnection)
{
    TFileDatabase db(dbFile());
    db.SetBusyTimeout(0); // the refusal itself, without the wait
    db.ExecSQL(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    TFileDatabase other(dbFile());
    // With the rollback journal, EXCLUSIVE shuts out readers as well as writers, so both the
    // INSERT and the SELECT below are refused.
    other.ExecSQL(QStringLiteral("BEGIN EXCLUSIVE"));
    try {
        db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.detail().startsWith(QStringLiteral("Error executing SQL statement.\rError [5]: database is locked.")))
            << e.message().toStdString();
    }
    try {
        db.GetTable(QStringLiteral("SELECT * FROM t"));
        FAIL();
    } catch (const EDatabaseError &e) {
        // The same lock gives a query a bare text without the error number 5 that the INSERT's
        // text carries. The staff's sentence still says that the database is busy.
        EXPECT_EQ(e.detail(), QStringLiteral("Could not prepare SQL statement"));
        EXPECT_EQ(e.message(), QStringLiteral("数据库正忙，请稍后再试"));
    }
    other.ExecSQL(QStringLiteral("ROLLBACK"));
}

TEST_F(SQLiteTest, TransactionsCommitRollBackAndCloseRollsBack)
{
    {
        TFileDatabase db(dbFile());
        db.ExecSQL(QStringLiteral("CREATE TABLE t (v INTEGER)"));
        db.BeginTransaction();
        db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
        db.Commit();
        EXPECT_FALSE(db.InTransaction());
        db.BeginTransaction();
        db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (2)"));
        db.Rollback();
        db.BeginTransaction();
        db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (3)"));
        // The refused second begin leaves the first transaction open, so 3 is still uncommitted
        // when the block ends.
        EXPECT_THROW(db.BeginTransaction(), EDatabaseError); // one is open already
    } // closing the connection rolls 3 back

    // A fresh connection sees only what reached the file: 1 was committed, 2 rolled back, and 3
    // lost on closing.
    TFileDatabase db(dbFile());
    {
        // Leaving the block without commit() rolls the unit back, so 4 disappears; the next unit
        // commits and 5 stays.
        TUnitOfWork guard(db);
        db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (4)"));
    } // not committed
    {
        TUnitOfWork guard(db);
        db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (5)"));
        guard.commit();
    }
    const TQueryResult t = db.GetTable(QStringLiteral("SELECT group_concat(v) AS vs FROM t"));
    EXPECT_EQ(t.FieldAsString(0), QStringLiteral("1,5"));
    EXPECT_FALSE(db.InTransaction());

    // A unit inside a unit is a savepoint: its rollback takes back only its own part, and
    // nothing of it stays when the outer unit is not committed.
    {
        TUnitOfWork outer(db);
        db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (6)"));
        {
            TUnitOfWork inner(db);
            db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (7)"));
        }
        {
            TUnitOfWork inner(db);
            db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (8)"));
            inner.commit();
        }
        // Committing the inner unit only releases its savepoint; the transaction belongs to the
        // outer unit and ends with it. So 6 and 8 stay, while 7 went with its own unit.
        EXPECT_TRUE(db.InTransaction());
        outer.commit();
    }
    {
        // Locals are destroyed in reverse order, so inner ends before outer, as nested savepoints
        // need. The 9 that inner committed is then undone by outer's rollback.
        TUnitOfWork outer(db);
        TUnitOfWork inner(db);
        db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (9)"));
        inner.commit();
    }
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT group_concat(v) FROM t")).FieldAsString(0), QStringLiteral("1,5,6,8"));
    EXPECT_FALSE(db.InTransaction());
}

TEST_F(SQLiteTest, TableExistsIgnoresCaseAndLastInsertRowId)
{
    TFileDatabase db(dbFile());
    EXPECT_FALSE(db.TableExists(QStringLiteral("qor_desk")));
    db.ExecSQL(QStringLiteral("CREATE TABLE QOR_Desk (id INTEGER PRIMARY KEY, title VARCHAR(9))"));
    EXPECT_TRUE(db.TableExists(QStringLiteral("qor_desk")));
    EXPECT_TRUE(db.TableExists(QStringLiteral("QOR_DESK")));
    // The quotes belong to the name looked for. If they ended the text, the condition would become
    // true for any row and the answer would be yes.
    EXPECT_FALSE(db.TableExists(QStringLiteral("x' or '1'='1")));
    db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title) VALUES (41, 'a')"));
    // An INTEGER PRIMARY KEY column is SQLite's row id itself, so the id given by hand comes back:
    // 41, not 1 for the first row.
    EXPECT_EQ(db.GetLastInsertRowID(), 41);
}

} // namespace

namespace {

// A statement run again is the one prepared before, with new values, reading the table as it is
// now, and holding nothing between two runs: another connection writes meanwhile.
TEST_F(SQLiteTest, KeptStatementsRunAgainWithNewValuesAndHoldNoLock)
{
    TFileDatabase db(dbFile());
    db.ExecSQL(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"));
    // The values are bound to the ?, so the SQL text stays the same from run to run and one
    // prepared statement can serve them all.
    const QString insert = QStringLiteral("INSERT INTO t (name) VALUES (?)");
    const QString find = QStringLiteral("SELECT group_concat(name) FROM t WHERE id <= ?");
    for (const char *name : {"a", "b", "c"})
        db.ExecSQL(insert, {QString::fromUtf8(name)});
    EXPECT_EQ(db.GetTable(find, {qint64(2)}).FieldAsString(0), QStringLiteral("a,b"));
    EXPECT_EQ(db.GetTable(find, {qint64(3)}).FieldAsString(0), QStringLiteral("a,b,c"));

    // The table changes under the kept statement: it reads the new column.
    db.ExecSQL(QStringLiteral("ALTER TABLE t ADD COLUMN note TEXT DEFAULT 'n'"));
    const QString all = QStringLiteral("SELECT * FROM t WHERE id = ?");
    EXPECT_EQ(db.GetTable(all, {qint64(1)}).ColCount(), 3);

    // Rollback journal: a statement that still held its read would stop the other's commit.
    TFileDatabase other(dbFile());
    // With no waiting time, a read lock left behind by db would show at once as an error instead
    // of as a delay.
    other.SetBusyTimeout(0);
    // Run just before the other connection writes: reading a result to its end must also release
    // the shared lock.
    EXPECT_EQ(db.GetTable(find, {qint64(1)}).FieldAsString(0), QStringLiteral("a"));
    EXPECT_NO_THROW(other.ExecSQL(QStringLiteral("INSERT INTO t (name) VALUES ('d')")));
    // The kept statement sees the other connection's row, which got id 4, so no earlier result is
    // being replayed.
    EXPECT_EQ(db.GetTable(find, {qint64(4)}).FieldAsString(0), QStringLiteral("a,b,c,d"));
    // A failing run leaves the statement usable.
    EXPECT_THROW(db.ExecSQL(QStringLiteral("INSERT INTO t (id, name) VALUES (?, 'x')"), {qint64(1)}), EDatabaseError);
    // The same text that just failed on the existing id 1 now runs with 9. The failed run must
    // have been reset and its old value replaced, or the error would come up again.
    EXPECT_NO_THROW(db.ExecSQL(QStringLiteral("INSERT INTO t (id, name) VALUES (?, 'x')"), {qint64(9)}));
    // The table can go while statements on it are kept.
    EXPECT_NO_THROW(db.ExecSQL(QStringLiteral("DROP TABLE t")));
}

} // namespace
