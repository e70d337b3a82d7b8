#include "common/notice.h"

#include "common/widget_helpers.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>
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
        // A notice is read, never clicked: a tap meant for the control under it reaches the control.
        mypan->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else if (mypan->parentWidget() != window) {
        mypan->setParent(window);
    }

    const QRect area = window->property(kNoticeAreaProperty).toRect();
    mypan->setText(message);
    if (area.isValid()) {
        // The window names where a notice may sit without covering the controls of the next
        // action: centred there, and wrapped to stay inside it.
        const int width = std::min(GetWidthText(message) + 40, area.width());
        mypan->setWordWrap(width < GetWidthText(message) + 40);
        const int height = std::min(std::max(40, mypan->heightForWidth(width) + 8), area.height());
        mypan->setGeometry(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height);
    } else {
        // Placed from the window's outer size, as the notice always was; a long one wraps so that
        // it never reaches past the window's edges.
        const QSize outer = window->isWindow() ? window->frameGeometry().size() : window->size();
        const int widest = std::max(80, window->width() - 40);
        const int width = std::min(GetWidthText(message) + 40, widest);
        mypan->setWordWrap(width < GetWidthText(message) + 40);
        const int height = mypan->wordWrap() ? std::min(std::max(40, mypan->heightForWidth(width) + 8), std::max(40, window->height() - 20)) : 40;
        const int top = static_cast<int>(std::ceil((outer.height() - height) / 2.0));
        const int left = std::max(0, static_cast<int>(std::ceil((outer.width() - width) / 2.0)));
        mypan->setGeometry(left, top, width, height);
    }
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
