// The connection as the services use it, the same on the embedded file and on the server: values
// read by kind, units of work (savepoints inside, rolled back unless committed, and when the
// connection closes), the one write turn another till waits for, tables found whatever the case.
#include "data/schema.h"
#include "data/row_stream.h"
#include "data/database.h"
#include "testsupport.h"

#include <chrono>
#include <atomic>
#include <thread>

namespace {

class DatabaseTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        ASSERT_TRUE(createProgramSchema());
    }
    QString values(TDatabase &db) { return joinRows(db, QStringLiteral("SELECT nums FROM qor_desk ORDER BY nums")); }
};

TEST_F(DatabaseTest, ReadsRowsByKind)
{
    TProgramConnection db;
    db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, price, nums, gldesk) VALUES (?, ?, ?, NULL)"), {QStringLiteral("鱼香肉丝"), 2.5, qint64(4)});
    TQueryResult t = db.GetTable(QStringLiteral("SELECT id AS Ident, price, title, nums, gldesk, count(*) OVER () AS n FROM qor_desk"));
    EXPECT_EQ(t.Columns(), (QStringList{"IDENT", "PRICE", "TITLE", "NUMS", "GLDESK", "N"}));
    ASSERT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.FieldAsInteger(t.FieldIndex(QStringLiteral("ident"))), db.GetLastInsertRowID());
    EXPECT_DOUBLE_EQ(t.FieldAsDouble(1), 2.5);
    EXPECT_EQ(t.FieldAsString(1), QStringLiteral("2.5"));
    EXPECT_EQ(t.FieldAsString(2), QStringLiteral("鱼香肉丝"));
    EXPECT_EQ(t.FieldAsInteger(3), 4);
    EXPECT_TRUE(t.FieldIsNull(4));
    EXPECT_EQ(t.FieldAsString(4), QString());
    EXPECT_EQ(t.FieldAsInteger(5), 1);
    EXPECT_THROW(t.FieldAsInteger(2), EDatabaseError); // a text is no number
    // A sum of whole numbers reads as one; of amounts as an amount; over no rows as nothing.
    const TQueryResult sums = db.GetTable(QStringLiteral("SELECT sum(nums), sum(price), max(nums) FROM qor_desk WHERE id < 0"));
    EXPECT_TRUE(sums.FieldIsNull(0));
    const TQueryResult whole = db.GetTable(QStringLiteral("SELECT sum(nums), sum(price) FROM qor_desk"));
    EXPECT_EQ(whole.FieldAsInteger(0), 4);
    EXPECT_DOUBLE_EQ(whole.FieldAsDouble(1), 2.5);
}

// A statement of many rows, row after row: values by kind, amounts through the price rounding,
// NULLs as none; a row the reader cannot take fails the whole statement and leaves the connection
// as it was.
TEST_F(DatabaseTest, RowsOfALongStatementArriveOneByOne)
{
    TProgramConnection db;
    for (int i = 1; i <= 300; ++i)
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, price, nums) VALUES (?, ?, ?)"),
                   {QStringLiteral("桌%1").arg(i), i == 2 ? TDbParam() : TDbParam(i + 0.99), qint64(i)});
    QStringList seen;
    qint64 sum = 0;
    ForEachRow(db, QStringLiteral("SELECT nums, title, price FROM qor_desk WHERE nums <= ? ORDER BY nums"), {qint64(3)}, [&](const TRowValues &r) {
        seen << QStringLiteral("%1 %2 %3 %4").arg(r.integer(0)).arg(r.text(1)).arg(r.isNull(2) ? QStringLiteral("-") : r.amount(2).toString()).arg(r.amount(2).cents());
    });
    EXPECT_EQ(seen, (QStringList{"1 桌1 1.99 199", "2 桌2 - 0", "3 桌3 3.99 399"}));
    ForEachRow(db, QStringLiteral("SELECT nums FROM qor_desk"), {}, [&](const TRowValues &r) { sum += r.integer(0); });
    EXPECT_EQ(sum, 300 * 301 / 2);

    int rows = 0;
    QString raised;
    try {
        ForEachRow(db, QStringLiteral("SELECT nums FROM qor_desk ORDER BY nums"), {}, [&](const TRowValues &) {
            if (++rows == 10)
                throw std::logic_error("cannot take it");
        });
    } catch (const std::logic_error &e) {
        raised = QString::fromUtf8(e.what()); // the reader's own failure, as it raised it
    }
    EXPECT_EQ(raised, QStringLiteral("cannot take it"));
    EXPECT_EQ(rows, 10);
    EXPECT_FALSE(db.TransactionOpen());
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT count(*) FROM qor_desk")).FieldAsInteger(0), 300);
    EXPECT_THROW(ForEachRow(db, QStringLiteral("SELECT nope FROM qor_desk"), {}, [](const TRowValues &) {}), EDatabaseError);
}

TEST_F(DatabaseTest, UnitsOfWorkCommitOrLeaveNothing)
{
    {
        TProgramConnection db;
        db.BeginTransaction();
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (nums) VALUES (1)"));
        db.Commit();
        EXPECT_FALSE(db.InTransaction());
        db.BeginTransaction();
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (nums) VALUES (2)"));
        db.Rollback();
        db.BeginTransaction();
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (nums) VALUES (3)"));
        EXPECT_THROW(db.BeginTransaction(), EDatabaseError); // one is open already
    } // closing the connection rolls 3 back
    TProgramConnection db;
    {
        TUnitOfWork outer(db);
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (nums) VALUES (6)"));
        {
            TUnitOfWork inner(db);
            db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (nums) VALUES (7)"));
        } // a savepoint: only its own part goes
        {
            TUnitOfWork inner(db);
            db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (nums) VALUES (8)"));
            inner.commit();
        }
        {
            // A statement that fails inside a unit: the unit around it goes on once its part is
            // taken back (the server ends a transaction at an error unless a savepoint catches it).
            TUnitOfWork inner(db);
            EXPECT_THROW(db.ExecSQL(QStringLiteral("INSERT INTO no_such_table VALUES (1)")), EDatabaseError);
        }
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (nums) VALUES (9)"));
        outer.commit();
    }
    {
        TUnitOfWork outer(db);
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (nums) VALUES (10)"));
    } // not committed
    EXPECT_EQ(values(db), QStringLiteral("1,6,8,9"));
    EXPECT_FALSE(db.InTransaction());
    TProgramConnection other;
    EXPECT_EQ(values(other), QStringLiteral("1,6,8,9"));
}

// Another till's unit holds the write turn: a write waits for it and goes in after; past the
// wait it is refused as busy, with nothing written.
TEST_F(DatabaseTest, TheWriteTurnIsWaitedForThenRefusedAsBusy)
{
    TProgramConnection db;
    db.UseDurableJournal();
    std::atomic<bool> holding{false};
    std::thread holder([&holding] {
        TProgramConnection other;
        TUnitOfWork unit(other);
        other.ExecSQL(QStringLiteral("INSERT INTO qor_desk (nums) VALUES (1)"));
        holding = true; // the turn is taken: the other waits from now on
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        unit.commit();
    });
    while (!holding)
        std::this_thread::yield();
    {
        TUnitOfWork unit(db); // waits for the other's turn, and then reads what it committed
        EXPECT_EQ(db.GetTable(QStringLiteral("SELECT count(*) FROM qor_desk WHERE nums = 1")).FieldAsInteger(0), 1);
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (nums) VALUES (2)"));
        unit.commit();
    }
    holder.join();
    EXPECT_EQ(values(db), QStringLiteral("1,2"));

    db.SetBusyTimeout(100);
    TProgramConnection other;
    other.BeginTransaction();
    try {
        TUnitOfWork unit(db);
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (nums) VALUES (3)"));
        unit.commit();
        FAIL() << "wrote during another till's turn";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.failure(), TDbFailure::Busy) << e.detail().toStdString();
        EXPECT_EQ(e.message(), QStringLiteral("数据库正忙，请稍后再试"));
    }
    other.Rollback();
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(values(db), QStringLiteral("1,2"));
}

TEST_F(DatabaseTest, TablesAreFoundWhateverTheCase)
{
    TProgramConnection db;
    EXPECT_TRUE(db.TableExists(QStringLiteral("QOR_Desk")));
    EXPECT_FALSE(db.TableExists(QStringLiteral("x' or '1'='1")));
    EXPECT_FALSE(db.TableExists(QStringLiteral("qor_nothing")));
}

// A server's schema is made once for each version: the next start only reads the version, and a
// database of an earlier version gets what it lacks.
// A database of every earlier schema version, with rows in it, is brought to the current version:
// the same tables, columns (kind and default), indexes and file machinery as a new database, and
// every row kept (on the file the history's count and title index include the orders it had).
class SchemaUpgradeTest : public TProgramFolderTest {
protected:
    std::unique_ptr<TDatabase> newDatabase(const QString &name)
    {
        if (onTestServer())
            return std::make_unique<TServerDatabase>(TServerConnection{newServerDatabase()});
        return std::make_unique<TFileDatabase>(path(name + QStringLiteral(".db")));
    }
    // Every table with its columns and every index with its columns, as the engine describes them.
    static QStringList shape(TDatabase &db)
    {
        QStringList out;
        if (db.IsServer()) {
            TQueryResult c = db.GetTable(QStringLiteral("SELECT table_name || '.' || column_name || ' ' || data_type || ' ' || coalesce(column_default, '') "
                                                        "FROM information_schema.columns WHERE table_schema = current_schema() ORDER BY table_name, ordinal_position"));
            for (; !c.Eof(); c.Next())
                out << c.FieldAsString(0);
            TQueryResult i = db.GetTable(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = current_schema() ORDER BY indexname"));
            for (; !i.Eof(); i.Next())
                out << i.FieldAsString(0);
            return out;
        }
        TQueryResult o = db.GetTable(QStringLiteral("SELECT type || ' ' || name || ': ' || ifnull(sql, '') FROM sqlite_master ORDER BY type, name"));
        for (; !o.Eof(); o.Next())
            out << o.FieldAsString(0);
        return out;
    }
};

TEST_F(SchemaUpgradeTest, EveryEarlierVersionBecomesTheCurrentSchemaWithItsRows)
{
    std::unique_ptr<TDatabase> fresh = newDatabase(QStringLiteral("fresh"));
    ASSERT_TRUE(AutoCreateTable(*fresh, nullptr));
    const QStringList expected = shape(*fresh);
    ASSERT_GT(expected.size(), 40);
    for (int version = 0; version < CurrentSchemaVersion(); ++version) {
        SCOPED_TRACE(version);
        std::unique_ptr<TDatabase> db = newDatabase(QStringLiteral("v%1").arg(version));
        ASSERT_TRUE(MakeSchemaUpTo(*db, version));
        EXPECT_EQ(SchemaVersion(*db), version);
        if (version >= 1) {
            db->ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, bh, price, stat) VALUES ('一号桌', '01', 12.5, 1)"));
            db->ExecSQL(QStringLiteral("INSERT INTO qor_orders (title, ordid, price, deleted, addtime) VALUES ('2026-12-30 12:00:00结算订单', 'N1', 88.8, 0, 1767067200)"));
            db->ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (title, rootid, oneprice, quantity, price) VALUES ('宫保鸡丁', 1, 29.6, 3, 88.8)"));
        }
        QString error;
        ASSERT_TRUE(AutoCreateTable(*db, &error)) << error.toStdString();
        EXPECT_EQ(SchemaVersion(*db), CurrentSchemaVersion());
        EXPECT_EQ(shape(*db), expected);
        if (version >= 1) {
            EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT title, bh, price, stat FROM qor_desk")), QStringLiteral("一号桌:01:12.5:1"));
            EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT ordid, price, zkrate, reversed, cashierid FROM qor_orders")), QStringLiteral("N1:88.8:100:0:0"));
            EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT title, quantity, isfee, staffid FROM qor_orders_detail")), QStringLiteral("宫保鸡丁:3:0:0"));
            if (!db->IsServer()) { // the file's history machinery counts and finds the order it had
                EXPECT_EQ(db->GetTable(QStringLiteral("SELECT n FROM qor_orders_total")).FieldAsInteger(0), 1);
                EXPECT_EQ(db->GetTable(QStringLiteral("SELECT n FROM qor_orders_cashier_total WHERE cashierid = 0")).FieldAsInteger(0), 1);
                EXPECT_EQ(db->GetTable(QStringLiteral("SELECT count(*) FROM qor_orders_fts WHERE qor_orders_fts MATCH '\"结算订\"'")).FieldAsInteger(0), 1);
            }
        }
        EXPECT_TRUE(AutoCreateTable(*db, nullptr)); // and a second start changes nothing
        EXPECT_EQ(shape(*db), expected);
    }
}

TEST_F(DatabaseTest, TheServerSchemaIsMadeOncePerVersion)
{
    if (!onTestServer())
        GTEST_SKIP() << "the file checks its schema at every start";
    TProgramConnection db;
    EXPECT_EQ(SchemaVersion(db), CurrentSchemaVersion());
    db.ExecSQL(QStringLiteral("DROP INDEX order_cashierid"));
    ASSERT_TRUE(AutoCreateTable(db, nullptr));
    const QString index = QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'order_cashierid'");
    EXPECT_EQ(joinRows(db, index), QStringLiteral("0")); // nothing run at the current version
    db.ExecSQL(QStringLiteral("UPDATE qor_schema_version SET version = 3"));
    ASSERT_TRUE(AutoCreateTable(db, nullptr));
    EXPECT_EQ(joinRows(db, index), QStringLiteral("1"));
    EXPECT_EQ(SchemaVersion(db), CurrentSchemaVersion());
}

} // namespace
