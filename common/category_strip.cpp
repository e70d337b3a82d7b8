#include "common/category_strip.h"

#include <QApplication>
#include <QChildEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

TCategoryStrip::TCategoryStrip(int labelsHeight, QWidget *parent) : QScrollArea(parent), FLabelsHeight(labelsHeight)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    horizontalScrollBar()->setTracking(true);
    horizontalScrollBar()->setSingleStep(30);
    FPanel = new QWidget;
    FPanel->setObjectName(QStringLiteral("CategoryStripPanel"));
    FPanel->resize(0, labelsHeight);
    FPanel->installEventFilter(this);
    setWidget(FPanel);
    setFixedHeight(labelsHeight);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &TCategoryStrip::fitHeight);
}

void TCategoryStrip::setPanelWidth(int width)
{
    FPanel->resize(width, FLabelsHeight);
    fitHeight();
}

void TCategoryStrip::fitHeight()
{
    // The bar shows below the labels while the panel is wider than the strip.
    const bool needed = horizontalScrollBar()->maximum() > 0;
    setFixedHeight(FLabelsHeight + (needed ? horizontalScrollBar()->sizeHint().height() : 0));
}

void TCategoryStrip::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitHeight();
}

void TCategoryStrip::showLabel(QWidget *label)
{
    if (label && label->parentWidget() == FPanel)
        ensureWidgetVisible(label, 10, 0);
}

void TCategoryStrip::wheelEvent(QWheelEvent *event)
{
    // Whichever way the wheel turns, the strip moves sideways.
    const QPoint delta = event->angleDelta();
    const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(bar->value() - steps * bar->singleStep() * 3 / 120);
    event->accept();
}

bool TCategoryStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FPanel)
        return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Clicks on a label reach the panel, which tells a click from a drag.
        if (auto *w = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        break;
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            break;
        FPressed = true;
        FDragging = false;
        FPressX = qRound(me->globalPosition().x());
        FPressValue = horizontalScrollBar()->value();
        return true;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (!FPressed || !(me->buttons() & Qt::LeftButton))
            break;
        const int dx = qRound(me->globalPosition().x()) - FPressX;
        if (!FDragging && std::abs(dx) >= QApplication::startDragDistance())
            FDragging = true;
        if (FDragging)
            horizontalScrollBar()->setValue(FPressValue - dx);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            break;
        const bool wasDrag = FDragging;
        FPressed = false;
        FDragging = false;
        if (!wasDrag) {
            // The event may have started on a label and reached the panel: find the label by place.
            const QPoint at = FPanel->mapFromGlobal(me->globalPosition().toPoint());
            for (QObject *o : FPanel->children())
                if (auto *l = qobject_cast<QLabel *>(o); l && l->isVisible() && l->geometry().contains(at)) {
                    emit labelClicked(l);
                    break;
                }
        }
        return true;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}
