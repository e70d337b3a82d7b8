// The anchor of bench_startup: a bare Qt window with one label, linked to Qt Widgets alone, that
// ends once its window has been painted and prints its peak memory (MiB).
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {
// Ends the program once the window has painted itself the first time.
class TFirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !FSeen) {
            FSeen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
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
    const int rc = app.exec();
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    std::printf("%.1f\n", r.ru_maxrss / 1024.0);
    return rc;
}
