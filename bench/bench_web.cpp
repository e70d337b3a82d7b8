// A dining room of phones ordering at once through the till's web server over the loopback:
// 100 phones on 50 tables send their orders in the same instant, ten rounds, on the embedded file
// and on a PostgreSQL cluster it starts itself (every commit on disk), with the orders waiting for
// a waiter and confirmed as they arrive. Reported: the median, the 99th percentile and the slowest
// answer of the 1,000 (goal: p99 < 100 ms).
// Run: build/bin/bench_web
#include "web/scan_codes.h"
#include "web/web_server.h"

#include "bench_cluster.h"
#include "benchutil.h"
#include "common/paths.h"
#include "data/database.h"
#include "data/program_database.h"
#include "data/schema.h"
#include "phone_client.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kPhones = 100;
constexpr int kRounds = 10;
constexpr int kTables = kPhones / 2; // two phones at each; every round on tables of its own (a table takes a few orders a minute)

struct TFigures {
    double median = 0, p99 = 0, slowest = 0;
    int failed = 0;
};

void prepare(TDatabase &db)
{
    TUnitOfWork unit(db);
    db.ExecSQL(QStringLiteral("INSERT INTO qor_caipin_class (id, title) VALUES (1, '热菜')"));
    db.ExecSQL(QStringLiteral("INSERT INTO qor_caipin (id, title, price, cid, issku, deleted) VALUES (1, '宫保鸡丁', 29.8, 1, 0, 0), (2, '米饭', 2, 1, 0, 0)"));
    for (int desk = 1; desk <= kTables * kRounds * 2; ++desk)
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, sort) VALUES (?, ?, ?, 0, ?)"),
                   {qint64(desk), QStringLiteral("%1号桌").arg(desk), QString::number(desk), qint64(desk)});
    unit.commit();
}

TFigures measure(TDatabase &db, bool autoAccept, int firstDesk)
{
    TWebSettings settings;
    settings.scan = true;
    settings.address = QStringLiteral("127.0.0.1");
    settings.port = 0;
    settings.autoAccept = autoAccept;
    TWebService service;
    QString error;
    if (!service.start(settings, &error)) {
        std::fprintf(stderr, "the web server did not start: %s\n", qPrintable(error));
        return {};
    }
    const QByteArray body = R"({"lines":[{"dish":1,"qty":2},{"dish":2,"qty":1}]})";
    std::vector<double> times;
    TFigures f;
    for (int round = 0; round < kRounds; ++round) {
        QList<QByteArray> targets;
        for (int phone = 0; phone < kPhones; ++phone) {
            const int desk = firstDesk + round * kTables + phone / 2;
            targets << QStringLiteral("/api/order?d=%1&k=%2").arg(desk).arg(scancodes::TableToken(db, desk)).toLatin1();
        }
        std::vector<TTimedAnswer> answers(kPhones);
        std::latch ready(kPhones);
        std::vector<std::thread> phones;
        for (int phone = 0; phone < kPhones; ++phone)
            phones.emplace_back([&, phone] {
                ready.arrive_and_wait();
                answers[phone] = postOrder(service.port(), targets[phone], body);
            });
        for (std::thread &t : phones)
            t.join();
        for (const TTimedAnswer &a : answers) {
            times.push_back(a.ms);
            f.failed += a.status != 200;
        }
    }
    service.stop();
    std::sort(times.begin(), times.end());
    f.median = times[times.size() / 2];
    f.p99 = times[times.size() * 99 / 100 - 1];
    f.slowest = times.back();
    return f;
}

// Both ways on the database config.ini names, each on tables of its own.
std::pair<TFigures, TFigures> measureBoth()
{
    std::unique_ptr<TDatabase> db = OpenProgramDatabase();
    db->UseDurableJournal(); // as the program opens it
    AutoCreateTable(*db, nullptr);
    prepare(*db);
    const TFigures waiting = measure(*db, false, 1);
    const TFigures accepted = measure(*db, true, 1 + kTables * kRounds);
    return {waiting, accepted};
}

void print(const char *what, const TFigures &f)
{
    std::printf("%-38s %8.1f ms %8.1f ms %8.1f ms %6d\n", what, f.median, f.p99, f.slowest, f.failed);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    setProgramFolder(dir.path());
    const auto file = measureBoth();

    std::pair<TFigures, TFigures> server;
    bool started = false;
    {
        const TBenchCluster cluster;
        started = cluster.started();
        if (started) {
            try {
                server = measureBoth();
            } catch (const EDatabaseError &e) {
                std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            }
        }
    }

    std::printf("%d phones at once, %d rounds               median        p99    slowest  failed\n", kPhones, kRounds);
    print("file: orders wait for a waiter", file.first);
    print("file: confirmed as they arrive", file.second);
    if (started) {
        print("server: orders wait for a waiter", server.first);
        print("server: confirmed as they arrive", server.second);
    }
    return 0;
}
