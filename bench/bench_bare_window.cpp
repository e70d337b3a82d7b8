// The anchor of bench_startup: a bare Qt window with one label, linked to Qt Widgets alone, that
// prints the moment its first paint has been delivered (the monotonic clock, ns) and its peak memory until then
// (MiB), and ends.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>

namespace {
// Ends the program once the window has painted itself the first time.
class TFirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !FSeen) {
            // Counted once the paint has been delivered, as bench_startup counts qorpos's floor.
            FSeen = true;
            QTimer::singleShot(0, qApp, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                rusage r{};
                getrusage(RUSAGE_SELF, &r);
                std::printf("%lld\n%.1f\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, r.ru_maxrss / 1024.0);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FSeen = false;
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget w;
    QLabel label(QStringLiteral("Tavrin点餐系统"), &w);
    w.resize(1293, 741);
    TFirstPaint painted;
    w.installEventFilter(&painted);
    w.show();
    return app.exec();
}
