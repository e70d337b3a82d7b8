/*
 * Shrinks and moves top-level windows so that they fit the free area of their screen. fitToScreen
 * keeps the design size, and whether it is fixed, in dynamic properties of the window and installs
 * an event filter that runs fitNow at each show. fitNow measures the frame, then computes size and
 * position with the two pure functions. A fixed window is sized from its stored design each time,
 * so an earlier shrink does not carry over to a larger screen.
 */
#include "common/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {
const char *const kDesigned = "designedSize";
const char *const kFixed = "designedFixed";
const char *const kWatched = "fittedToScreen";
// What a window manager usually adds before it has told us: a title bar and thin borders.
const QMargins kAssumedFrame(4, 32, 4, 4);

// The margins are the gaps between the outer and the inner rectangle. All four are 0 while the
// window manager has not framed the window; only then, on X11, is the assumed frame used. A window
// marked WA_DontShowOnScreen never gets a frame and keeps the zeros.
QMargins frameOf(const QWidget *w)
{
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    const QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    return m.isNull() && !w->testAttribute(Qt::WA_DontShowOnScreen) && QGuiApplication::platformName() == QLatin1String("xcb")
        ? kAssumedFrame
        : m;
}

QScreen *screenFor(const QWidget *w)
{
    // No screen is found when the window's centre lies outside all of them, hence the fallbacks;
    // the result is null only without a primary screen.
    if (QScreen *s = QGuiApplication::screenAt(w->frameGeometry().center()))
        return s;
    if (QScreen *s = w->screen())
        return s;
    return QGuiApplication::primaryScreen();
}

// The window's controls go onto one page of the design size inside a scroll area that fills the
// window, so a window smaller than its design scrolls instead of cutting controls off.
void putOnScrollingPage(QWidget *window, const QSize &designed)
{
    if (window->findChild<QScrollArea *>(QStringLiteral("ScreenFitPage"), Qt::FindDirectChildrenOnly))
        return;
    auto *page = new QScrollArea(window);
    page->setObjectName(QStringLiteral("ScreenFitPage"));
    page->setFrameShape(QFrame::NoFrame);
    // The content keeps its design size, so scroll bars appear instead of the controls being
    // squeezed.
    page->setWidgetResizable(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("ScreenFitContent"));
    content->setFixedSize(designed);
    const QObjectList children = window->children(); // reparenting changes the list
    for (QObject *o : children) {
        auto *child = qobject_cast<QWidget *>(o);
        if (!child || child == page || child->isWindow())
            continue;
        // Read before setParent, which hides the widget. The attribute tells a child hidden on
        // purpose from one that has merely not been shown yet.
        const bool hidden = child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
        const QRect at = child->geometry();
        child->setParent(content);
        child->setGeometry(at);
        child->setVisible(!hidden);
    }
    page->setWidget(content);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    // A child added to a window already being shown stays hidden until it is shown itself.
    page->show();
}

class TScreenFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            fitNow(static_cast<QWidget *>(watched));
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

// For a 1200×900 design, a frame of 4, 32, 4, 4 and a free area of 1366×768, the client is
// 1200×732 (768 − 32 − 4). It is at least 1×1 even where the frame leaves no room.
QSize fittedClientSize(const QSize &designed, const QMargins &frame, const QRect &available)
{
    return QSize(std::max(1, std::min(designed.width(), available.width() - frame.left() - frame.right())),
                 std::max(1, std::min(designed.height(), available.height() - frame.top() - frame.bottom())));
}

QPoint fittedFramePos(const QPoint &wanted, const QSize &client, const QMargins &frame, const QRect &available)
{
    const int fw = client.width() + frame.left() + frame.right();
    const int fh = client.height() + frame.top() + frame.bottom();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a frame larger than the area thus sits at its left and top edge. With a frame 1208
    // wide on 1366, a wanted x of 300 becomes 158.
    const int x = std::clamp(wanted.x(), available.left(), std::max(available.left(), available.left() + available.width() - fw));
    const int y = std::clamp(wanted.y(), available.top(), std::max(available.top(), available.top() + available.height() - fh));
    return QPoint(x, y);
}

void fitToScreen(QWidget *window)
{
    window->setProperty(kDesigned, window->size());
    window->setProperty(kFixed, window->minimumSize() == window->maximumSize());
    // A repeated call renews the design size but adds no second filter. The filter is the window's
    // child and is destroyed with it.
    if (!window->property(kWatched).toBool()) {
        window->setProperty(kWatched, true);
        window->installEventFilter(new TScreenFitter(window));
    }
}

void fitNow(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    const QSize designed = window->property(kDesigned).isValid() ? window->property(kDesigned).toSize() : window->size();
    QScreen *screen = screenFor(window);
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    const QSize client = fittedClientSize(designed, frame, available);

    if (window->property(kFixed).toBool()) {
        // A window with a layout of its own is only made smaller. The scrolling page brings a
        // layout too, so it is built once.
        if (client != designed && !window->layout())
            putOnScrollingPage(window, designed);
        window->setFixedSize(client);
    } else {
        // Lowered first, because resize() does not go below the minimum size.
        window->setMinimumSize(window->minimumSize().boundedTo(client));
        const QSize now = window->size();
        // A resizable window keeps the size it was given, as far as the screen allows.
        window->resize(now.boundedTo(fittedClientSize(now.expandedTo(QSize(1, 1)), frame, available)));
    }
    // Computed after resizing, since the position depends on the final size. move() places the
    // frame's corner, the same point that is compared here.
    const QPoint pos = fittedFramePos(window->frameGeometry().topLeft(), window->size(), frame, available);
    if (pos != window->frameGeometry().topLeft())
        window->move(pos);
}
