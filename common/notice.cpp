/*
 * Shows one self-closing notice at a time, using a single label, a single timer and a tick counter
 * shared by all windows. laymsg places the label, sets the counter and starts the timer if it is
 * idle; each tick lowers the counter, and the tick that finds it at 0 stops the timer and hides
 * the label. Label and timer are children of other objects and can be destroyed with them, so both
 * are held in QPointers and made again on demand.
 */
#include "notice.h"

#include "uihelpers.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {
QPointer<QLabel> mypan;
QPointer<QTimer> timermsg;
int mymsgtime = 0;
QString lastText;

QTimer *timer()
{
    if (!timermsg) {
        timermsg = new QTimer(QCoreApplication::instance());
        timermsg->setObjectName(QStringLiteral("Timermsg"));
        timermsg->setInterval(1000);
        QObject::connect(timermsg, &QTimer::timeout, [] { TimermsgTimer(); });
    }
    return timermsg;
}
} // namespace

void attachNoticeTimer(QObject *mainWindow)
{
    timer()->setParent(mainWindow);
}

QTimer *noticeTimer()
{
    return timer();
}

void laymsgText(const QString &message, QWidget *window)
{
    if (!mypan || !window || !mypan->isVisible()) {
        laymsg(message, 0, window);
        return;
    }
    // laymsg turns a countdown of 0 into 2, so the old count is put back afterwards; otherwise
    // frequent progress texts would keep prolonging the notice.
    const int keep = mymsgtime;
    laymsg(message, keep, window);
    mymsgtime = keep;
}

void laymsg(const QString &message, int seconds, QWidget *window)
{
    if (!window)
        return;
    if (!mypan) {
        mypan = new QLabel(window);
        mypan->setObjectName(QStringLiteral("mypan"));
        mypan->setAlignment(Qt::AlignCenter);
        mypan->setAutoFillBackground(true);
        QPalette pal = mypan->palette();
        pal.setColor(QPalette::Window, QColor(18, 62, 26));
        pal.setColor(QPalette::WindowText, Qt::white);
        mypan->setPalette(pal);
        mypan->setFrameShape(QFrame::NoFrame);
        mypan->setMargin(1);
    } else if (mypan->parentWidget() != window) {
        // setParent hides the label, so the show below is needed even if it was visible before.
        mypan->setParent(window);
    }

    // Placed from the window's outer size, as the notice always was.
    const QSize outer = window->isWindow() ? window->frameGeometry().size() : window->size();
    const int width = GetWidthText(message) + 40;
    const int height = 40;
    // Centred, with halves rounded up: an outer height of 601 gives 280.5, so 281. A notice wider
    // than the window gets a negative left and overhangs both sides.
    const int top = static_cast<int>(std::ceil((outer.height() - height) / 2.0));
    const int left = static_cast<int>(std::ceil((outer.width() - width) / 2.0));
    mypan->setText(message);
    mypan->setGeometry(left, top, width, height);
    mypan->show();
    mypan->raise();
    lastText = message;

    mymsgtime = seconds > 0 ? seconds : 2;
    // Enabling a running timer keeps its phase; only a stopped one starts afresh.
    if (!timer()->isActive())
        timer()->start();
}

void TimermsgTimer()
{
    // A count of 2 takes three ticks: 2 to 1, 1 to 0, then the one that hides.
    if (mymsgtime > 0) {
        --mymsgtime;
        return;
    }
    timer()->stop();
    if (mypan)
        mypan->hide();
}

QLabel *noticePanel()
{
    return mypan;
}

QString laymsgLastText()
{
    return lastText;
}

int noticeTicksLeft()
{
    return mymsgtime;
}
