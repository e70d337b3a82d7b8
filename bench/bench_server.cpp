// Several tills on one database: the embedded file against a PostgreSQL server.
// Run: build/bin/bench_server — it starts a PostgreSQL cluster of its own in a temporary folder
// (every commit on disk, as a restaurant's server runs) and stops it at the end.
//   - a table of 200 lines settled (median of 10), on each back end, and the ratio;
//   - the floor of 100 tables read again (what a till does when another one wrote);
//   - how long another till's settlement takes to reach this till's floor (the file is looked at
//     every second, the server tells at once).
#include "table/table_service.h"
#include "data/schema.h"
#include "bench_cluster.h"
#include "benchutil.h"
#include "data/change_watch.h"
#include "table/menu_service.h"
#include "common/paths.h"
#include "data/program_database.h"
#include "data/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct TFigures {
    double settle = 0, floor = 0, seen = 0;
};

void addLines(TDatabase &db, int deskId, int n)
{
    TUnitOfWork unit(db);
    for (int i = 0; i < n; ++i)
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat, addtime) "
                                  "VALUES (?, ?, ?, 12.5, 2, 25, ?, ?)"),
                   {qint64(deskId), qint64(i), QStringLiteral("菜品%1").arg(i), qint64(i % 3 == 0 ? 3 : 0), qint64(i)});
    deskservice::UpdateDesk(db, deskId);
    unit.commit();
}

TSettlement wholeBill(TDatabase &db, int deskId)
{
    const TDeskLines lines = deskservice::LoadLines(db, deskId);
    TSettlement s;
    s.deskId = deskId;
    s.bh = QString::number(deskId);
    s.now = QStringLiteral("2026-12-18 13:05:09");
    for (const TDeskLine &l : lines.lines)
        s.lineIds << l.id;
    s.total = lines.total;
    s.due = lines.total;
    s.paytype = TPayType::WeChat;
    s.shishou = s.due;
    return s;
}

// The figures on the database config.ini names (the file when it names none).
TFigures measure()
{
    TFigures f;
    std::unique_ptr<TDatabase> db = OpenProgramDatabase();
    db->UseDurableJournal(); // as the program opens it
    AutoCreateTable(*db, nullptr);
    {
        TUnitOfWork unit(*db);
        for (int d = 1; d <= 100; ++d)
            db->ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, bh, stat, sort) VALUES (?, ?, 1, ?)"),
                        {QStringLiteral("桌位%1").arg(d), QString::number(d), qint64(d)});
        unit.commit();
    }
    std::vector<double> settle, floor, seen;
    for (int d = 1; d <= 10; ++d) {
        addLines(*db, d, 200);
        const TSettlement s = wholeBill(*db, d);
        settle.push_back(ms([&] { deskservice::SettleOrder(*db, s); }));
    }
    for (int i = 0; i < 20; ++i)
        floor.push_back(ms([&] { menuservice::LoadFloorDesks(*db, 0); }));
    // This till's floor and another till that settles a table of 20 lines.
    TDatabaseWatcher watcher(*db);
    std::unique_ptr<TDatabase> other = OpenProgramDatabase();
    other->UseDurableJournal();
    for (int d = 11; d <= 15; ++d) {
        addLines(*other, d, 20);
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit); // nothing else under way
        settle.exec();
        watcher.check();
        QEventLoop wait;
        QObject::connect(&watcher, &TDatabaseWatcher::changedElsewhere, &wait, &QEventLoop::quit);
        QTimer::singleShot(3000, &wait, &QEventLoop::quit);
        const TSettlement s = wholeBill(*other, d);
        QElapsedTimer t;
        t.start();
        deskservice::SettleOrder(*other, s);
        wait.exec();
        menuservice::LoadFloorDesks(*db, 0);
        seen.push_back(t.nsecsElapsed() / 1e6);
    }
    f.settle = median(settle);
    f.floor = median(floor);
    f.seen = median(seen);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    setProgramFolder(dir.path());
    const TFigures file = measure();

    TFigures server;
    {
        const TBenchCluster cluster;
        if (!cluster.started())
            return 1;
        try {
            server = measure();
        } catch (const EDatabaseError &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        }
    }

    std::printf("                                      file      server    server/file\n");
    std::printf("settle a table of 200 lines      %8.1f ms %8.1f ms %8.2f\n", file.settle, server.settle, server.settle / file.settle);
    std::printf("read the floor of 100 tables     %8.2f ms %8.2f ms %8.2f\n", file.floor, server.floor, server.floor / file.floor);
    std::printf("another till's bill on the floor %8.1f ms %8.1f ms %8.2f\n", file.seen, server.seen, server.seen / file.seen);
    return 0;
}
