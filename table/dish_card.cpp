/*
 * Paints a whole dish card as one widget and turns mouse clicks on its painted buttons into
 * zoneClicked signals. The setters store the state and finish in describe(), which renews the
 * accessible texts and schedules a repaint; paintEvent then draws from the stored state alone.
 * Drawing and hit testing both take their places from zoneRect, so what is seen is what can be
 * clicked. A click changes no quantity here: the number moves when the receiver calls setQuantity.
 */
#include "table/dish_card.h"

#include "table/order_manager.h"
#include "common/elided_label.h"
#include "common/time_and_numbers.h"
#include "common/number_text.h"
#include "common/number_pad.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
// The places of the card's parts, as the grid has always laid them out; on the touch screen the
// buttons are a fingertip (44 px) and the card is taller for them.
const QRect kTitleRect(6, 5, 188, 35);
// Ends before the first button: 6 + 62 = 68 on touch, where Decrease and Spec begin, and 6 + 103 =
// 109 against 119 otherwise.
QRect priceRect()
{
    return touchLayout() ? QRect(6, 52, 62, 44) : QRect(6, 52, 103, 20);
}
// Fills the gap between the two buttons exactly: 112 to 152 on touch, 144 to 169 otherwise. Move
// it together with zoneRect.
QRect quantityRect()
{
    return touchLayout() ? QRect(112, 52, 40, 44) : QRect(144, 49, 25, 25);
}

QFont sized(QFont f, int points)
{
    f.setPointSize(points);
    return f;
}
} // namespace

TDishCard::TDishCard(QWidget *parent, const TDishItem &dish) : QFrame(parent)
{
    resize(cardSize());
    setCursor(Qt::PointingHandCursor);
    // Must precede setDish, which measures the title with font() to cut it.
    setFont(sized(font(), 9));
    setAutoFillBackground(true);
    // The automatic background fill uses the Window role, so the button colour is copied into it.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setDish(dish);
}

void TDishCard::setDish(const TDishItem &dish)
{
    if (dish.caipinid != FCaipinid) {
        FCaipinid = dish.caipinid;
        setObjectName(QStringLiteral("Dish%1").arg(dish.caipinid));
        setProperty("tag", dish.caipinid);
    }
    FHasSpecs = dish.HasMultipleSpecs;
    FTitle = dish.title;
    FTitleShown = elideLines(dish.title, font(), kTitleRect.width(), 2); // two lines at most, "…" for the rest
    setToolTip(FTitleShown.contains(QChar(0x2026)) ? dish.title : QString());
    FPrice = dish.Price.display();
    // A reused card starts again at 0, so setQuantity has to follow setDish, not precede it.
    FQuantityValue = 0;
    FQuantity = QStringLiteral("0");
    FControlsShown = true;
    describe();
}

void TDishCard::setQuantity(double quantity)
{
    FQuantityValue = quantity;
    FQuantity = FloatToStrG(quantity);
    FControlsShown = true; // the quantity shows with it: between the buttons, or on the button
    describe();
}

// Hiding takes a plain dish's buttons away from both painting and hit testing. A dish with
// specifications keeps its button clickable and loses only the number in its caption.
void TDishCard::setControlsShown(bool shown)
{
    FControlsShown = shown;
    describe();
}

QString TDishCard::specText() const
{
    return FControlsShown && FQuantityValue > 0 ? QStringLiteral("选择规格(") + FloatToStrG(FQuantityValue) + QLatin1Char(')')
                                                : QStringLiteral("选择规格");
}

void TDishCard::describe()
{
    setAccessibleName(FTitle);
    setAccessibleDescription(FHasSpecs ? FPrice + QStringLiteral("，") + specText() : FPrice + QStringLiteral("，数量") + FQuantity);
    update();
}

QSize TDishCard::cardSize()
{
    return touchLayout() ? QSize(200, 100) : QSize(200, 85);
}

// Spec spans the place of both buttons, 68 to 152 + 44 = 196 on touch. NoZone gives a null
// rectangle, which contains no point.
QRect TDishCard::zoneRect(TZone zone)
{
    if (touchLayout()) {
        switch (zone) {
        case Decrease: return QRect(68, 52, 44, 44);
        case Increase: return QRect(152, 52, 44, 44);
        case Spec: return QRect(68, 52, 128, 44);
        case NoZone: break;
        }
        return QRect();
    }
    switch (zone) {
    case Decrease: return QRect(119, 49, 25, 25);
    case Increase: return QRect(169, 49, 25, 25);
    case Spec: return QRect(119, 49, 75, 25);
    case NoZone: break;
    }
    return QRect();
}

TDishCard::TZone TDishCard::zoneAt(const QPoint &p) const
{
    if (FHasSpecs)
        return zoneRect(Spec).contains(p) ? Spec : NoZone;
    if (!FControlsShown)
        return NoZone;
    for (TZone z : {Decrease, Increase})
        if (zoneRect(z).contains(p))
            return z;
    return NoZone;
}

void TDishCard::mousePressEvent(QMouseEvent *event)
{
    FPressed = event->button() == Qt::LeftButton ? zoneAt(event->position().toPoint()) : NoZone;
    if (FPressed != NoZone)
        update(zoneRect(FPressed));
    QFrame::mousePressEvent(event);
}

// A button place is clicked when the press and the release are both on it.
void TDishCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before the signal goes out, so a repaint caused by the slot shows the button raised.
    const TZone pressed = FPressed;
    FPressed = NoZone;
    if (pressed != NoZone) {
        update(zoneRect(pressed));
        // The base handler still runs after the signal, so a slot must not delete the card
        // directly.
        if (event->button() == Qt::LeftButton && zoneAt(event->position().toPoint()) == pressed)
            emit zoneClicked(FCaipinid, pressed);
    }
    QFrame::mouseReleaseEvent(event);
}

void TDishCard::drawButton(QPainter &p, TZone zone, const QString &caption, int points)
{
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = zoneRect(zone);
    option.text = caption;
    option.state |= FPressed == zone ? QStyle::State_Sunken : QStyle::State_Raised;
    p.setFont(sized(font(), points));
    // initFrom took the widget's own metrics; the caption is drawn in another size and needs the
    // painter's.
    option.fontMetrics = p.fontMetrics();
    style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
}

void TDishCard::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(kTitleRect, Qt::AlignLeft | Qt::AlignTop, FTitleShown);
    p.setFont(sized(font(), 10));
    p.setPen(QColor(244, 15, 64));
    p.drawText(priceRect(), Qt::AlignLeft | Qt::AlignVCenter, FPrice);
    if (FHasSpecs) {
        drawButton(p, Spec, specText(), 8);
        return;
    }
    if (!FControlsShown)
        return;
    drawButton(p, Decrease, QStringLiteral("-"), 18);
    drawButton(p, Increase, QStringLiteral("+"), 18);
    // drawButton leaves its own font set on the painter, so the quantity sets its font again.
    p.setFont(sized(font(), 12));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(quantityRect(), Qt::AlignCenter, FQuantity);
}
