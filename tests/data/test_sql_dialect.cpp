// The schema on PostgreSQL: the same tables, columns (in order), defaults and indexes as the
// embedded file gets, on an empty database of a private cluster; and the dialect's few rules.
#include "data/schema.h"
#include "data/change_watch.h"
#include "data/migrate.h"
#include "common/paths.h"
#include "pgcluster.h"
#include "data/sql_dialect.h"
#include "data/postgres_client.h"
#include "data/database.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

namespace {

struct TPlaceholderCase {
    const char *sql, *postgres;
};

class PlaceholderTest : public ::testing::TestWithParam<TPlaceholderCase> {};

TEST_P(PlaceholderTest, AreNumberedOutsideTexts)
{
    EXPECT_EQ(TSqlDialect(TSqlDialect::TEngine::PostgreSQL).placeholders(QString::fromUtf8(GetParam().sql)), QString::fromUtf8(GetParam().postgres));
    EXPECT_EQ(TSqlDialect(TSqlDialect::TEngine::SQLite).placeholders(QString::fromUtf8(GetParam().sql)), QString::fromUtf8(GetParam().sql));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaceholderTest,
                         ::testing::Values(TPlaceholderCase{"SELECT 1", "SELECT 1"},
                                           TPlaceholderCase{"UPDATE t SET a = ?, b = ? WHERE id = ?", "UPDATE t SET a = $1, b = $2 WHERE id = $3"},
                                           TPlaceholderCase{"SELECT '?' || ? FROM t WHERE x = 'it''s ?'", "SELECT '?' || $1 FROM t WHERE x = 'it''s ?'"}));

// The program's statements as the server reads them: names quoted its way and in lower case, LIKE
// without regard to the case of Latin letters (as on the file), quoted texts untouched.
class StatementTest : public ::testing::TestWithParam<TPlaceholderCase> {};

TEST_P(StatementTest, ReadsAsTheServerReadsIt)
{
    EXPECT_EQ(TSqlDialect(TSqlDialect::TEngine::PostgreSQL).statement(QString::fromUtf8(GetParam().sql)), QString::fromUtf8(GetParam().postgres));
    EXPECT_EQ(TSqlDialect(TSqlDialect::TEngine::SQLite).statement(QString::fromUtf8(GetParam().sql)), QString::fromUtf8(GetParam().sql));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatementTest,
    ::testing::Values(TPlaceholderCase{"SELECT `A1`.`Title` FROM `qor_cart` AS `A1` WHERE [id] = ?", "SELECT \"a1\".\"title\" FROM \"qor_cart\" AS \"a1\" WHERE \"id\" = $1"},
                      TPlaceholderCase{"SELECT 1 FROM t WHERE title like ? AND x NOT LIKE 'a LIKE b' AND likes = 1", "SELECT 1 FROM t WHERE title ILIKE $1 AND x NOT ILIKE 'a LIKE b' AND likes = 1"},
                      TPlaceholderCase{"SELECT '`x` [y] ?', \"Q?\" FROM t WHERE a = ? AND b LIKE ? ESCAPE '\\'", "SELECT '`x` [y] ?', \"Q?\" FROM t WHERE a = $1 AND b ILIKE $2 ESCAPE '\\'"}));

struct TServerCase {
    const char *name, *setting;
    bool usable;
    const char *error;
};

class DatabaseServerTest : public ::testing::TestWithParam<TServerCase> {};

// [Database] server=: the embedded file, a server, or refused — a password in config.ini never.
TEST_P(DatabaseServerTest, IsReadOrRefused)
{
    const TServerCase &c = GetParam();
    const TDatabaseServer s = ParseDatabaseServer(QString::fromUtf8(c.setting));
    EXPECT_EQ(!s.connection.isEmpty(), c.usable);
    if (*c.error)
        EXPECT_TRUE(s.error.startsWith(QString::fromUtf8(c.error))) << s.error.toStdString();
    else
        EXPECT_TRUE(s.error.isEmpty()) << s.error.toStdString();
    if (!c.usable) {
        EXPECT_TRUE(s.connection.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DatabaseServerTest,
    ::testing::Values(TServerCase{"Embedded", "", false, ""}, TServerCase{"Server", "postgresql://pos@192.168.1.10:5432/qorpos", true, ""},
                      TServerCase{"PasswordInTheUrl", "postgresql://pos:secret@db/qorpos", false, "密码不能写在config.ini中"},
                      TServerCase{"PasswordAsParameter", "postgresql://pos@db/qorpos?password=secret", false, "密码不能写在config.ini中"},
                      TServerCase{"NotAUrl", "host=db user=pos", false, "数据库服务器的写法应为"}),
    [](const ::testing::TestParamInfo<TServerCase> &i) { return std::string(i.param.name); });

class PgSchemaTest : public TProgramFolderTest {
protected:
    static void SetUpTestSuite() { cluster = std::make_unique<TPgCluster>(); }
    static void TearDownTestSuite() { cluster.reset(); }
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        ASSERT_TRUE(cluster->running()) << cluster->error().toStdString();
    }
    static std::unique_ptr<TPgCluster> cluster;
};
std::unique_ptr<TPgCluster> PgSchemaTest::cluster;

// A default as the two engines show it, for comparing: 0.00 and 0 are one number, '' the empty text.
QString normalDefault(QString d)
{
    d = d.trimmed();
    d.remove(QRegularExpression(QStringLiteral("::[a-z ]+$")));
    if (d.startsWith(QLatin1Char('(')) && d.endsWith(QLatin1Char(')')))
        d = d.mid(1, d.size() - 2);
    bool ok = false;
    const double n = d.toDouble(&ok);
    return ok ? QString::number(n) : d;
}

TEST_F(PgSchemaTest, AnEmptyServerDatabaseGetsTheProgramsTablesColumnsDefaultsAndIndexes)
{
    TPostgresClient pg(cluster->createDatabase(QStringLiteral("schema_test")));
    for (int run = 0; run < 2; ++run) // created, then left as it is
        for (const QString &sql : PostgresSchemaStatements())
            pg.ExecSQL(sql);

    ASSERT_TRUE(AutoCreateTable(programDb(), nullptr));
    TDatabase &lite = programDb();
    // The program's tables; the history's count and title index are SQLite's own machinery.
    TQueryResult tables = lite.GetTable(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'qor_%' "
                                                       "AND name NOT LIKE 'qor_orders_fts%' AND name NOT IN ('qor_orders_total', 'qor_orders_cashier_total') ORDER BY name"));
    QStringList liteTables;
    for (; !tables.Eof(); tables.Next())
        liteTables << tables.FieldAsString(0);
    QStringList pgTables;
    for (const auto &row : pg.Query(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' ORDER BY table_name")))
        pgTables << *row[0];
    EXPECT_EQ(pgTables, liteTables);
    EXPECT_EQ(liteTables.size(), 19);

    for (const QString &table : liteTables) {
        SCOPED_TRACE(table.toStdString());
        QStringList liteColumns, pgColumns;
        TQueryResult cols = lite.GetTable(QStringLiteral("SELECT name, ifnull(dflt_value, '') FROM pragma_table_info(?) ORDER BY cid"), {table});
        for (; !cols.Eof(); cols.Next())
            liteColumns << cols.FieldAsString(0) + QLatin1Char('=') + normalDefault(cols.FieldAsString(1));
        for (const auto &row : pg.Query(QStringLiteral("SELECT column_name, column_default, is_identity FROM information_schema.columns "
                                                       "WHERE table_name = ? ORDER BY ordinal_position"),
                                        {table})) {
            // The row id is the server's identity column; SQLite's has no default either.
            const QString dflt = row[2].value_or(QString()) == QStringLiteral("YES") ? QString() : row[1].value_or(QString());
            pgColumns << *row[0] + QLatin1Char('=') + normalDefault(dflt);
        }
        EXPECT_EQ(pgColumns, liteColumns);

        QStringList liteIndexes, pgIndexes;
        TQueryResult idx = lite.GetTable(QStringLiteral("SELECT il.name, group_concat(ii.name, ',') FROM pragma_index_list(?) il, pragma_index_info(il.name) ii "
                                                        "WHERE il.origin = 'c' GROUP BY il.name ORDER BY il.name"),
                                         {table});
        for (; !idx.Eof(); idx.Next())
            liteIndexes << idx.FieldAsString(0) + QLatin1Char('(') + idx.FieldAsString(1) + QLatin1Char(')');
        for (const auto &row : pg.Query(QStringLiteral("SELECT i.relname, string_agg(a.attname, ',' ORDER BY k.n) FROM pg_index x "
                                                       "JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class t ON t.oid = x.indrelid "
                                                       "CROSS JOIN LATERAL unnest(x.indkey) WITH ORDINALITY AS k(attnum, n) "
                                                       "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum "
                                                       "WHERE t.relname = ? AND NOT x.indisprimary GROUP BY i.relname ORDER BY i.relname"),
                                        {table}))
            pgIndexes << *row[0] + QLatin1Char('(') + *row[1] + QLatin1Char(')');
        EXPECT_EQ(pgIndexes, liteIndexes);
    }

    // Rows go in and come back as the program writes them: Chinese text, amounts, the settle time.
    pg.ExecSQL(QStringLiteral("INSERT INTO qor_orders (title, ordid, price, addtime, bh) VALUES (?, ?, ?, ?, ?)"),
               {QStringLiteral("2026-12-18 12:00:00结算订单"), QStringLiteral("20261218120000123"), QStringLiteral("88.5"),
                QStringLiteral("2026-12-18 12:00:00"), QStringLiteral("桌位01")});
    EXPECT_EQ(pg.Value(QStringLiteral("SELECT bh || '|' || price || '|' || addtime || '|' || deleted || '|' || zkrate FROM qor_orders")),
              QStringLiteral("桌位01|88.5|2026-12-18 12:00:00|0|100"));
    EXPECT_EQ(pg.Value(QStringLiteral("SELECT id FROM qor_orders")), QStringLiteral("1"));
}

// Two tills on one server: what one writes and announces, the other hears at once; its own
// announcements are not news to it.
TEST_F(PgSchemaTest, AnotherTillsWritesAreHeardAtOnce)
{
    const QString db = cluster->createDatabase(QStringLiteral("notify_test"));
    TPostgresClient a(db), b(db);
    TServerWatcher watcher(a);
    QSignalSpy heard(&watcher, &TServerWatcher::changedElsewhere);
    a.Notify(TServerWatcher::kChannel, QStringLiteral("desk:1"));
    EXPECT_FALSE(heard.wait(300));
    b.ExecSQL(QStringLiteral("BEGIN"));
    b.Notify(TServerWatcher::kChannel, QStringLiteral("desk:5"));
    EXPECT_FALSE(heard.wait(300)); // not before the other till commits
    b.ExecSQL(QStringLiteral("COMMIT"));
    ASSERT_TRUE(heard.wait(1000));
    EXPECT_EQ(heard.first().first().toStringList(), QStringList{QStringLiteral("desk:5")});
}

// A report's rows come one at a time; a failing row or statement leaves the connection usable.
TEST_F(PgSchemaTest, ManyRowsAreHandedOverOneByOne)
{
    TPostgresClient pg(cluster->createDatabase(QStringLiteral("stream_test")));
    qint64 sum = 0;
    int rows = 0;
    pg.Stream(QStringLiteral("SELECT n, n * 0.5 FROM generate_series(1, ?) AS n"), {qint64(10000)}, [&](const TQueryResult &row) {
        ++rows;
        EXPECT_EQ(row.RowCount(), 1);
        sum += row.FieldAsInteger(0);
        EXPECT_DOUBLE_EQ(row.FieldAsDouble(1), row.FieldAsInteger(0) * 0.5);
    });
    EXPECT_EQ(rows, 10000);
    EXPECT_EQ(sum, 50005000);
    int seen = 0;
    EXPECT_THROW(pg.Stream(QStringLiteral("SELECT n FROM generate_series(1, 100) AS n"), {},
                           [&](const TQueryResult &) {
                               if (++seen == 3)
                                   throw EDatabaseError(QStringLiteral("a row the report cannot take"));
                           }),
                 EDatabaseError);
    EXPECT_EQ(seen, 3);
    EXPECT_THROW(pg.Stream(QStringLiteral("SELECT no_such_column FROM generate_series(1, 2)"), {}, [](const TQueryResult &) {}), EDatabaseError);
    EXPECT_EQ(pg.Value(QStringLiteral("SELECT 40 + 2")), QStringLiteral("42"));
}

// 迁移到服务器数据库: every row with its id, Chinese text and amounts as they were, the ids going on
// after the largest, checked by counts and sums; a server database with tables already is refused,
// and a row the server cannot take leaves it empty.
TEST_F(PgSchemaTest, AFileMovesToAnEmptyServerDatabaseWhole)
{
    TDatabase &lite = programDb();
    ASSERT_TRUE(AutoCreateTable(lite, nullptr));
    lite.ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, price) VALUES (3, '大厅''01', '01', 1, 12.34), (9, '包间', '09', 0, 0)"));
    lite.ExecSQL(QStringLiteral("INSERT INTO qor_caipin (id, title, price, cid) VALUES (5, '鱼香肉丝', 27.8, 1)"));
    // A name with a backslash, a line break and a tab, and a NULL: the copy's escapes.
    lite.ExecSQL(QStringLiteral("INSERT INTO qor_caipin (id, title, titleen, price) VALUES (6, '鱼' || char(92) || 'N香' || char(10) || char(9) || '丝', NULL, 1)"));
    lite.ExecSQL(QStringLiteral("INSERT INTO qor_orders (id, title, ordid, price, allprice, shishou, zhaoling, addtime, paytype, deleted) VALUES "
                                "(41, '2026-12-18 12:00:00结算订单', '20261218120000001', 55.6, 55.6, 100, 44.4, '2026-12-18 12:00:00', 7, 0)"));
    for (int i = 0; i < 30; ++i)
        lite.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (title, caipinid, oneprice, quantity, price, stat, rootid, issettle) VALUES ('鱼香肉丝', 5, 27.8, 2, 55.6, 3, 41, 1)"));
    lite.ExecSQL(QStringLiteral("INSERT INTO qor_member (id, mobile, truename, zekou, balance) VALUES (2, '13800000000', '张三', 900, 399.33)"));

    TPostgresClient pg(cluster->createDatabase(QStringLiteral("migrate_test")));
    QStringList told;
    const QList<TMigratedTable> moved = migrate::ToServer(lite, pg, [&](const QString &table, qint64 rows) { told << table + QLatin1Char(':') + QString::number(rows); });
    qint64 lines = 0;
    for (const TMigratedTable &t : moved)
        if (t.table == QStringLiteral("qor_orders_detail"))
            lines = t.rows;
    EXPECT_EQ(lines, 30);
    EXPECT_TRUE(told.contains(QStringLiteral("qor_desk:2")));
    EXPECT_EQ(pg.Value(QStringLiteral("SELECT string_agg(id || ':' || title || ':' || price, ',' ORDER BY id) FROM qor_desk")), QStringLiteral("3:大厅'01:12.34,9:包间:0"));
    EXPECT_EQ(pg.Value(QStringLiteral("SELECT addtime || '|' || zhaoling || '|' || ordid FROM qor_orders")), QStringLiteral("2026-12-18 12:00:00|44.4|20261218120000001"));
    EXPECT_EQ(pg.Value(QStringLiteral("SELECT sum(round(price::numeric * 100)) FROM qor_orders_detail WHERE rootid = 41")), QStringLiteral("166800"));
    EXPECT_EQ(pg.Value(QStringLiteral("SELECT balance FROM qor_member WHERE id = 2")), QStringLiteral("399.33"));
    EXPECT_EQ(pg.Value(QStringLiteral("SELECT title FROM qor_caipin WHERE id = 6")), QStringLiteral("鱼\\N香\n\t丝"));
    EXPECT_EQ(pg.Value(QStringLiteral("SELECT count(*) FROM qor_caipin WHERE id = 6 AND titleen IS NULL")), QStringLiteral("1"));
    // A table added on the server goes on after the ids the file had.
    pg.ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, bh) VALUES ('新桌', '10')"));
    EXPECT_EQ(pg.Value(QStringLiteral("SELECT id FROM qor_desk WHERE bh = '10'")), QStringLiteral("10"));

    // Not into a database that has the program's tables already.
    try {
        migrate::ToServer(lite, pg);
        FAIL() << "migrated twice";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("服务器数据库不是空的：其中已有本程序的数据表"));
    }

    // A value the server cannot take: nothing is left behind.
    lite.ExecSQL(QStringLiteral("UPDATE qor_orders SET shishou = 'abc' WHERE id = 41"));
    TPostgresClient second(cluster->createDatabase(QStringLiteral("migrate_refused")));
    EXPECT_THROW(migrate::ToServer(lite, second), EDatabaseError);
    EXPECT_EQ(second.Value(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'")), QStringLiteral("0"));
}

} // namespace
