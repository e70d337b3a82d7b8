// The business report over a month (10,000 orders, 60,000 lines) and over 1,000,000 orders
// (6,000,000 lines). Run: build/bin/bench_report [folder]
// The generated files are kept in the folder when one is given (making the million takes a while),
// else in a temporary folder. Each report is timed through the report service and against the
// same statements run through the SQLite C API on a connection of their own.
#include "data/schema.h"
#include "benchutil.h"
#include "common/paths.h"
#include "report/report_service.h"
#include "data/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

namespace {

// Runs every statement in the string. The first failure ends the whole program, so callers need no
// check of their own.
void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error);
        std::exit(1);
    }
}

// Orders of six lines each from 200 dishes in 12 categories, settled between 10:00 and 02:00 the
// next morning, spread evenly over the days from the first; one in ten discounted, one line in
// twenty returned, one order in a hundred reversed and one deleted.
void generate(const QString &file, int orders, QDate first, int days)
{
    // An existing file is used as it stands, without a look at what it holds. After a change to
    // the generator, delete the kept files, or the old data is measured.
    if (QFileInfo::exists(file))
        return;
    std::fprintf(stderr, "making %d orders in %s ...\n", orders, qPrintable(file));
    {
        // The block closes this connection, once the tables exist, before the raw one opens the
        // same file.
        TFileDatabase schema(file);
        AutoCreateTable(schema, nullptr);
    }
    sqlite3 *db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    // Trades crash protection for speed while filling: no rollback journal, no waiting for the
    // disk, and a page cache of about 400 MB. The journal mode has to be set before BEGIN, as it
    // can't change inside a transaction. The COMMIT at the end closes what BEGIN opens here.
    exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -400000; BEGIN");
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
             "INSERT INTO qor_caipin_class (id, title) SELECT i, '分类' || i FROM n");
    sqlite3_stmt *dish = nullptr, *order = nullptr, *line = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO qor_caipin (id, title, price, cid) VALUES (?, ?, ?, ?)", -1, &dish, nullptr);
    // The fixed seed gives the same data each time. Adding, removing or reordering a draw changes
    // everything drawn after it.
    QRandomGenerator rnd(42);
    // One more than the 200 dishes, so that a dish's id is its index; element 0 stays unused.
    std::vector<double> prices(201);
    for (int d = 1; d <= 200; ++d) {
        // A whole number of cents from 500 to 4499, so prices run from 5.00 to 44.99.
        prices[d] = (rnd.bounded(4000) + 500) / 100.0;
        const QByteArray title = QStringLiteral("菜品%1").arg(d).toUtf8();
        sqlite3_bind_int(dish, 1, d);
        sqlite3_bind_text(dish, 2, title.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(dish, 3, prices[d]);
        // Deals the dishes out over categories 1 to 12: dish 11 goes to 12, dish 12 to 1.
        sqlite3_bind_int(dish, 4, d % 12 + 1);
        sqlite3_step(dish);
        sqlite3_reset(dish);
    }
    sqlite3_prepare_v2(db,
                       "INSERT INTO qor_orders (id, title, ordid, deskid, allprice, price, shishou, zhaoling, stat, paytype, nums, bh, deleted, addtime, "
                       "zkrate, zkprice, jmprice, moling, reversed) VALUES (?, ?, ?, 1, ?, ?, ?, 0, 1, ?, ?, '01', ?, ?, ?, ?, 0, 0, ?)",
                       -1, &order, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO qor_orders_detail (title, deskid, caipinid, oneprice, quantity, price, stat, issettle, rootid, addtime) "
                       "VALUES (?, 1, ?, ?, ?, ?, ?, 1, ?, 0)",
                       -1, &line, nullptr);
    const int paytypes[] = {1, 3, 5, 7, 9, 11, 15, 24};
    // Rounded up, so the orders always fit into the given days and the last day may get fewer.
    // 10,000 orders over 30 days make 334 a day, with 314 left for the last.
    const int perDay = (orders + days - 1) / days;
    for (int id = 1; id <= orders; ++id) {
        const int n = (id - 1) % perDay;
        // Spreads the day's orders over 16 hours from 10:00. With 334 a day, the second comes 172
        // seconds later at 10:02:52 and the last at 01:57:07 the next morning. Ids therefore rise
        // with addtime, which measure() relies on when it turns a period into a range of ids.
        const QDateTime at = QDateTime(first.addDays((id - 1) / perDay), QTime(10, 0)).addSecs(qint64(n) * 16 * 3600 / perDay);
        const QByteArray when = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        const QByteArray title = (at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("结算订单")).toUtf8();
        qint64 gross = 0;
        for (int l = 0; l < 6; ++l) {
            const int d = static_cast<int>(rnd.bounded(200)) + 1;
            const int quantity = static_cast<int>(rnd.bounded(3)) + 1;
            const int stat = rnd.bounded(20) == 0 ? 7 : 3;
            // Amounts are added up in whole cents. Rounding matters because a price times 100 in
            // floating point can land just below the whole number, and a plain cast would lose a
            // cent.
            const qint64 cents = qRound64(prices[d] * 100) * quantity;
            // A returned line is still stored with its price but doesn't count towards the order's
            // total.
            if (stat != 7)
                gross += cents;
            const QByteArray name = QStringLiteral("菜品%1").arg(d).toUtf8();
            sqlite3_bind_text(line, 1, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(line, 2, d);
            sqlite3_bind_double(line, 3, prices[d]);
            sqlite3_bind_double(line, 4, quantity);
            sqlite3_bind_double(line, 5, cents / 100.0);
            sqlite3_bind_int(line, 6, stat);
            // Ties the line to its order, whose row is inserted after its six lines because the
            // total is only known then.
            sqlite3_bind_int(line, 7, id);
            sqlite3_step(line);
            sqlite3_reset(line);
        }
        const bool discounted = id % 10 == 0;
        // The reduced price is 90 percent rounded to the nearest cent, and the discount is what
        // remains, so the two always add up to the gross. From 1235 cents, (111150 + 50) / 100 =
        // 1112 is paid and 123 is taken off.
        const qint64 off = discounted ? gross - (gross * 90 + 50) / 100 : 0;
        sqlite3_bind_int(order, 1, id);
        sqlite3_bind_text(order, 2, title.constData(), -1, SQLITE_TRANSIENT);
        // SQLite must copy this text: the temporary byte array is gone at the end of this
        // statement, before the step reads it.
        sqlite3_bind_text(order, 3, QByteArray::number(id).constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(order, 4, gross / 100.0);
        sqlite3_bind_double(order, 5, (gross - off) / 100.0);
        sqlite3_bind_double(order, 6, (gross - off) / 100.0);
        // The remainder indexes the table directly, so the 8 has to follow the number of pay types
        // listed.
        sqlite3_bind_int(order, 7, paytypes[id % 8]);
        sqlite3_bind_int(order, 8, static_cast<int>(rnd.bounded(6)) + 1);
        // Deleted orders end in 50 and reversed ones in 99, so no order is both. The deleted ones
        // are also discounted, since 50 is a multiple of 10.
        sqlite3_bind_int(order, 9, id % 100 == 50 ? 1 : 0);
        sqlite3_bind_text(order, 10, when.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(order, 11, discounted ? 90 : 100);
        sqlite3_bind_double(order, 12, off / 100.0);
        sqlite3_bind_int(order, 13, id % 100 == 99 ? 1 : 0);
        sqlite3_step(order);
        sqlite3_reset(order);
    }
    // Statements are finalized before the close, because sqlite3_close refuses a connection that
    // still has some.
    sqlite3_finalize(dish);
    sqlite3_finalize(order);
    sqlite3_finalize(line);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// The report's own statements on a connection of their own, through the C API, every column of
// every row read as what it holds: what reading the period costs before anything is added up.
double raw(const QString &file, const TReportPeriod &period, qint64 firstOrder, qint64 lastOrder)
{
    TFileDatabase db(file);
    std::vector<double> times;
    for (int run = 0; run < 5; ++run)
        times.push_back(ms([&] {
            for (const reportservice::TReportStatement &s : reportservice::Statements(period, firstOrder, lastOrder)) {
                sqlite3_stmt *st = nullptr;
                const QByteArray sql = s.sql.toUtf8();
                sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr);
                int i = 1;
                // Keeps the UTF-8 texts alive until the statement is finalized, as SQLITE_STATIC
                // makes SQLite hold on to the pointers. Growing the vector moves the QByteArray
                // objects but not their character buffers, so earlier bindings stay valid.
                std::vector<QByteArray> texts;
                for (const TDbParam &p : s.params) {
                    if (const auto *t = std::get_if<QString>(&p)) {
                        texts.push_back(t->toUtf8());
                        sqlite3_bind_text(st, i, texts.back().constData(), -1, SQLITE_STATIC);
                    } else if (const auto *n = std::get_if<qint64>(&p)) {
                        sqlite3_bind_int64(st, i, *n);
                    }
                    // Moves on for every parameter, bound or not, to keep positions in step with
                    // the placeholders. One that is neither text nor integer stays unbound, which
                    // SQLite treats as NULL.
                    ++i;
                }
                // Volatile, so the compiler can't drop the reads whose values nobody uses.
                volatile double sink = 0;
                while (sqlite3_step(st) == SQLITE_ROW)
                    for (int c = 0; c < sqlite3_column_count(st); ++c)
                        switch (sqlite3_column_type(st, c)) {
                        case SQLITE_INTEGER: sink = sink + static_cast<double>(sqlite3_column_int64(st, c)); break;
                        case SQLITE_FLOAT: sink = sink + sqlite3_column_double(st, c); break;
                        case SQLITE_TEXT: sink = sink + sqlite3_column_bytes(st, c); break;
                        default: break;
                        }
                sqlite3_finalize(st);
            }
        }));
    return median(times);
}

void measure(const char *name, const QString &file, const TReportPeriod &period, double goal)
{
    const QTime boundary(4, 0);
    TFileDatabase db(file);
    db.UseDurableJournal(); // as the program opens it
    TReport r;
    std::vector<double> times;
    // Five runs on one connection; the median keeps a slow first run with a cold cache from
    // setting the figure. The last report stays in r for its order count.
    for (int run = 0; run < 5; ++run)
        times.push_back(ms([&] { r = reportservice::BuildReport(db, period, boundary); }));
    const double service = median(times);
    // The orders' ids run from the first settled in the period to the last.
    TQueryResult ids = db.GetTable(QStringLiteral("SELECT min(id), max(id) FROM qor_orders WHERE addtime >= ? AND addtime < ?"),
                                   {period.from.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), period.to.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    // The range is looked up outside the timing, so the anchor covers only the report's own
    // statements.
    const double anchor = raw(file, period, ids.FieldAsInteger(0), ids.FieldAsInteger(1));
    std::printf("%-34s %8d orders %9.1f ms  raw SQL %9.1f ms  ratio %.2f  (goal < %.0f ms)\n", name, r.orders, service, anchor, service / anchor, goal);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Created even when a folder is given, in which case it stays empty. It removes itself when
    // main returns.
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(folder);
    setProgramFolder(folder);
    const QString month = QDir(folder).filePath(QStringLiteral("month.db"));
    const QString all = QDir(folder).filePath(QStringLiteral("million.db"));
    generate(month, 10000, QDate(2026, 11, 1), 30);
    // 1000 orders a day for 1000 days, from 1 January 2024 to 26 September 2026. March 2025 thus
    // holds 31,000 orders, and the last period below reaches past the end of the data.
    generate(all, 1000000, QDate(2024, 1, 1), 1000);
    const QTime boundary(4, 0);
    measure("a month, 10,000 orders", month, reportservice::periodBetween(QDate(2026, 11, 1), QDate(2026, 11, 30), boundary), 100);
    measure("a month of the million", all, reportservice::periodBetween(QDate(2025, 3, 1), QDate(2025, 3, 31), boundary), 100);
    measure("the whole history, 1,000,000 orders", all, reportservice::periodBetween(QDate(2024, 1, 1), QDate(2026, 12, 31), boundary), 2000);
    return 0;
}
