/*
 * Holds the database schema as data and creates what a SQLite file lacks of it. AutoCreateTable
 * walks the table list and then the cart inside one transaction; SchemaStatements walks the same
 * data in the same order but only returns the text. Both read the same definitions, so a change to
 * them reaches both. Tables that exist are left as they are, so a changed definition takes effect
 * only where its table is still to be created.
 */
#include "adddata.h"

#include "sqlite.h"

#include <QDebug>

#include <memory>
#include <vector>

namespace {
// The column is stored bare, and the loops that use it add the square brackets.
struct TIndexDef {
    const char *name;
    const char *column;
};

// The table name stands both in name and inside create, and the two must agree: name decides
// whether create runs and is the table the indexes are put on.
struct TTableDef {
    const char *name;
    const char *create;
    std::vector<TIndexDef> indexes;
};

// Creation order, and the indexes of each table in their order.
const std::vector<TTableDef> &tableDefs()
{
    // SQLite keeps index names unique across the whole database, and IF NOT EXISTS looks only at
    // the name. A name used twice here would leave the second index out without an error, which is
    // why the names carry a table prefix such as desk_ or caipin_sku_.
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

// The cart stands apart from tableDefs because indexSQL would put brackets round its table name
// and end its index statements with a semicolon. Both walks therefore add it by hand after the
// list, and a change to one must be made in the other.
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
    // The column goes in as given, so the caller supplies any brackets: desk_sort, qor_desk and
    // [sort] give "CREATE INDEX IF NOT EXISTS desk_sort ON [qor_desk]([sort]);".
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON [%2](%3);").arg(indexName, tableName, column);
}
} // namespace

void CreateTableIfNotExists(TSQLiteDatabase &db, const QString &tableName, const QString &createSQL)
{
    // The CREATE texts have no IF NOT EXISTS, so this check is what lets the schema run again on a
    // file that already has its tables.
    if (!db.TableExists(tableName))
        db.ExecSQL(createSQL);
}

void CreateIndexIfNotExists(TSQLiteDatabase &db, const QString &indexName, const QString &tableName, const QString &column)
{
    // Runs whether or not the table was just made, so an index added to the definitions also
    // reaches older files. Its column must already be in the table there, since nothing here adds
    // columns.
    db.ExecSQL(indexSQL(indexName, tableName, column));
}

QStringList SchemaStatements()
{
    // The list has 43 statements: 10 tables, the cart included, and 33 indexes, each table ahead
    // of its own indexes. The table statements are unconditional, so the list suits an empty
    // database.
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

bool AutoCreateTable(const QString &databaseFile)
{
    // Declared outside both try blocks so that a failure to open is told apart from a failing
    // step, and so that the connection outlives the transaction made on it below.
    std::unique_ptr<TSQLiteDatabase> db;
    try {
        db = std::make_unique<TSQLiteDatabase>(databaseFile);
    } catch (const ESQLiteException &e) {
        qDebug().noquote() << "schema: cannot open" << e.message();
        return false;
    }
    try {
        // One transaction spans the whole schema. An exception in any step leaves this block
        // before commit is reached, and trans is destroyed ahead of db.
        TSQLiteTransaction trans(*db);
        for (const TTableDef &t : tableDefs()) {
            const QString name = QString::fromUtf8(t.name);
            // The table has to come first, as its indexes can only be created on a table that
            // exists.
            CreateTableIfNotExists(*db, name, QString::fromUtf8(t.create));
            for (const TIndexDef &i : t.indexes)
                CreateIndexIfNotExists(*db, QString::fromUtf8(i.name), name,
                                       QLatin1Char('[') + QString::fromUtf8(i.column) + QLatin1Char(']'));
        }
        CreateTableIfNotExists(*db, QStringLiteral("qor_cart"), QString::fromUtf8(kCartCreate));
        for (const char *sql : kCartIndexes)
            db->ExecSQL(QString::fromUtf8(sql));
        // Reached only when each step went through, so true means that the whole schema has been
        // gone through and committed.
        trans.commit();
        return true;
    } catch (const ESQLiteException &e) {
        // The first failing step ends the run and the later tables are not tried. Only
        // ESQLiteException is turned into false; other exceptions pass on to the caller.
        qDebug().noquote() << "schema step failed:" << e.message();
        return false;
    }
}
