#include "data/schema.h"
#include "common/paths.h"
#include "data/database.h"
#include "testsupport.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

class SchemaTest : public TProgramFolderTest {
protected:
    // Every object of the file as "type name: sql", in creation order.
    QStringList objects()
    {
        TFileDatabase db(sqlitename);
        TQueryResult t = db.GetTable(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY rowid"));
        QStringList out;
        for (; !t.Eof(); t.Next())
            out << t.FieldAsString(0) + QLatin1Char(' ') + t.FieldAsString(1) + QStringLiteral(": ") + t.FieldAsString(2);
        return out;
    }
};

// SQLite keeps each statement as written, less "IF NOT EXISTS" and a final ";".
QString stored(QString sql)
{
    // For example, "CREATE TABLE IF NOT EXISTS a (b);" becomes "CREATE TABLE a (b)".
    sql.replace(QStringLiteral("IF NOT EXISTS "), QString());
    if (sql.endsWith(QLatin1Char(';')))
        sql.chop(1);
    return sql;
}

TEST_F(SchemaTest, NewFileGetsEveryTableAndIndexAsWritten)
{
    ASSERT_TRUE(AutoCreateTable(sqlitename));
    QStringList objs = objects();
    // The order history's total and full-text index come after the first version's objects.
    QStringList history;
    for (const QString &o : objs)
        if (o.section(QLatin1Char(' '), 1, 1).startsWith(QStringLiteral("qor_orders_total")) ||
            o.section(QLatin1Char(' '), 1, 1).startsWith(QStringLiteral("qor_orders_fts")) ||
            o.section(QLatin1Char(' '), 1, 1).startsWith(QStringLiteral("qor_orders_cashier")))
            history << o.section(QLatin1Char(':'), 0, 0);
    objs.erase(std::remove_if(objs.begin(), objs.end(), [&](const QString &o) { return history.contains(o.section(QLatin1Char(':'), 0, 0)); }), objs.end());
    history.sort();
    EXPECT_EQ(history, (QStringList{"table qor_orders_cashier_total", "table qor_orders_fts", "table qor_orders_fts_config", "table qor_orders_fts_data",
                                    "table qor_orders_fts_docsize", "table qor_orders_fts_idx", "table qor_orders_total", "trigger qor_orders_cashier_del",
                                    "trigger qor_orders_cashier_ins", "trigger qor_orders_cashier_upd", "trigger qor_orders_fts_shown_del",
                                    "trigger qor_orders_fts_shown_ins", "trigger qor_orders_fts_shown_upd", "trigger qor_orders_total_del", "trigger qor_orders_total_ins", "trigger qor_orders_total_upd"}));
    // The shifts, the members' balance changes and the report's indexes come with the business
    // report, staff and members.
    QStringList report;
    for (const QString &o : objs)
        if (o.startsWith(QStringLiteral("table qor_shift:")) || o.startsWith(QStringLiteral("index shift_")) ||
            o.startsWith(QStringLiteral("index orders_detail_report:")) || o.startsWith(QStringLiteral("index order_report:")) ||
            o.startsWith(QStringLiteral("table qor_member_log:")) || o.startsWith(QStringLiteral("index member_log_")) ||
            o.startsWith(QStringLiteral("index order_cashierid:")) || o.startsWith(QStringLiteral("table qor_ticket_log:")) ||
            o.startsWith(QStringLiteral("table qor_note:")) || o.startsWith(QStringLiteral("table qor_line_note:")) ||
            o.startsWith(QStringLiteral("index line_note_lineid:")) || o.startsWith(QStringLiteral("table qor_station:")) ||
            o.startsWith(QStringLiteral("table qor_web_")) || o.startsWith(QStringLiteral("index web_order")))
            report << o;
    objs.erase(std::remove_if(objs.begin(), objs.end(), [&](const QString &o) { return report.contains(o); }), objs.end());
    // and the tickets sent (最近小票), the notes and the lines' notes, the kitchen stations, the guests' orders
    ASSERT_EQ(report.size(), 21);
    EXPECT_TRUE(report.contains(QStringLiteral("index member_log_addtime: CREATE INDEX member_log_addtime ON [qor_member_log]([addtime])")));
    EXPECT_TRUE(report.contains(QStringLiteral("index orders_detail_report: CREATE INDEX orders_detail_report ON [qor_orders_detail]([rootid],[caipinid],[stat],[oneprice],[quantity],[isfee])")));
    EXPECT_TRUE(report.filter(QStringLiteral("table qor_shift:")).first().contains(QStringLiteral("[paydetail] TEXT DEFAULT ''")));
    QStringList statements = SchemaStatements();
    // The columns of later versions follow the first version's, as ALTER TABLE appends them.
    for (QString &sql : statements)
        for (const QStringList &c : AddedColumns())
            if (sql.startsWith(QStringLiteral("CREATE TABLE ") + c[0] + QLatin1Char(' ')))
                sql = stored(sql).chopped(1) + QStringLiteral(", [%1] %2)").arg(c[1], c[2]);
    ASSERT_EQ(objs.size(), statements.size());
    for (qsizetype i = 0; i < objs.size(); ++i)
        EXPECT_TRUE(objs[i].endsWith(QStringLiteral(": ") + stored(statements[i]))) << objs[i].toStdString();
    EXPECT_TRUE(objs.filter(QStringLiteral("table qor_orders:")).first().endsWith(QStringLiteral("[memberid] INTEGER DEFAULT 0)")));

    QStringList tables;
    for (const QString &o : objs)
        if (o.startsWith(QStringLiteral("table ")))
            tables << o.section(QLatin1Char(' '), 1, 1).chopped(1);
    EXPECT_EQ(tables, (QStringList{"qor_admin", "qor_member", "qor_orders_detail", "qor_desk", "qor_desk_class", "qor_orders",
                                   "qor_caipin", "qor_caipin_sku", "qor_caipin_class", "qor_cart"}));
    EXPECT_EQ(objs.size(), 10 + 33);
    EXPECT_TRUE(objs.contains(QStringLiteral("index desk_stat: CREATE INDEX desk_stat ON [qor_desk]([stat])")));
    EXPECT_TRUE(objs.contains(QStringLiteral("index cart_deskid: CREATE INDEX cart_deskid ON qor_cart([deskid])")));
    EXPECT_TRUE(objs.contains(
        QStringLiteral("table qor_caipin_class: CREATE TABLE qor_caipin_class ([id] INTEGER PRIMARY KEY,[title] VARCHAR(255),[sort] INTEGER DEFAULT 0, [stationid] INTEGER DEFAULT 0)")));
}

TEST_F(SchemaTest, SecondRunChangesNothing)
{
    ASSERT_TRUE(AutoCreateTable(sqlitename));
    const QStringList before = objects();
    EXPECT_TRUE(AutoCreateTable(sqlitename));
    EXPECT_EQ(objects(), before);
}

// A file of this version that lost a table or an index (dropped by hand, a tool) is made whole at
// the next start, though the usual start at this version makes nothing.
TEST_F(SchemaTest, AFileOfThisVersionMissingATableOrIndexIsMadeWhole)
{
    ASSERT_TRUE(AutoCreateTable(sqlitename));
    const QStringList whole = objects();
    for (const char *drop : {"DROP INDEX desk_stat", "DROP INDEX cart_deskid", "DROP TABLE qor_caipin_class"}) {
        {
            TFileDatabase db(sqlitename);
            db.ExecSQL(QString::fromUtf8(drop));
        }
        EXPECT_TRUE(AutoCreateTable(sqlitename)) << drop;
        QStringList now = objects(), before = whole;
        now.sort();
        before.sort();
        EXPECT_EQ(now, before) << drop;
    }
}

TEST_F(SchemaTest, OldTableWithoutColumnRollsBackTheWholeStep)
{
    const QString old = QStringLiteral("CREATE TABLE qor_desk ([id] INTEGER PRIMARY KEY,[title] VARCHAR(255),[stat] INTEGER DEFAULT 0)");
    {
        TFileDatabase db(sqlitename);
        db.ExecSQL(old);
    }
    EXPECT_FALSE(AutoCreateTable(sqlitename)); // fails at desk_bh: there is no bh
    EXPECT_EQ(objects(), QStringList{QStringLiteral("table qor_desk: ") + old});
}

TEST_F(SchemaTest, TableNamedInOtherCaseCountsAsPresent)
{
    const QString upper = stored(SchemaStatements().filter(QStringLiteral("CREATE TABLE qor_desk ")).first())
                              .replace(QStringLiteral("qor_desk"), QStringLiteral("QOR_Desk"));
    {
        TFileDatabase db(sqlitename);
        db.ExecSQL(upper);
    }
    EXPECT_TRUE(AutoCreateTable(sqlitename));
    const QStringList objs = objects();
    // The table as it was made, with the columns of later versions appended.
    EXPECT_TRUE(objs.first().startsWith(QStringLiteral("table QOR_Desk: ") + upper.chopped(1))) << objs.first().toStdString();
    EXPECT_EQ(objs.filter(QRegularExpression(QStringLiteral("^table qor_desk:"), QRegularExpression::CaseInsensitiveOption)).size(), 1);
}

// A file made by the earlier program (its schema, its rows, user_version 0) is brought to the
// current version in place and keeps every row; a second start changes nothing more.
TEST_F(SchemaTest, EarlierFileUpgradesInPlaceAndKeepsItsData)
{
    {
        TFileDatabase db(sqlitename);
        for (const QString &sql : SchemaStatements())
            db.ExecSQL(sql);
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, bh, price) VALUES ('桌位01', '01', 12.5)"));
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (id, price, allprice, bh) VALUES (3, 20, 20, '01')"));
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (rootid, title, issettle) VALUES (3, 'a', 1)"));
        ASSERT_EQ(SchemaVersion(db), 0);
    }
    ASSERT_TRUE(AutoCreateTable(sqlitename));
    TFileDatabase db(sqlitename);
    EXPECT_EQ(SchemaVersion(db), CurrentSchemaVersion());
    EXPECT_GE(CurrentSchemaVersion(), 2);
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT title || '|' || price FROM qor_desk")).FieldAsString(0), QStringLiteral("桌位01|12.5"));
    // An order settled before discounts and reversals existed: no discount, not reversed.
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT price || '|' || zkrate || '|' || zkprice || '|' || jmprice || '|' || moling || '|' || reversed "
                                         "|| '|' || reversetime || '|' || reversereason FROM qor_orders"))
                  .FieldAsString(0),
              QStringLiteral("20.0|100|0.0|0.0|0.0|0|0|"));
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT title || '|' || isfee FROM qor_orders_detail")).FieldAsString(0), QStringLiteral("a|0"));

    AddColumnIfMissing(db, QStringLiteral("qor_desk"), QStringLiteral("note"), QStringLiteral("VARCHAR(250) DEFAULT ''"));
    AddColumnIfMissing(db, QStringLiteral("QOR_DESK"), QStringLiteral("NOTE"), QStringLiteral("VARCHAR(250) DEFAULT ''")); // present: nothing
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT note FROM qor_desk")).FieldAsString(0), QString());

    // A file of a later program is left at its version.
    db.ExecSQL(QStringLiteral("PRAGMA user_version = 99"));
    ASSERT_TRUE(AutoCreateTable(sqlitename));
    EXPECT_EQ(SchemaVersion(db), 99);
}

// A file of version 4 (members, shifts, no record of who set a member's discount, no cash top-ups
// in a shift) gets the version-5 columns and index at start and keeps its rows: its members'
// discounts count as no owner's, its shifts as without top-ups.
TEST_F(SchemaTest, AVersionFourFileGetsTheMembersAndShiftsColumns)
{
    {
        TFileDatabase db(sqlitename);
        ASSERT_TRUE(AutoCreateTable(db, nullptr));
        // The file as version 4 left it.
        for (const QStringList &c : AddedColumns())
            if (c[1] == QStringLiteral("discount_set_by_owner") || c[1].startsWith(QStringLiteral("topup_")) || c[1] == QStringLiteral("refund_cash"))
                db.ExecSQL(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(c[0], c[1]));
        db.ExecSQL(QStringLiteral("DROP INDEX member_log_addtime"));
        db.ExecSQL(QStringLiteral("PRAGMA user_version = 4"));
        db.ExecSQL(QStringLiteral("INSERT INTO qor_member (id, mobile, truename, zekou, balance) VALUES (1, '13800001111', '张三', 800, 88.5)"));
        db.ExecSQL(QStringLiteral("INSERT INTO qor_member_log (memberid, addtime, amount, balance, reason, paytype) VALUES (1, 1700000000, 88.5, 88.5, '充值（现金）', 7)"));
        db.ExecSQL(QStringLiteral("INSERT INTO qor_shift (truename, starttime, endtime, yingyou, stat) VALUES ('李四', '2026-12-01 10:00:00', '2026-12-01 20:00:00', 300, 1)"));
    }
    ASSERT_TRUE(AutoCreateTable(sqlitename));
    TFileDatabase db(sqlitename);
    EXPECT_EQ(SchemaVersion(db), CurrentSchemaVersion());
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT truename || '|' || zekou || '|' || balance || '|' || discount_set_by_owner FROM qor_member")).FieldAsString(0),
              QStringLiteral("张三|800|88.5|0"));
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT truename || '|' || yingyou || '|' || topup_cash || '|' || refund_cash || '|' || topup_detail FROM qor_shift"))
                  .FieldAsString(0),
              QStringLiteral("李四|300.0|0.0|0.0|"));
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'member_log_addtime'")).FieldAsInteger(0), 1);
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT count(*) FROM qor_member_log")).FieldAsInteger(0), 1);
}

// A file of version 10 indexed every order's title, deleted ones too: at start the index is made to
// hold the orders shown, and follows them from then on.
TEST_F(SchemaTest, AVersionTenFilesTitleIndexKeepsOnlyTheOrdersShown)
{
    {
        TFileDatabase db(sqlitename);
        ASSERT_TRUE(AutoCreateTable(db, nullptr));
        for (const char *drop : {"qor_orders_fts_shown_ins", "qor_orders_fts_shown_del", "qor_orders_fts_shown_upd"})
            db.ExecSQL(QStringLiteral("DROP TRIGGER %1").arg(QString::fromUtf8(drop)));
        db.ExecSQL(QStringLiteral("CREATE TRIGGER qor_orders_fts_ins AFTER INSERT ON qor_orders "
                                  "BEGIN INSERT INTO qor_orders_fts (rowid, title) VALUES (NEW.id, NEW.title); END"));
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (id, title, deleted) VALUES (1, '结算订单一', 0), (2, '结算订单二', 1), (3, '结算订单三', 0)"));
        db.ExecSQL(QStringLiteral("PRAGMA user_version = 10"));
    }
    ASSERT_TRUE(AutoCreateTable(sqlitename));
    TFileDatabase db(sqlitename);
    EXPECT_EQ(SchemaVersion(db), CurrentSchemaVersion());
    auto matches = [&] {
        return joinRows(db, QStringLiteral("SELECT rowid FROM qor_orders_fts WHERE qor_orders_fts MATCH '\"结算订\"' ORDER BY rowid"));
    };
    EXPECT_EQ(matches(), QStringLiteral("1,3"));
    db.ExecSQL(QStringLiteral("UPDATE qor_orders SET deleted = 1 WHERE id = 3"));
    db.ExecSQL(QStringLiteral("UPDATE qor_orders SET deleted = 0 WHERE id = 2"));
    db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (id, title, deleted) VALUES (4, '结算订单四', 1)"));
    EXPECT_EQ(matches(), QStringLiteral("1,2"));
    EXPECT_EQ(joinRows(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'qor_orders_fts_ins'")), QStringLiteral("0"));
    EXPECT_EQ(db.GetTable(QStringLiteral("INSERT INTO qor_orders_fts (qor_orders_fts) VALUES ('integrity-check')")).RowCount(), 0);
}

// A file of version 9 (the kitchen's stations, no guests' orders) gets the tables of the guests'
// orders and the tables' code generation and call columns, and keeps its tables and their bills.
TEST_F(SchemaTest, AVersionNineFileGetsTheGuestsOrders)
{
    {
        TFileDatabase db(sqlitename);
        ASSERT_TRUE(AutoCreateTable(db, nullptr));
        db.ExecSQL(QStringLiteral("ALTER TABLE qor_desk DROP COLUMN scangen"));
        db.ExecSQL(QStringLiteral("ALTER TABLE qor_desk DROP COLUMN calltime"));
        for (const char *table : {"qor_web_order", "qor_web_order_line", "qor_web_key"})
            db.ExecSQL(QStringLiteral("DROP TABLE %1").arg(QString::fromUtf8(table)));
        db.ExecSQL(QStringLiteral("PRAGMA user_version = 9"));
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, price) VALUES (3, '3号桌', '03', 1, 58)"));
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, title, oneprice, quantity, price, stat, batch) VALUES (3, '鱼', 58, 1, 58, 0, 1)"));
    }
    ASSERT_TRUE(AutoCreateTable(sqlitename));
    TFileDatabase db(sqlitename);
    EXPECT_EQ(SchemaVersion(db), CurrentSchemaVersion());
    EXPECT_EQ(joinRows(db, QStringLiteral("SELECT title, stat, price, scangen, calltime FROM qor_desk")), QStringLiteral("3号桌:1:58:0:0"));
    EXPECT_EQ(joinRows(db, QStringLiteral("SELECT title, batch FROM qor_orders_detail")), QStringLiteral("鱼:1"));
    for (const char *table : {"qor_web_order", "qor_web_order_line", "qor_web_key"})
        EXPECT_TRUE(db.TableExists(QString::fromUtf8(table))) << table;
}

// The order history's total and title index follow every insert, delete and change, and are built
// for the orders a file already had.
TEST_F(SchemaTest, TheOrderHistoryTotalAndIndexFollowEveryChange)
{
    {
        TFileDatabase db(sqlitename);
        for (const QString &sql : SchemaStatements())
            db.ExecSQL(sql);
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (id, title, deleted) VALUES (1, '2024-05-01 13:05:09结算订单', 0), (2, '2024-06-01 12:00:00结算订单', 1)"));
    }
    ASSERT_TRUE(AutoCreateTable(sqlitename));
    TFileDatabase db(sqlitename);
    auto total = [&] { return db.GetTable(QStringLiteral("SELECT n FROM qor_orders_total")).FieldAsInteger(0); };
    auto found = [&](const char *pattern) {
        return db.GetTable(QStringLiteral("SELECT ifnull(group_concat(rowid), '') FROM (SELECT rowid FROM qor_orders_fts WHERE title LIKE ? ORDER BY rowid)"),
                           {QString::fromUtf8(pattern)})
            .FieldAsString(0);
    };
    EXPECT_EQ(total(), 1);
    EXPECT_EQ(found("%结算订%"), QStringLiteral("1")); // the index holds the orders shown, not the deleted one
    EXPECT_EQ(found("%05-01%"), QStringLiteral("1"));

    db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (id, title, deleted) VALUES (3, '2024-05-02 12:00:00结算订单', 0)"));
    db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (id, title) VALUES (4, 'x')")); // deleted by default 0
    EXPECT_EQ(total(), 3);
    db.ExecSQL(QStringLiteral("UPDATE qor_orders SET deleted = 1 WHERE id = 3"));
    db.ExecSQL(QStringLiteral("UPDATE qor_orders SET deleted = 0 WHERE id = 2"));
    db.ExecSQL(QStringLiteral("UPDATE qor_orders SET deleted = 0 WHERE id = 2")); // no change, no count
    EXPECT_EQ(total(), 3);
    db.ExecSQL(QStringLiteral("DELETE FROM qor_orders WHERE id IN (1, 3)"));
    EXPECT_EQ(total(), 2);
    db.ExecSQL(QStringLiteral("UPDATE qor_orders SET title = '2025-01-01 08:00:00结算订单' WHERE id = 4"));
    EXPECT_EQ(found("%结算订%"), QStringLiteral("2,4"));
    EXPECT_EQ(found("%05-0%"), QString());
    EXPECT_EQ(total(), db.GetTable(QStringLiteral("SELECT count(*) FROM qor_orders WHERE deleted = 0")).FieldAsInteger(0));
    EXPECT_EQ(db.GetTable(QStringLiteral("INSERT INTO qor_orders_fts (qor_orders_fts) VALUES ('integrity-check')")).RowCount(), 0);
}

// Each cashier's number of orders shown is kept as the whole list's is: built for a file's orders,
// then following inserts, deletes, a deleted flag and a changed cashier.
TEST_F(SchemaTest, EachCashiersTotalFollowsEveryChange)
{
    {
        TFileDatabase db(sqlitename);
        ASSERT_TRUE(AutoCreateTable(db, nullptr));
        db.ExecSQL(QStringLiteral("DROP TABLE qor_orders_cashier_total"));
        for (const char *t : {"qor_orders_cashier_ins", "qor_orders_cashier_del", "qor_orders_cashier_upd"})
            db.ExecSQL(QStringLiteral("DROP TRIGGER %1").arg(QString::fromUtf8(t)));
        db.ExecSQL(QStringLiteral("PRAGMA user_version = 5")); // a file of the version before
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (id, title, deleted, cashierid) VALUES (1, 'a', 0, 7), (2, 'b', 0, 7), (3, 'c', 1, 7), (4, 'd', 0, 0), (5, 'e', 0, NULL)"));
    }
    ASSERT_TRUE(AutoCreateTable(sqlitename));
    TFileDatabase db(sqlitename);
    auto totals = [&] { return db.GetTable(QStringLiteral("SELECT group_concat(cashierid || ':' || n) FROM (SELECT * FROM qor_orders_cashier_total WHERE n > 0 ORDER BY cashierid)")).FieldAsString(0); };
    auto counted = [&] {
        return db.GetTable(QStringLiteral("SELECT group_concat(c || ':' || n) FROM (SELECT coalesce(cashierid, 0) AS c, count(*) AS n FROM qor_orders WHERE deleted = 0 "
                                          "GROUP BY c ORDER BY c)"))
            .FieldAsString(0);
    };
    EXPECT_EQ(totals(), QStringLiteral("0:2,7:2"));
    for (const char *change : {"INSERT INTO qor_orders (id, title, deleted, cashierid) VALUES (6, 'f', 0, 9)", "UPDATE qor_orders SET deleted = 1 WHERE id = 1",
                               "UPDATE qor_orders SET deleted = 0 WHERE id = 3", "UPDATE qor_orders SET cashierid = 9 WHERE id = 2",
                               "UPDATE qor_orders SET cashierid = 9 WHERE id = 2", "DELETE FROM qor_orders WHERE id IN (4, 6)",
                               "UPDATE qor_orders SET cashierid = 7, deleted = 1 WHERE id = 5"}) {
        db.ExecSQL(QString::fromUtf8(change));
        EXPECT_EQ(totals(), counted()) << change;
    }
    EXPECT_EQ(totals(), QStringLiteral("7:1,9:1"));
}

TEST_F(SchemaTest, FileThatCannotOpenGivesFalse)
{
    // SQLite creates a missing file but not a missing folder. The failure comes back as false, not
    // as an exception.
    EXPECT_FALSE(AutoCreateTable(path(QStringLiteral("missing/qorpos.db"))));
}

} // namespace
