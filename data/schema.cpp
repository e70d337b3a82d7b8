#include "data/schema.h"

#include "data/query_builder.h"
#include "common/time_and_numbers.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "data/sql_dialect.h"
#include "data/program_database.h"
#include "data/database.h"

#include <QSet>
#include <sqlite3.h>

#include <QDebug>

#include <memory>
#include <optional>
#include <vector>

namespace {
struct TIndexDef {
    const char *name;
    const char *column;
};

struct TTableDef {
    const char *name;
    const char *create;
    std::vector<TIndexDef> indexes;
};

// Creation order, and the indexes of each table in their order.
const std::vector<TTableDef> &tableDefs()
{
    static const std::vector<TTableDef> defs = {
        {"qor_admin",
         "CREATE TABLE qor_admin ([id] INTEGER PRIMARY KEY,[username] VARCHAR(100),[rndstr] VARCHAR(20),[encmd5] VARCHAR(40),"
         "[truename] VARCHAR(100),[tid] INTEGER DEFAULT 1,[isjob] INTEGER DEFAULT 0,[addtime] integer);",
         {{"qor_admin_username", "username"}}},
        {"qor_member",
         "CREATE TABLE qor_member ([id] INTEGER PRIMARY KEY,[mobile] VARCHAR(20),[truename] VARCHAR(100),[stat] INTEGER DEFAULT 0,"
         "[zekou] INTEGER DEFAULT 1000,[balance] REAL DEFAULT 0,[addtime] integer,[uptime] INTEGER DEFAULT 0);",
         {{"qor_member_mobile", "mobile"}, {"qor_member_truename", "truename"}, {"qor_member_stat", "stat"}}},
        {"qor_orders_detail",
         "CREATE TABLE qor_orders_detail ([id] INTEGER PRIMARY KEY,[title] VARCHAR(255),[deskid] INTEGER DEFAULT 0,"
         "[oneprice] REAL DEFAULT 0,[quantity] REAL DEFAULT 1,[skuid] INTEGER DEFAULT 0,[caipinid] INTEGER DEFAULT 0,"
         "[price] REAL DEFAULT 0.00,[stat] INTEGER DEFAULT 0,[iscal] INTEGER DEFAULT 0,[sku] VARCHAR(250),[yj] VARCHAR(50),"
         "[fwy] VARCHAR(50),[ydtruename] VARCHAR(100),[addtime] integer,[rootid] INTEGER DEFAULT 0,"
         "[issettle] tinyint(1) DEFAULT 0,[paytime] DATETIME);",
         {{"orders_detail_stat", "stat"},
          {"orders_detail_deskid", "deskid"},
          {"orders_detail_addtime", "addtime"},
          {"orders_detail_skuid", "skuid"},
          {"orders_detail_caipinid", "caipinid"},
          {"orders_detail_issettle", "issettle"},
          {"orders_detail_rootid", "rootid"}}},
        {"qor_desk",
         "CREATE TABLE qor_desk ([id] INTEGER PRIMARY KEY,[title] VARCHAR(255),[bh] VARCHAR(50),[nums] INTEGER DEFAULT 0,"
         "[price] REAL DEFAULT 0.00,[cid] INTEGER DEFAULT 0,[sort] INTEGER DEFAULT 0,[fwy] VARCHAR(50),[gldesk] VARCHAR(250),"
         "[yj] REAL DEFAULT 0.00,[ydtruename] VARCHAR(250),[ydtel] VARCHAR(100),[istest] INTEGER DEFAULT 0,"
         "[stat] INTEGER DEFAULT 0,[deleted] tinyint(1) DEFAULT 0,[addtime] integer);",
         {{"desk_stat", "stat"}, {"desk_bh", "bh"}, {"desk_cid", "cid"}, {"desk_sort", "sort"}, {"desk_deleted", "deleted"}}},
        {"qor_desk_class",
         "CREATE TABLE qor_desk_class ([id] INTEGER PRIMARY KEY,[title] VARCHAR(255),[sort] INTEGER DEFAULT 0);",
         {{"desk_class_sort", "sort"}}},
        {"qor_orders",
         "CREATE TABLE qor_orders ([id] INTEGER PRIMARY KEY,[title] VARCHAR(255),[ordid] CHAR(50),[deskid] INTEGER DEFAULT 0,"
         "[allprice] REAL DEFAULT 0.00,[price] REAL DEFAULT 0.00,[shishou] REAL DEFAULT 0.00,[zhaoling] REAL DEFAULT 0.00,"
         "[stat] INTEGER,[paytype] INTEGER DEFAULT 0,[nums] INTEGER DEFAULT 0,[fwy] CHAR(50),[ydtruename] CHAR(50),"
         "[ydtel] CHAR(50),[yj] VARCHAR(20),[bh] VARCHAR(50),[deleted] tinyint(1) DEFAULT 0,[addtime] integer);",
         {{"order_stat", "stat"},
          {"order_deskid", "deskid"},
          {"order_addtime", "addtime"},
          {"order_ordid", "ordid"},
          {"order_deleted", "deleted"}}},
        {"qor_caipin",
         "CREATE TABLE qor_caipin ([id] INTEGER PRIMARY KEY,[title] VARCHAR(255),[titleen] VARCHAR(255),[price] REAL DEFAULT 0.00,"
         "[stock] INTEGER DEFAULT 0,[sort] INTEGER DEFAULT 0,[cid] INTEGER DEFAULT 0,[addtime] integer,[istest] INTEGER DEFAULT 0,"
         "[stat] INTEGER DEFAULT 0,[iszk] INTEGER DEFAULT 1,[deleted] tinyint(1) DEFAULT 0,[issku] tinyint(1) DEFAULT 0,"
         "[skuidstr] VARCHAR(250));",
         {{"caipin_stat", "stat"},
          {"caipin_cid", "cid"},
          {"caipin_sort", "sort"},
          {"caipin_iszk", "iszk"},
          {"caipin_titleen", "titleen"},
          {"caipin_deleted", "deleted"}}},
        {"qor_caipin_sku",
         "CREATE TABLE qor_caipin_sku ([id] INTEGER PRIMARY KEY,[title] VARCHAR(255),[price] REAL DEFAULT 0.00,"
         "[rootid] INTEGER DEFAULT 0,[deleted] tinyint(1) DEFAULT 0);",
         {{"caipin_sku_rootid", "rootid"}, {"caipin_sku_deleted", "deleted"}}},
        {"qor_caipin_class",
         "CREATE TABLE qor_caipin_class ([id] INTEGER PRIMARY KEY,[title] VARCHAR(255),[sort] INTEGER DEFAULT 0);",
         {}},
    };
    return defs;
}

const char *const kCartCreate = "CREATE TABLE qor_cart ([id] INTEGER PRIMARY KEY,[caipinid] INTEGER DEFAULT 0,"
                                "[skuid] INTEGER DEFAULT 0,[deskid] INTEGER DEFAULT 0,[addtime] integer,"
                                "[quantity] REAL DEFAULT 1);";
// The cart's indexes have always been written out in full, without brackets on the table.
const char *const kCartIndexes[] = {
    "CREATE INDEX IF NOT EXISTS cart_caipinid ON qor_cart([caipinid])",
    "CREATE INDEX IF NOT EXISTS cart_skuid ON qor_cart([skuid])",
    "CREATE INDEX IF NOT EXISTS cart_deskid ON qor_cart([deskid])",
};

QString indexSQL(const QString &indexName, const QString &tableName, const QString &column)
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON [%2](%3);").arg(indexName, tableName, column);
}
} // namespace

void CreateTableIfNotExists(TDatabase &db, const QString &tableName, const QString &createSQL)
{
    if (!db.TableExists(tableName))
        db.ExecSQL(createSQL);
}

void CreateIndexIfNotExists(TDatabase &db, const QString &indexName, const QString &tableName, const QString &column)
{
    db.ExecSQL(indexSQL(indexName, tableName, column));
}

QStringList SchemaStatements()
{
    QStringList out;
    for (const TTableDef &t : tableDefs()) {
        out << QString::fromUtf8(t.create);
        for (const TIndexDef &i : t.indexes)
            out << indexSQL(QString::fromUtf8(i.name), QString::fromUtf8(t.name),
                            QLatin1Char('[') + QString::fromUtf8(i.column) + QLatin1Char(']'));
    }
    out << QString::fromUtf8(kCartCreate);
    for (const char *sql : kCartIndexes)
        out << QString::fromUtf8(sql);
    return out;
}

namespace {
// The columns later versions add to the tables above, by version.
struct TAddedColumn {
    int version;
    const char *table, *column, *declaration;
};
const TAddedColumn kAddedColumns[] = {
    // 2: discounts and reversals of settled orders, and the table fee line of a bill.
    {2, "qor_orders", "zkrate", "INTEGER DEFAULT 100"},     // percentage paid of the discountable part
    {2, "qor_orders", "zkprice", "REAL DEFAULT 0.00"},      // taken off by it
    {2, "qor_orders", "jmprice", "REAL DEFAULT 0.00"},      // amount off
    {2, "qor_orders", "moling", "REAL DEFAULT 0.00"},       // small change dropped
    {2, "qor_orders", "reversed", "INTEGER DEFAULT 0"},     // 反结账: reopened after settling
    {2, "qor_orders", "reversetime", "INTEGER DEFAULT 0"},
    {2, "qor_orders", "reversereason", "VARCHAR(250) DEFAULT ''"},
    {2, "qor_orders_detail", "isfee", "INTEGER DEFAULT 0"}, // the table fee of a settled bill
    // 4: who did it, members, and sign-in lockout.
    {4, "qor_orders", "cashierid", "INTEGER DEFAULT 0"},      // the account that settled the bill
    {4, "qor_orders", "cashier", "VARCHAR(100) DEFAULT ''"},  // and its name then
    {4, "qor_orders", "memberid", "INTEGER DEFAULT 0"},       // the member the bill was settled for
    {4, "qor_orders_detail", "staffid", "INTEGER DEFAULT 0"}, // the account that confirmed the line
    {4, "qor_orders_detail", "staffname", "VARCHAR(100) DEFAULT ''"},
    {4, "qor_admin", "failcount", "INTEGER DEFAULT 0"}, // failed sign-ins in a row
    {4, "qor_admin", "lockuntil", "INTEGER DEFAULT 0"}, // Unix seconds the account is locked until
    // 5: a member's own discount below the cashier's limit counts only when an owner set it.
    {5, "qor_member", "discount_set_by_owner", "INTEGER DEFAULT 0"},
    // 5: the cash a shift's drawer took in from top-ups and paid out for reversed bills, and the
    // shift's top-ups by payment method (JSON, as paydetail).
    {5, "qor_shift", "topup_cash", "REAL DEFAULT 0.00"},
    {5, "qor_shift", "refund_cash", "REAL DEFAULT 0.00"},
    {5, "qor_shift", "topup_detail", "TEXT DEFAULT ''"},
    // 8: how a dish in the cart is to be made, which tells its line apart from the same dish's others.
    {8, "qor_cart", "notekey", "VARCHAR(1000) DEFAULT ''"},
    // 9: the kitchen station a dish category's tickets go to (0: the kitchen printer of the settings).
    {9, "qor_caipin_class", "stationid", "INTEGER DEFAULT 0"},
    // 9: which of the table's confirmations brought the line (its kitchen tickets are numbered so).
    {9, "qor_orders_detail", "batch", "INTEGER DEFAULT 0"},
    // 10: the table's scan-to-order codes: their generation (a new one each time the table is freed,
    // so an older code orders nothing), and when the guests last called a waiter (0: not calling).
    {10, "qor_desk", "scangen", "INTEGER DEFAULT 0"},
    {10, "qor_desk", "calltime", "INTEGER DEFAULT 0"},
};

// 3: the order history pages and searches without reading every order. The number of orders
// shown (deleted = 0) is kept by triggers in one row; the titles are in a trigram full-text index
// (any three or more characters, Chinese too, are found through it), kept in step by triggers.
const char *const kOrderHistoryIndex[] = {
    "CREATE TABLE IF NOT EXISTS qor_orders_total ([id] INTEGER PRIMARY KEY CHECK (id = 1), [n] INTEGER NOT NULL DEFAULT 0)",
    "INSERT OR IGNORE INTO qor_orders_total (id, n) SELECT 1, count(*) FROM qor_orders WHERE deleted = 0",
    "CREATE TRIGGER IF NOT EXISTS qor_orders_total_ins AFTER INSERT ON qor_orders WHEN NEW.deleted = 0 "
    "BEGIN UPDATE qor_orders_total SET n = n + 1 WHERE id = 1; END",
    "CREATE TRIGGER IF NOT EXISTS qor_orders_total_del AFTER DELETE ON qor_orders WHEN OLD.deleted = 0 "
    "BEGIN UPDATE qor_orders_total SET n = n - 1 WHERE id = 1; END",
    "CREATE TRIGGER IF NOT EXISTS qor_orders_total_upd AFTER UPDATE OF deleted ON qor_orders "
    "BEGIN UPDATE qor_orders_total SET n = n + ifnull(NEW.deleted = 0, 0) - ifnull(OLD.deleted = 0, 0) WHERE id = 1; END",
    "CREATE VIRTUAL TABLE IF NOT EXISTS qor_orders_fts USING fts5(title, content='qor_orders', content_rowid='id', tokenize='trigram')",
    "INSERT INTO qor_orders_fts (qor_orders_fts) VALUES ('rebuild')",
    "CREATE TRIGGER IF NOT EXISTS qor_orders_fts_ins AFTER INSERT ON qor_orders "
    "BEGIN INSERT INTO qor_orders_fts (rowid, title) VALUES (NEW.id, NEW.title); END",
    "CREATE TRIGGER IF NOT EXISTS qor_orders_fts_del AFTER DELETE ON qor_orders "
    "BEGIN INSERT INTO qor_orders_fts (qor_orders_fts, rowid, title) VALUES ('delete', OLD.id, OLD.title); END",
    "CREATE TRIGGER IF NOT EXISTS qor_orders_fts_upd AFTER UPDATE OF title ON qor_orders "
    "BEGIN INSERT INTO qor_orders_fts (qor_orders_fts, rowid, title) VALUES ('delete', OLD.id, OLD.title); "
    "INSERT INTO qor_orders_fts (rowid, title) VALUES (NEW.id, NEW.title); END",
};

// 4: the business report and the shift handover, staff and members. Shifts and the members'
// balance changes are the program's own tables; the report reads the orders of a period through
// their settle time and their lines through the order.
const char *const kReportTables[] = {
    "CREATE TABLE IF NOT EXISTS qor_shift ([id] INTEGER PRIMARY KEY,[truename] VARCHAR(100),[starttime] VARCHAR(20),"
    "[endtime] VARCHAR(20) DEFAULT '',[beiyongjin] REAL DEFAULT 0.00,[orders] INTEGER DEFAULT 0,[price] REAL DEFAULT 0.00,"
    "[xianjin] REAL DEFAULT 0.00,[zhaoling] REAL DEFAULT 0.00,[yingyou] REAL DEFAULT 0.00,[shidian] REAL DEFAULT 0.00,"
    "[chae] REAL DEFAULT 0.00,[paydetail] TEXT DEFAULT '',[stat] INTEGER DEFAULT 0,[addtime] integer)",
    "CREATE INDEX IF NOT EXISTS shift_stat ON [qor_shift]([stat])",
    "CREATE INDEX IF NOT EXISTS shift_starttime ON [qor_shift]([starttime])",
    // The orders of a period and their lines, read from these indexes alone.
    "CREATE INDEX IF NOT EXISTS order_report ON [qor_orders]([addtime],[deleted],[reversed],[paytype],[nums],[allprice],[price],[zkprice],"
    "[jmprice],[moling],[shishou],[zhaoling],[cashierid])",
    // Every change of a member's balance: a top-up (+) or a bill paid from it (−), with the balance
    // after it, why, and who did it.
    "CREATE TABLE IF NOT EXISTS qor_member_log ([id] INTEGER PRIMARY KEY,[memberid] INTEGER DEFAULT 0,[addtime] integer,"
    "[amount] REAL DEFAULT 0.00,[balance] REAL DEFAULT 0.00,[reason] VARCHAR(250) DEFAULT '',[paytype] INTEGER DEFAULT 0,"
    "[orderid] INTEGER DEFAULT 0,[staffid] INTEGER DEFAULT 0,[staffname] VARCHAR(100) DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS member_log_memberid ON [qor_member_log]([memberid])",
    "CREATE INDEX IF NOT EXISTS member_log_orderid ON [qor_member_log]([orderid])",
    "CREATE INDEX IF NOT EXISTS order_cashierid ON [qor_orders]([cashierid])",
    "CREATE INDEX IF NOT EXISTS orders_detail_report ON [qor_orders_detail]([rootid],[caipinid],[stat],[oneprice],[quantity],[isfee])",
    // 5: the balance changes of a period (top-ups in the report and the shift).
    "CREATE INDEX IF NOT EXISTS member_log_addtime ON [qor_member_log]([addtime])",
};

// 6: one cashier's orders in the history are counted as the whole list is: a total for each
// account that settled orders (0: before accounts), kept by triggers; built for the orders a file
// already has.
const char *const kCashierTotals[] = {
    "CREATE TABLE IF NOT EXISTS qor_orders_cashier_total ([cashierid] INTEGER PRIMARY KEY, [n] INTEGER NOT NULL DEFAULT 0)",
    "INSERT OR REPLACE INTO qor_orders_cashier_total (cashierid, n) SELECT coalesce(cashierid, 0), count(*) FROM qor_orders WHERE deleted = 0 "
    "GROUP BY coalesce(cashierid, 0)",
    "CREATE TRIGGER IF NOT EXISTS qor_orders_cashier_ins AFTER INSERT ON qor_orders WHEN NEW.deleted = 0 "
    "BEGIN INSERT INTO qor_orders_cashier_total (cashierid, n) VALUES (coalesce(NEW.cashierid, 0), 1) "
    "ON CONFLICT (cashierid) DO UPDATE SET n = n + 1; END",
    "CREATE TRIGGER IF NOT EXISTS qor_orders_cashier_del AFTER DELETE ON qor_orders WHEN OLD.deleted = 0 "
    "BEGIN UPDATE qor_orders_cashier_total SET n = n - 1 WHERE cashierid = coalesce(OLD.cashierid, 0); END",
    "CREATE TRIGGER IF NOT EXISTS qor_orders_cashier_upd AFTER UPDATE OF deleted, cashierid ON qor_orders "
    "BEGIN UPDATE qor_orders_cashier_total SET n = n - 1 WHERE OLD.deleted = 0 AND cashierid = coalesce(OLD.cashierid, 0); "
    "INSERT INTO qor_orders_cashier_total (cashierid, n) SELECT coalesce(NEW.cashierid, 0), 1 WHERE NEW.deleted = 0 "
    "ON CONFLICT (cashierid) DO UPDATE SET n = n + 1; END",
};

// Version 1 is the schema the tables above create; later features add their steps here.
// 7: every ticket the program sends, with what became of it (最近小票): a failed one is printed
// again from there. Only the newest are kept.
const char *const kTicketLog[] = {
    "CREATE TABLE IF NOT EXISTS qor_ticket_log ([id] INTEGER PRIMARY KEY,[addtime] VARCHAR(20),[kind] VARCHAR(20) DEFAULT '',"
    "[deskid] INTEGER DEFAULT 0,[bh] VARCHAR(50) DEFAULT '',[orderid] INTEGER DEFAULT 0,[printer] VARCHAR(250) DEFAULT '',"
    "[state] INTEGER DEFAULT 0,[problem] VARCHAR(500) DEFAULT '',[layout] TEXT,[profile] VARCHAR(2) DEFAULT '0')",
};

// 8: the notes and modifiers (做法/口味) the waiters pick, and those of each confirmed line (the
// line's own copy: a note changed or deleted later leaves the bills as they were).
const char *const kLineNotes[] = {
    "CREATE TABLE IF NOT EXISTS qor_note ([id] INTEGER PRIMARY KEY,[title] VARCHAR(100),[price] REAL DEFAULT 0.00,"
    "[cid] INTEGER DEFAULT 0,[sort] INTEGER DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS qor_line_note ([id] INTEGER PRIMARY KEY,[lineid] INTEGER DEFAULT 0,[title] VARCHAR(100),"
    "[price] REAL DEFAULT 0.00)",
    "CREATE INDEX IF NOT EXISTS line_note_lineid ON qor_line_note([lineid])",
};

// 9: the kitchen stations (出品档口), each with its printer, its paper and a printer to fall back on.
const char *const kStations[] = {
    "CREATE TABLE IF NOT EXISTS qor_station ([id] INTEGER PRIMARY KEY,[title] VARCHAR(50),[printer] VARCHAR(250) DEFAULT '',"
    "[paper] INTEGER DEFAULT 80,[backup] VARCHAR(250) DEFAULT '',[sort] INTEGER DEFAULT 0)",
};

// 10: the guests' own orders from their phones (扫码点餐), pending until a waiter accepts or
// refuses them, with their lines as the guests chose them; and the shop's keys of the web server
// (the table codes' signing key; the kitchen key, only as its hash).
const char *const kWebOrders[] = {
    "CREATE TABLE IF NOT EXISTS qor_web_order ([id] INTEGER PRIMARY KEY,[deskid] INTEGER DEFAULT 0,[addtime] INTEGER DEFAULT 0,"
    "[stat] INTEGER DEFAULT 0,[scangen] INTEGER DEFAULT 0,[handletime] INTEGER DEFAULT 0,[staffname] VARCHAR(100) DEFAULT '',"
    "[reason] VARCHAR(250) DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS web_order_deskid ON qor_web_order([deskid],[stat])",
    "CREATE INDEX IF NOT EXISTS web_order_stat ON qor_web_order([stat])",
    "CREATE TABLE IF NOT EXISTS qor_web_order_line ([id] INTEGER PRIMARY KEY,[orderid] INTEGER DEFAULT 0,[caipinid] INTEGER DEFAULT 0,"
    "[skuid] INTEGER DEFAULT 0,[quantity] INTEGER DEFAULT 1,[price] REAL DEFAULT 0.00,[notekey] VARCHAR(1000) DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS web_order_line_orderid ON qor_web_order_line([orderid])",
    "CREATE TABLE IF NOT EXISTS qor_web_key ([id] INTEGER PRIMARY KEY,[name] VARCHAR(50),[value] VARCHAR(200) DEFAULT '')",
};

// 11: the title index holds the orders the history shows (deleted = 0) and no others, so a search
// counts its matches in the index alone; the earlier triggers indexed every order.
const char *const kShownOrdersIndex[] = {
    "DROP TRIGGER IF EXISTS qor_orders_fts_ins",
    "DROP TRIGGER IF EXISTS qor_orders_fts_del",
    "DROP TRIGGER IF EXISTS qor_orders_fts_upd",
    "CREATE TRIGGER IF NOT EXISTS qor_orders_fts_shown_ins AFTER INSERT ON qor_orders WHEN NEW.deleted = 0 "
    "BEGIN INSERT INTO qor_orders_fts (rowid, title) VALUES (NEW.id, NEW.title); END",
    "CREATE TRIGGER IF NOT EXISTS qor_orders_fts_shown_del AFTER DELETE ON qor_orders WHEN OLD.deleted = 0 "
    "BEGIN INSERT INTO qor_orders_fts (qor_orders_fts, rowid, title) VALUES ('delete', OLD.id, OLD.title); END",
    // A title changed, an order deleted (or shown again): out of the index as it was, in as it is
    // (one trigger, so the two happen in this order).
    "CREATE TRIGGER IF NOT EXISTS qor_orders_fts_shown_upd AFTER UPDATE OF title, deleted ON qor_orders "
    "BEGIN INSERT INTO qor_orders_fts (qor_orders_fts, rowid, title) SELECT 'delete', OLD.id, OLD.title WHERE OLD.deleted = 0; "
    "INSERT INTO qor_orders_fts (rowid, title) SELECT NEW.id, NEW.title WHERE NEW.deleted = 0; END",
    "INSERT INTO qor_orders_fts (qor_orders_fts) VALUES ('delete-all')",
    "INSERT INTO qor_orders_fts (rowid, title) SELECT id, title FROM qor_orders WHERE deleted = 0",
};

// One change of a schema step. Both engines make the tables, indexes and columns (the server in
// its own words, through the dialect); the file's own machinery (the history's full-text index,
// the counting triggers and the totals they start from) is the file's alone: the server counts and
// searches its own way.
enum class TChangeKind { Table, Index, Column, FileOnly };
struct TSchemaChange {
    TChangeKind kind;
    QString sql; // Table, Index, FileOnly: the statement as the file reads it
    QString table, column, declaration; // Column
};

// One numbered step: what a database at version - 1 needs to be at version. Steps only add.
struct TSchemaStep {
    int version;
    QList<TSchemaChange> changes;
};

void addStatements(QList<TSchemaChange> &changes, std::initializer_list<const char *> statements, TChangeKind kind)
{
    for (const char *sql : statements)
        changes.append({kind, QString::fromUtf8(sql), {}, {}, {}});
}

// Tables and indexes as they are written (CREATE TABLE … / CREATE INDEX …).
template <size_t N>
void addObjects(QList<TSchemaChange> &changes, const char *const (&statements)[N], int skipLast = 0)
{
    for (size_t i = 0; i + skipLast < N; ++i) {
        const QString sql = QString::fromUtf8(statements[i]);
        changes.append({sql.startsWith(QStringLiteral("CREATE INDEX")) ? TChangeKind::Index : TChangeKind::Table, sql, {}, {}, {}});
    }
}

void addColumnsOf(QList<TSchemaChange> &changes, int version)
{
    for (const TAddedColumn &c : kAddedColumns)
        if (c.version == version)
            changes.append({TChangeKind::Column, {}, QString::fromUtf8(c.table), QString::fromUtf8(c.column), QString::fromUtf8(c.declaration)});
}

template <size_t N>
void addFileOnly(QList<TSchemaChange> &changes, const char *const (&statements)[N])
{
    for (const char *sql : statements)
        changes.append({TChangeKind::FileOnly, QString::fromUtf8(sql), {}, {}, {}});
}

// The program's schema, step by step, for both engines.
const std::vector<TSchemaStep> &schemaSteps()
{
    static const std::vector<TSchemaStep> steps = [] {
        std::vector<TSchemaStep> out;
        TSchemaStep first{1, {}}; // the tables of the first version, each with its indexes
        for (const TTableDef &t : tableDefs()) {
            first.changes.append({TChangeKind::Table, QString::fromUtf8(t.create), QString::fromUtf8(t.name), {}, {}});
            for (const TIndexDef &i : t.indexes)
                first.changes.append({TChangeKind::Index,
                                      indexSQL(QString::fromUtf8(i.name), QString::fromUtf8(t.name), QLatin1Char('[') + QString::fromUtf8(i.column) + QLatin1Char(']')),
                                      {}, {}, {}});
        }
        first.changes.append({TChangeKind::Table, QString::fromUtf8(kCartCreate), QStringLiteral("qor_cart"), {}, {}});
        addObjects(first.changes, kCartIndexes);
        out.push_back(first);

        TSchemaStep discounts{2, {}};
        addColumnsOf(discounts.changes, 2);
        out.push_back(discounts);

        TSchemaStep history{3, {}};
        addFileOnly(history.changes, kOrderHistoryIndex);
        out.push_back(history);

        TSchemaStep report{4, {}};
        addColumnsOf(report.changes, 4);
        addObjects(report.changes, kReportTables, 1); // the last index came with version 5
        out.push_back(report);

        TSchemaStep topUps{5, {}};
        addColumnsOf(topUps.changes, 5);
        addStatements(topUps.changes, {std::end(kReportTables)[-1]}, TChangeKind::Index);
        out.push_back(topUps);

        TSchemaStep cashiers{6, {}};
        addFileOnly(cashiers.changes, kCashierTotals);
        out.push_back(cashiers);

        TSchemaStep tickets{7, {}};
        addObjects(tickets.changes, kTicketLog);
        out.push_back(tickets);

        TSchemaStep notes{8, {}};
        addObjects(notes.changes, kLineNotes);
        addColumnsOf(notes.changes, 8);
        out.push_back(notes);

        TSchemaStep stations{9, {}};
        addObjects(stations.changes, kStations);
        addColumnsOf(stations.changes, 9);
        out.push_back(stations);

        TSchemaStep webOrders{10, {}};
        addObjects(webOrders.changes, kWebOrders);
        addColumnsOf(webOrders.changes, 10);
        out.push_back(webOrders);

        TSchemaStep shownOrders{11, {}};
        addFileOnly(shownOrders.changes, kShownOrdersIndex);
        out.push_back(shownOrders);
        return out;
    }();
    return steps;
}

// A step's statements as the server reads them (a statement the dialect cannot write raises).
QStringList serverStatements(const TSchemaStep &step)
{
    const TSqlDialect pg(TSqlDialect::TEngine::PostgreSQL);
    QStringList out;
    for (const TSchemaChange &c : step.changes) {
        switch (c.kind) {
        case TChangeKind::Table:
        case TChangeKind::Index: {
            const QString written = pg.schemaStatement(c.sql);
            if (written.isEmpty())
                throw EDatabaseError(QStringLiteral("no server form for: ") + c.sql);
            out << written;
            break;
        }
        case TChangeKind::Column: {
            // The column as the server declares it, from a one-column table of the same text.
            const QString table = pg.schemaStatement(QStringLiteral("CREATE TABLE %1 ([%2] %3)").arg(c.table, c.column, c.declaration));
            const qsizetype open = table.indexOf(QLatin1Char('('));
            out << QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS ").arg(pg.quoteIdentifier(c.table))
                       + table.mid(open + 1, table.lastIndexOf(QLatin1Char(')')) - open - 1);
            break;
        }
        case TChangeKind::FileOnly: break;
        }
    }
    return out;
}

// Where a server database keeps the version its schema was made for (a file: PRAGMA user_version).
const char *const kServerSchemaTable = "qor_schema_version";

QStringList serverVersionStatements(int version)
{
    const QString table = QString::fromUtf8(kServerSchemaTable);
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (version INTEGER NOT NULL)").arg(table), QStringLiteral("DELETE FROM ") + table,
            QStringLiteral("INSERT INTO %1 (version) VALUES (%2)").arg(table).arg(version)};
}

// Runs one step on either engine (each change made only where it is missing) and records its
// version, inside the caller's unit of work.
void runStep(TDatabase &db, const TSchemaStep &step)
{
    if (db.IsServer()) {
        for (const QString &sql : serverStatements(step) + serverVersionStatements(step.version))
            db.ExecSQL(sql);
        return;
    }
    for (const TSchemaChange &c : step.changes) {
        switch (c.kind) {
        case TChangeKind::Table: // the first version's are written without "if not exists"
            if (c.table.isEmpty())
                db.ExecSQL(c.sql);
            else
                CreateTableIfNotExists(db, c.table, c.sql);
            break;
        case TChangeKind::Index:
        case TChangeKind::FileOnly: db.ExecSQL(c.sql); break;
        case TChangeKind::Column: AddColumnIfMissing(db, c.table, c.column, c.declaration); break;
        }
    }
    db.ExecSQL(QStringLiteral("PRAGMA user_version = %1").arg(step.version));
}
} // namespace

QStringList ProgramTableStatements()
{
    QStringList out;
    for (const char *sql : kReportTables)
        out << QString::fromUtf8(sql);
    for (const char *sql : kTicketLog)
        out << QString::fromUtf8(sql);
    for (const char *sql : kLineNotes)
        out << QString::fromUtf8(sql);
    for (const char *sql : kStations)
        out << QString::fromUtf8(sql);
    return out;
}

QList<QStringList> AddedColumns()
{
    QList<QStringList> out;
    for (const TAddedColumn &c : kAddedColumns)
        out << QStringList{QString::fromUtf8(c.table), QString::fromUtf8(c.column), QString::fromUtf8(c.declaration)};
    return out;
}


int CurrentSchemaVersion()
{
    return schemaSteps().back().version;
}

QStringList PostgresSchemaStatements()
{
    QStringList out;
    for (const TSchemaStep &step : schemaSteps())
        out << serverStatements(step);
    return out;
}

QStringList PostgresSchemaVersionStatements()
{
    return serverVersionStatements(CurrentSchemaVersion());
}

bool MakeSchemaUpTo(TDatabase &db, int version)
{
    TUnitOfWork trans(db);
    for (const TSchemaStep &step : schemaSteps())
        if (step.version <= version)
            runStep(db, step);
    trans.commit();
    return true;
}

int SchemaVersion(TDatabase &db)
{
    if (db.IsServer()) // the server keeps it in a one-row table of its own
        return db.TableExists(QString::fromUtf8(kServerSchemaTable))
            ? static_cast<int>(db.GetTable(QStringLiteral("SELECT max(version) FROM ") + QString::fromUtf8(kServerSchemaTable)).FieldAsInteger(0))
            : 0;
    return static_cast<int>(db.GetTable(QStringLiteral("PRAGMA user_version")).FieldAsInteger(0));
}

void AddColumnIfMissing(TDatabase &db, const QString &table, const QString &column, const QString &declaration)
{
    TQueryResult columns = db.GetTable(QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE lower(name) = lower(?)"), {table, column});
    if (columns.FieldAsInteger(0) == 0)
        db.ExecSQL(QStringLiteral("ALTER TABLE [%1] ADD COLUMN [%2] %3").arg(table, column, declaration));
}

bool AutoCreateTable(const QString &databaseFile)
{
    return AutoCreateTable(databaseFile, nullptr);
}

namespace {
// Why the tables could not be made what the program needs: a busy, full or read-only file says so;
// a statement the engine refused means tables of another kind (its own words are in the log).
QString schemaFailureText(const EDatabaseError &e)
{
    if (e.failure() == TDbFailure::Other)
        return QStringLiteral("数据表无法补全为本程序所需的结构（可能是其他程序或更新版本的表，详情已记入日志）");
    return e.message();
}
} // namespace

QString CheckProgramDatabase(TDatabase &db)
{
    if (db.IsServer()) {
        const TQueryResult tables = db.GetTable(QStringLiteral("SELECT lower(table_name) FROM information_schema.tables "
                                                               "WHERE table_schema = current_schema() AND lower(table_name) IN ('qor_desk', 'qor_caipin', 'qor_orders')"));
        const qint64 any = db.GetTable(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema()")).FieldAsInteger(0);
        if (any > 0 && tables.RowCount() == 0)
            return QStringLiteral("这不是本程序的数据库（其中没有桌位、菜品或订单表）");
        return QString();
    }
    db.GetTable(QStringLiteral("SELECT count(*) FROM sqlite_master")); // raises for a file that is no database
    if (sqlite3_db_readonly(db.File()->handle(), "main") == 1)
        return QStringLiteral("文件只读，无法写入");
    // A write lock taken and given back writes nothing, and fails on a file that cannot be written.
    try {
        db.ExecSQL(QStringLiteral("BEGIN IMMEDIATE"));
        db.ExecSQL(QStringLiteral("ROLLBACK"));
    } catch (const EDatabaseError &e) {
        return QStringLiteral("文件无法写入：") + e.message();
    }
    TQueryResult tables = db.GetTable(QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    if (tables.RowCount() == 0)
        return QString(); // a new, empty file
    QStringList ours;
    for (const TTableDef &t : tableDefs())
        ours << QString::fromUtf8(t.name);
    ours << QStringLiteral("qor_cart");
    for (; !tables.Eof(); tables.Next())
        if (ours.contains(tables.FieldAsString(0)))
            return QString();
    return QStringLiteral("这不是本程序的数据库（其中没有桌位、菜品或订单表）");
}

bool AutoCreateTable(const QString &databaseFile, QString *error)
{
    std::unique_ptr<TDatabase> db;
    try {
        db = std::make_unique<TFileDatabase>(databaseFile);
    } catch (const EDatabaseError &e) {
        qDebug().noquote() << "schema: cannot open" << e.message();
        if (error)
            *error = e.message();
        return false;
    }
    return AutoCreateTable(*db, error);
}

namespace {
// Whether the file holds every table and index this version makes (a file of this version that
// lost one is made whole again by the full pass).
bool hasEveryTableAndIndex(TDatabase &db)
{
    QSet<QString> present;
    for (TQueryResult t = db.GetTable(QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type IN ('table', 'index')")); !t.Eof(); t.Next())
        present.insert(t.FieldAsString(0));
    QStringList wanted{QStringLiteral("qor_cart")};
    for (const TTableDef &t : tableDefs()) {
        wanted << QString::fromUtf8(t.name);
        for (const TIndexDef &i : t.indexes)
            wanted << QString::fromUtf8(i.name);
    }
    for (const char *sql : kCartIndexes) // "CREATE INDEX IF NOT EXISTS name ON …"
        wanted << QString::fromUtf8(sql).section(QLatin1Char(' '), 5, 5);
    for (const QString &name : wanted)
        if (!present.contains(name.toLower()))
            return false;
    return true;
}
} // namespace

bool AutoCreateTable(TDatabase &db, QString *error)
{
    try {
        const int from = SchemaVersion(db);
        if (from >= CurrentSchemaVersion() && (db.IsServer() || hasEveryTableAndIndex(db)))
            return true; // the usual start: one list read instead of a statement for each
        // Each step is a unit of work of its own, and a till that waited for another's turn finds
        // the step done; the first version's tables are made again wherever one is missing. A new
        // database has nothing to keep: its steps are one unit (one commit to the disk, not one
        // for each step).
        std::optional<TUnitOfWork> whole;
        if (from == 0)
            whole.emplace(db);
        for (const TSchemaStep &step : schemaSteps()) {
            TUnitOfWork unit(db);
            const int now = SchemaVersion(db);
            if (step.version > now || (step.version == 1 && !db.IsServer())) {
                runStep(db, step);
                if (step.version <= now) // made whole again: the version stays as it was
                    db.ExecSQL(QStringLiteral("PRAGMA user_version = %1").arg(now));
            } else if (!db.IsServer()) {
                // A table of the first version made again gets the columns later steps added.
                for (const TSchemaChange &c : step.changes)
                    if (c.kind == TChangeKind::Column)
                        AddColumnIfMissing(db, c.table, c.column, c.declaration);
            }
            unit.commit();
        }
        if (whole)
            whole->commit();
        return true;
    } catch (const EDatabaseError &e) {
        qDebug().noquote() << "schema step failed:" << e.detail();
        if (error)
            *error = schemaFailureText(e);
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Sample data

namespace {
struct TSampleDish {
    const char *title;
    double price;
    int cid;
};

const TSampleDish kSampleDishes[] = {
    {"乐山钵钵鸡", 58.8, 1},     {"盐菜回锅肉", 26.8, 1},   {"水煮肉片(中份)", 38.8, 1}, {"酸辣土豆丝", 13.5, 2},
    {"鱼香肉丝", 27.8, 1},       {"印象毛血旺(大份)", 56, 1}, {"肉沫茄子", 16.8, 2},       {"陈麻婆豆腐", 13.8, 2},
    {"玉米虾仁", 39.8, 3},       {"莴笋木耳肉片", 26.8, 1}, {"四川麻辣口水鸡", 23, 1},   {"土豆烧鸡", 36.8, 1},
    {"宫保鸡丁", 29.8, 1},       {"夫妻肺片", 38.8, 1},     {"烟笋炒腊肉", 37.8, 1},     {"干煸肥肠", 56.8, 1},
    {"泡椒腰花", 48.8, 1},       {"香辣虾", 46, 3},         {"清炒上海青", 16, 2},       {"泡椒鲜鸭血", 18.8, 1},
};
} // namespace

QString AddTestDeskData()
{
    try {
        return AddTestDeskData(*OpenProgramDatabase());
    } catch (const std::exception &e) {
        return QStringLiteral("添加桌位数据失败: ") + QString::fromUtf8(e.what());
    }
}

namespace {
// One sample row in, or false when the table refused it (its reason is in the log): the result
// names the row.
bool added(TQueryBuilder &orm, const TRecord &row)
{
    try {
        return orm.Add(row);
    } catch (const EDatabaseError &e) {
        if (e.failure() != TDbFailure::Other)
            throw; // busy, full, read-only: said as such
        return false;
    }
}
} // namespace

QString AddTestDeskData(TDatabase &db)
{
    try {
        TQueryBuilder orm(db, QStringLiteral("qor_desk"));
        const qint64 count = orm.Count();
        if (count > 0)
            return QStringLiteral("数据库中已有 %1 个桌位，无需添加").arg(count);
        const QString now = getunittime(nowLocal());
        for (int i = 1; i <= 20; ++i) {
            const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            const QString title = QStringLiteral("桌位") + n;
            if (!added(orm, TRecord{{"title", title}, {"bh", n}, {"cid", 0}, {"sort", i}, {"nums", 0}, {"price", "0.00"},
                                    {"stat", 0}, {"istest", 1}, {"addtime", now}}))
                return QStringLiteral("插入桌位数据失败: ") + title;
        }
        return QStringLiteral("成功添加 20 个测试桌位");
    } catch (const std::exception &e) {
        return QStringLiteral("添加桌位数据失败: ") + QString::fromUtf8(e.what());
    }
}

QString AddTestCaipinData()
{
    try {
        return AddTestCaipinData(*OpenProgramDatabase());
    } catch (const std::exception &e) {
        return QStringLiteral("添加测试数据失败: ") + QString::fromUtf8(e.what());
    }
}

QString AddTestCaipinData(TDatabase &db)
{
    try {
        TQueryBuilder orm(db, QStringLiteral("qor_caipin"));
        if (orm.Count() > 0)
            return QStringLiteral("数据库中已有菜品数据，无需添加");
        const QString now = getunittime(nowLocal());
        int sort = 0;
        for (const TSampleDish &d : kSampleDishes) {
            ++sort;
            const QString title = QString::fromUtf8(d.title);
            if (!added(orm, TRecord{{"title", title}, {"titleen", ""}, {"price", FloatToStrG(d.price)}, {"stock", 0}, {"sort", sort},
                                    {"cid", d.cid}, {"iszk", 1}, {"istest", 1}, {"stat", 0}, {"addtime", now}}))
                return QStringLiteral("插入菜品数据失败: ") + title;
        }
        return QStringLiteral("成功添加 %1 个测试菜品").arg(sort);
    } catch (const std::exception &e) {
        return QStringLiteral("添加测试数据失败: ") + QString::fromUtf8(e.what());
    }
}

QString AddTestData(const std::function<bool()> &askAddSamples)
{
    try {
        return AddTestData(*OpenProgramDatabase(), askAddSamples);
    } catch (const std::exception &e) {
        return QStringLiteral("检查基础数据失败: ") + QString::fromUtf8(e.what());
    }
}

QString AddTestData(TDatabase &db, const std::function<bool()> &askAddSamples)
{
    qint64 count = 0;
    try {
        count = TQueryBuilder(db, QStringLiteral("qor_desk")).Count(); // soft-deleted tables count too
    } catch (const std::exception &e) {
        return QStringLiteral("检查基础数据失败: ") + QString::fromUtf8(e.what());
    }
    if (count > 0)
        return QStringLiteral("系统中已存在基础数据（当前有 %1 个桌位）").arg(count);
    if (!askAddSamples())
        return QStringLiteral("用户取消添加体验数据");
    try {
        const QString desks = AddTestDeskData(db);
        if (desks.contains(QStringLiteral("失败")))
            return desks;
        const QString dishes = AddTestCaipinData(db);
        if (dishes.contains(QStringLiteral("失败")))
            return dishes;
        return QStringLiteral("测试数据添加完成！");
    } catch (const std::exception &e) {
        return QStringLiteral("添加测试数据过程中发生错误: ") + QString::fromUtf8(e.what());
    }
}

QStringList SampleDeskTitles()
{
    QStringList out;
    for (int i = 1; i <= 20; ++i)
        out << QStringLiteral("桌位") + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return out;
}

QStringList SampleDishTitles()
{
    QStringList out;
    for (const TSampleDish &d : kSampleDishes)
        out << QString::fromUtf8(d.title);
    return out;
}
