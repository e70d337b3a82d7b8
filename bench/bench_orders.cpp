// The order history on 1,000,000 orders. Run: build/bin/bench_orders (offscreen unless DISPLAY is set)
// First page, last page and a keyword search through the window's own load, each against the
// same two statements (the total and the page) run through the SQLite C API, and beside them what
// counting every order and scanning every title cost.
#include "history/order_history_windows.h"
#include "data/backup.h"
#include "common/prompts.h"
#include "app/main_window.h"
#include "data/schema.h"
#include "common/paths.h"
#include "data/database.h"
#include "benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {
const int kRows = 1000000;

template <typename F>
double medianOf(F &&f, int runs = 7)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(ms(f));
    return median(times);
}

// The same result as the window's: the page label's total (count) and the page, run through the
// SQLite C API.
double rawStatements(const std::vector<std::string> &statements)
{
    sqlite3 *db = nullptr;
    sqlite3_open(sqlitename.toUtf8().constData(), &db);
    const double ms = medianOf([&] {
        for (const std::string &sql : statements) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    sqlite3_column_text(st, c);
            sqlite3_finalize(st);
        }
    });
    sqlite3_close(db);
    return ms;
}

double raw(const std::string &count, const std::string &where, int offset)
{
    return rawStatements({count, "SELECT `id`,`title`,`ordid`,`price`,`addtime`,`bh`,`deskid`,`reversed` FROM qor_orders WHERE " + where +
                                     " ORDER BY `id` DESC LIMIT 20 OFFSET " + std::to_string(offset)});
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TBenchFolder folder;
    {
        TFileDatabase db(sqlitename);
        TUnitOfWork t(db);
        for (int i = 1; i <= kRows; ++i) {
            const QString when = QStringLiteral("2024-%1-15 12:00:00").arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
            db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (title, ordid, price, bh, addtime, deleted, stat, cashierid) VALUES ('%1结算订单', '%2', 88.5, 'A1', '%1', 0, 1, %3)")
                           .arg(when)
                           .arg(i)
                           .arg(i % 5 + 1)); // five cashiers
        }
        t.commit();
    }
    TFileDatabase programDb(sqlitename);
    programDb.UseDurableJournal(); // as the program opens it: WAL, every commit on disk
    TForm_Orders orders(programDb);
    orders.show();
    QCoreApplication::processEvents();
    const double first = medianOf([&] { orders.btnFirstPageClick(); });
    const double last = medianOf([&] { orders.btnLastPageClick(); });
    orders.edtKeyword->setText(QStringLiteral("2024-05"));
    const double search = medianOf([&] { orders.btnSearchClick(); });
    // A search's last page, to painted, once its first page has shown: the 83,333 matches are
    // counted beside the window meanwhile (timed here until the label says how many; the window
    // answers all that time); then the page alone.
    struct TCounted {
        double search = 0, counted = 0, last = 0, before = 0;
    };
    auto searchThenLast = [&](const QString &keyword) {
        orders.edtKeyword->setText(keyword);
        std::vector<double> search, lastOfSearch, counted, before;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            search.push_back(ms([&] {
                orders.btnSearchClick();
                orders.tblRows->viewport()->repaint();
            }));
            while (orders.lblPageInfo->text().startsWith(QStringLiteral("至少")) && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            counted.push_back(t.nsecsElapsed() / 1e6);
            lastOfSearch.push_back(ms([&] {
                orders.btnLastPageClick();
                orders.tblRows->viewport()->repaint();
            }));
            before.push_back(ms([&] {
                orders.btnPrevPageClick();
                orders.tblRows->viewport()->repaint();
            }));
        }
        return TCounted{median(search), median(counted), median(lastOfSearch), median(before)};
    };
    const TCounted indexedSearch = searchThenLast(QStringLiteral("2024-05"));
    const TCounted shortSearch = searchThenLast(QStringLiteral("05")); // LIKE: too short for the index
    // The same last page clicked at once, before the count is back: counted there and then.
    std::vector<double> lastAtOnce;
    orders.edtKeyword->setText(QStringLiteral("2024-05"));
    for (int i = 0; i < 5; ++i) {
        orders.btnSearchClick();
        lastAtOnce.push_back(ms([&] {
            orders.btnLastPageClick();
            orders.tblRows->viewport()->repaint();
        }));
        QTest::qWait(200); // the count from beside the window comes back to nothing
    }
    // One cashier's orders (a fifth of them): the list, its last page, a search (16,667 matches)
    // and its last page.
    orders.edtKeyword->clear();
    orders.cmbCashier->addItem(QStringLiteral("收银员3"), 3);
    orders.cmbCashier->setCurrentIndex(orders.cmbCashier->count() - 1);
    orders.cashierChosen();
    const double cashierFirst = medianOf([&] {
        orders.btnFirstPageClick();
        orders.tblRows->viewport()->repaint();
    });
    const double cashierLast = medianOf([&] {
        orders.btnLastPageClick();
        orders.tblRows->viewport()->repaint();
    });
    const TCounted cashierSearch = searchThenLast(QStringLiteral("2024-05"));
    const int lastOffset = ((kRows + 19) / 20 - 1) * 20;
    const std::string shown = "`deleted`=0";
    // The search: the page through the title index and whether a row follows it.
    const std::string indexed = "SELECT o.`id`,o.`title`,o.`ordid`,o.`price`,o.`addtime`,o.`bh`,o.`deskid`,o.`reversed` "
                                "FROM qor_orders_fts f CROSS JOIN qor_orders o ON o.`id` = f.rowid WHERE f.qor_orders_fts MATCH '\"2024-05\"' "
                                "AND +o.`deleted`=0 ORDER BY f.rowid DESC";
    const std::string total = "SELECT n FROM qor_orders_total WHERE id = 1";
    const double rawFirst = raw(total, shown, 0);
    // The last page as the window reads it: from the other end, turned round.
    const int lastRows = kRows - lastOffset;
    const double rawLast = rawStatements({total, "SELECT * FROM (SELECT `id`,`title`,`ordid`,`price`,`addtime`,`bh`,`deskid`,`reversed` FROM qor_orders "
                                                 "WHERE " + shown + " ORDER BY `id` ASC LIMIT " + std::to_string(lastRows) + " OFFSET 0) ORDER BY `id` DESC"});
    const double scanLast = raw(total, shown, lastOffset);
    const double rawSearch = rawStatements({indexed + " LIMIT 20 OFFSET 0", "SELECT 1 FROM (" + indexed + " LIMIT 1 OFFSET 20)"});
    // What the same pages cost when every page counts and every search scans.
    const double scanFirst = raw("SELECT COUNT(*) FROM qor_orders WHERE " + shown, shown, 0);
    const std::string like = "`deleted`=0 AND `title` LIKE '%2024-05%'";
    const double scanSearch = raw("SELECT COUNT(*) FROM qor_orders WHERE " + like, like, 0);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    std::printf("1,000,000 orders        window     raw   ratio   (counting, scanning)\n");
    std::printf("first page            %7.1f %7.1f   %.2f   %7.1f   goal < 5 ms\n", first, rawFirst, first / rawFirst, scanFirst);
    std::printf("last page             %7.1f %7.1f   %.2f   %7.1f (by its offset)\n", last, rawLast, last / rawLast, scanLast);
    std::printf("keyword search        %7.1f %7.1f   %.2f   %7.1f   goal < 30 ms\n", search, rawSearch, search / rawSearch, scanSearch);
    std::printf("search, last page     %7.1f                           to painted, goal < 5 ms (the 83,333 matches counted beside the window in %.1f ms)\n", indexedSearch.last, indexedSearch.counted);
    std::printf("  the page before it  %7.1f\n", indexedSearch.before);
    std::printf("search \"05\" (LIKE)   %7.1f                           to painted; its last page %.1f ms (counted beside the window in %.1f ms)\n", shortSearch.search, shortSearch.last, shortSearch.counted);
    std::printf("one cashier           %7.1f                           first page; last page %.1f ms\n", cashierFirst, cashierLast);
    std::printf("  and a keyword       %7.1f                           to painted; its last page %.1f ms, the page before %.1f (counted beside the window in %.1f ms)\n", cashierSearch.search, cashierSearch.last, cashierSearch.before, cashierSearch.counted);
    std::printf("  clicked at once     %7.1f                           (before that count is back: counted there and then)\n", median(lastAtOnce));

    // Closing the program on this history: the window goes at once, the day's last backup (the
    // whole file, copied and checked) finishes on its own thread.
    setPromptAnswerer([](const TPromptCall &) { return false; });
    {
        QFile program(folder.dir.filePath(QStringLiteral("qorpos"))); // the program folder holds its program
        program.open(QIODevice::WriteOnly);
    }
    Tform_main main(folder.dir.path());
    if (main.terminateRequested()) {
        std::printf("close: the main window did not start\n");
        return 1;
    }
    QSignalSpy started(main.backupRunner(), &TBackgroundBackup::finished);
    main.show();
    started.wait(600000); // the start's backup
    QSignalSpy closed(&main, &Tform_main::closeBackupDone);
    QElapsedTimer t;
    t.start();
    main.close();
    const double gone = t.nsecsElapsed() / 1e6;
    closed.wait(600000);
    const double backedUp = t.nsecsElapsed() / 1e6;
    std::printf("close to window gone  %7.1f ms (goal < 500); the backup done after %.0f ms\n", gone, backedUp);
    return 0;
}
