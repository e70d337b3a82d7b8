// Start-up and floor rebuild figures. Run: build/bin/bench_startup
//
// The harness starts itself as a child process that runs qorpos's own start-up (the window
// registry, the main window's whole creation, show) on a program folder with 20 or 500 tables, and
// beside it bench_bare_window, a bare window with one label linked to Qt Widgets alone. Each child
// prints the moment of its window's first paint and its peak memory until then, and ends; the
// harness counts from the process start to that paint. Children use the offscreen platform unless a
// display is given.
#include "data/schema.h"
#include "data/database.h"
#include "app/data_opening.h"
#include "platform/platform.h"
#include "app/main_window.h"
#include "app/window_registry.h"
#include "table/menu_service.h"
#include "common/widget_helpers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

namespace {

void makeFolder(const QString &folder, int tables)
{
    QFile exe(folder + QStringLiteral("/qorpos"));
    exe.open(QIODevice::WriteOnly);
    exe.close();
    const QString db = folder + QStringLiteral("/qorpos.db");
    AutoCreateTable(db);
    TFileDatabase conn(db);
    TUnitOfWork trans(conn);
    for (int i = 1; i <= tables; ++i)
        conn.ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, bh, sort, stat, price, nums) VALUES ('桌位%1', '%1', %1, %2, 12.5, 4)")
                         .arg(i)
                         .arg(i % 2));
    trans.commit();
}

// The moment of the first paint on the system's monotonic clock (the harness started the child on
// the same clock), and the largest the process has been until then, in MiB.
void printPaintedAndPeak()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    std::printf("%lld\n%.1f\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, r.ru_maxrss / 1024.0);
    std::fflush(stdout);
}

// Calls back once the window has painted itself the first time.
class TFirstPaint : public QObject {
public:
    TFirstPaint(QObject *parent, std::function<void()> then) : QObject(parent), FThen(std::move(then)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && FThen) {
            QTimer::singleShot(0, qApp, FThen);
            FThen = {};
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FThen;
};

int child(int argc, char **argv)
{
    // As the program starts: the font configuration and its data read on threads of their own
    // while the toolkit starts.
    const QString folder = QString::fromLocal8Bit(argv[3]);
    platform::TFontConfigurationAhead fonts;
    TDataOpening opening(folder);
    QApplication app(argc, argv);
    fonts.wait();
    const QString mode = QString::fromLocal8Bit(argv[2]);
    loadProgramFonts();
    useProgramStyle();
    TWindowRegistry windows;
    windows.createAll(folder, &opening);
    if (mode == QStringLiteral("rebuild")) {
        Tform_main *w = windows.form_main();
        std::vector<double> ms;
        w->show();
        for (int i = 0; i < 20; ++i) {
            // Every table's total changes between two rebuilds, so every card has new texts.
            w->database().ExecSQL(QStringLiteral("UPDATE qor_desk SET price = price + 1"));
            QCoreApplication::processEvents(); // as between two clicks
            QElapsedTimer t;
            t.start();
            w->LoadDesksByCategory(0);
            QCoreApplication::processEvents(); // the new cards laid out and painted
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        // Where a rebuild goes: reading the tables, and the cards' own work.
        std::vector<double> read;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer t;
            t.start();
            menuservice::LoadFloorDesks(w->database(), 0);
            read.push_back(t.nsecsElapsed() / 1e6);
        }
        std::sort(read.begin(), read.end());
        std::printf("%.2f %.2f\n", ms[ms.size() / 2], read[read.size() / 2]);
        return 0;
    }
    Tform_main *main = windows.form_main();
    // Quitting closes the windows, and a closing program backs its data up: the window is taken
    // off first, so what is measured is the start to the painted floor and not that backup.
    main->installEventFilter(new TFirstPaint(main, [main] {
        printPaintedAndPeak();
        main->hide();
        QCoreApplication::quit();
    }));
    main->show();
    return app.exec();
}

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Runs one child to its end: the time from its start to its first paint (as it reports it; what
// the process does after it, such as taking its windows down, is not counted), and what it printed.
double runChild(const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    const bool bare = args.value(0) == QStringLiteral("bare");
    const long long started = monotonicNs();
    if (bare)
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_window"), {});
    else
        p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
    p.waitForFinished(60000);
    const QString printed = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    if (out)
        *out = printed;
    return (printed.section(QLatin1Char('\n'), 0, 0).toLongLong() - started) / 1e6;
}

// A and B in turn, A B A B …, after one warm-up each: the median time of each, the median of the
// ratios pair by pair (it holds when the machine's speed drifts) and the median peak memory.
struct TPair {
    double a = 0, b = 0, ratio = 0, peakA = 0, peakB = 0;
};

double middle(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TPair pairs(const QStringList &a, const QStringList &b, int runs)
{
    runChild(a);
    runChild(b);
    std::vector<double> ta, tb, ratio, pa, pb;
    for (int i = 0; i < runs; ++i) {
        QString outA, outB;
        ta.push_back(runChild(a, &outA));
        tb.push_back(runChild(b, &outB));
        ratio.push_back(ta.back() / tb.back());
        pa.push_back(outA.section(QLatin1Char('\n'), -1).toDouble());
        pb.push_back(outB.section(QLatin1Char('\n'), -1).toDouble());
    }
    return {middle(ta), middle(tb), middle(ratio), middle(pa), middle(pb)};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    if (argc > 3 && qstrcmp(argv[1], "--make-folder") == 0) {
        // A program folder to profile one start-up by hand: --make-folder FOLDER TABLES
        QCoreApplication app(argc, argv);
        makeFolder(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
        return 0;
    }

    QCoreApplication app(argc, argv);
    QTemporaryDir d20, d500;
    makeFolder(d20.path(), 20);
    makeFolder(d500.path(), 500);
    const int runs = 15;
    const QStringList bare{QStringLiteral("bare")};
    const TPair p20 = pairs({QStringLiteral("main"), d20.path()}, bare, runs);
    const TPair p500 = pairs({QStringLiteral("main"), d500.path()}, bare, runs);
    QString rebuild;
    runChild({QStringLiteral("rebuild"), d500.path()}, &rebuild);
    std::printf("start-up to the painted floor, against a bare Qt window with one label linked to Qt Widgets alone (median of %d pairs)\n", runs);
    std::printf("  qorpos,  20 tables : %6.1f ms, bare %6.1f ms, ratio %.2f (goal <= 1.2)\n", p20.a, p20.b, p20.ratio);
    std::printf("  qorpos, 500 tables : %6.1f ms, bare %6.1f ms, ratio %.2f (goal <= 1.35)\n", p500.a, p500.b, p500.ratio);
    std::printf("peak memory, 20 tables: %6.1f MiB, bare %6.1f MiB, ratio %.2f (goal <= 40 MiB)\n", p20.peakA, p20.peakB,
                p20.peakA / p20.peakB);
    const QStringList rb = rebuild.split(QLatin1Char(' '));
    std::printf("floor rebuild, 500 tables: %s ms, of which reading the tables %s ms (median of 20, goal < 25)\n",
                qPrintable(rb.value(0)), qPrintable(rb.value(1)));
    return 0;
}
