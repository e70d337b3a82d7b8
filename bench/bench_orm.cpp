// Page loads of a 100,000-row order table through the query builder against the same SQL run
// through the SQLite C API. Run: build/bin/bench_orm
#include "data/query_builder.h"
#include "data/schema.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const int kRows = 100000;
// Shared by both benchmarks so that they run the same query. Each row that fill() inserts has
// deleted = 0, so the condition matches the whole table.
const QString kCondition = QStringLiteral("deleted=0");
const QString kOrder = QStringLiteral("id desc");

QTemporaryDir *dir;
QString dbFile;

// Has to run before the benchmarks, since both of them open dbFile and expect the rows to be
// there.
void fill()
{
    // The folder holds the database for the whole run; main deletes it, and the file with it,
    // after the last benchmark.
    dir = new QTemporaryDir;
    dbFile = dir->filePath(QStringLiteral("qorpos.db"));
    AutoCreateTable(dbFile);
    TFileDatabase db(dbFile);
    // One transaction around all the inserts, so the table is filled with a single commit instead
    // of 100,000.
    TUnitOfWork trans(db);
    // The first arg fills %1 with three padded digits, the second fills both places of %2. Row
    // 1020 gets an ordid ending in 020, desk 1 and bh A1.
    for (int i = 1; i <= kRows; ++i)
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (title, ordid, deskid, allprice, price, shishou, zhaoling, stat, paytype, "
                                  "nums, fwy, bh, yj, deleted, addtime) VALUES ('2024-05-01 13:05:09结算订单', '20240501130509%1', "
                                  "%2, 128.5, 128.5, 200, 71.5, 1, 1, 4, '小王', 'A%2', '0', 0, '2024-05-01 13:05:09')")
                       .arg(i % 1000, 3, 10, QLatin1Char('0'))
                       .arg(i % 20 + 1));
    trans.commit();
}

int lastPage()
{
    // Rounds up to whole pages of 20, then takes one off because pages count from 0: 100,000 rows
    // give 5000 pages, so the last is 4999.
    return (kRows + 19) / 20 - 1;
}

void BM_ORM_LoadPage(benchmark::State &state)
{
    TFileDatabase db(dbFile);
    const int page = state.range(0) == 0 ? 0 : lastPage();
    for (auto _ : state) {
        // Built anew in each iteration, so that putting the SQL together is timed too; only
        // opening the connection stays outside.
        TQueryBuilder orm(db, QStringLiteral("qor_orders"));
        orm.Where(kCondition).Order(kOrder);
        TTablePtr t = orm.GoToPage(page);
        benchmark::DoNotOptimize(t->RowCount());
    }
}

// The same two statements the builder runs, stepped by hand, every column read.
void BM_Raw_LoadPage(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open(dbFile.toUtf8().constData(), &db);
    const int page = state.range(0) == 0 ? 0 : lastPage();
    const std::string count = "SELECT COUNT(*) FROM qor_orders WHERE " + kCondition.toStdString();
    // For the last page the offset is 4999 * 20 = 99,980, so SQLite steps past that many rows
    // before it returns the final 20.
    const std::string query = "SELECT * FROM qor_orders WHERE " + kCondition.toStdString() + " ORDER BY " + kOrder.toStdString()
        + " LIMIT 20 OFFSET " + std::to_string(page * 20);
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, count.c_str(), -1, &st, nullptr);
        sqlite3_step(st);
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);

        sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // Each value is read as the type it is stored in, which avoids conversions. Text
                // and NULL both take the default branch.
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(st, c)); break;
                case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(st, c)); break;
                default: benchmark::DoNotOptimize(sqlite3_column_text(st, c)); break;
                }
            }
            ++rows;
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_close(db);
}

// The argument picks the page, 0 for the first and 1 for the last. Its name becomes part of the
// benchmark's name, as in BM_ORM_LoadPage/last:0, and main looks the times up by exactly that
// string.
BENCHMARK(BM_ORM_LoadPage)->Arg(0)->Arg(1)->ArgName("last")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw_LoadPage)->Arg(0)->Arg(1)->ArgName("last")->Unit(benchmark::kMicrosecond);

// Keeps each run's time so the ratios can be printed at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    fill();
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *arg : {"last:0", "last:1"}) {
        const double orm = reporter.times[std::string("BM_ORM_LoadPage/") + arg];
        const double raw = reporter.times[std::string("BM_Raw_LoadPage/") + arg];
        // A benchmark left out by a command-line filter has no entry in the map, and operator[]
        // then yields 0; the check avoids dividing by it.
        if (raw > 0)
            std::printf("%s: builder / raw SQLite = %.3f (goal <= 1.15)\n", arg[5] == '0' ? "page 1   " : "last page", orm / raw);
    }
    benchmark::Shutdown();
    delete dir;
    return 0;
}
