#include "app/table_card.h"

#include "common/widget_helpers.h"


#include <QEvent>
#include <QHash>
#include <QFontMetrics>
#include <QPainter>

namespace {
const int kCardSize = 120;
const int kHalf = kCardSize / 2 - 10;
const int kTitleMargin = 3;
} // namespace

TDeskCard::TDeskCard(QWidget *parent, int deskId) : QGroupBox(parent), FDeskId(-1)
{
    resize(kCardSize, kCardSize);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setDeskId(deskId);
}

void TDeskCard::setDeskId(int deskId)
{
    if (deskId == FDeskId)
        return;
    FDeskId = deskId;
    setObjectName(QStringLiteral("desk%1").arg(deskId));
    setProperty("tag", deskId);
}

QRect TDeskCard::partRect(TPart part)
{
    switch (part) {
    case Status: return QRect(5, 5, kHalf, 20);
    case Number: return QRect(kCardSize - kHalf - 10, 5, kHalf, 20);
    case Price: return QRect(5, kCardSize - 25, kHalf, 20);
    case Guests: return QRect(kCardSize - kHalf - 10, kCardSize - 25, kHalf, 20);
    case Title: return QRect(0, (kCardSize - 30) / 2, kCardSize, 30);
    }
    return QRect();
}

QFont TDeskCard::titleFont(const QFont &base)
{
    return sizedFont(base, 10, true);
}

void TDeskCard::setDesk(const QString &title, const QString &bh, const QString &nums, TDeskStat stat, TMoney price)
{
    const QColor fill = colour(stat);
    if (palette().color(QPalette::Window) != fill) {
        // One palette for each colour, shared by the cards that show it.
        static QHash<QRgb, QPalette> palettes;
        auto it = palettes.find(fill.rgb());
        if (it == palettes.end()) {
            QPalette pal = palette();
            pal.setColor(QPalette::Window, fill);
            it = palettes.insert(fill.rgb(), pal);
        }
        setPalette(*it);
    }
    FTexts[Status] = statName(stat);
    FTexts[Number] = bh;
    FTexts[Price] = price.display();
    FTexts[Guests] = nums + QStringLiteral("人");
    FTitle = title;
    textsChanged();
}

bool TDeskCard::setGuestsAsking(int scanDishes, bool calling)
{
    if (scanDishes == FScanDishes && calling == FCalling)
        return false;
    const bool callBegins = calling && !FCalling;
    FScanDishes = scanDishes;
    FCalling = calling;
    QStringList parts;
    if (scanDishes > 0)
        parts << QStringLiteral("扫码 %1").arg(scanDishes);
    if (calling)
        parts << QStringLiteral("呼叫");
    FAsking = parts.join(QLatin1Char(' '));
    textsChanged();
    update();
    return callBegins;
}

void TDeskCard::setPrice(TMoney price)
{
    FTexts[Price] = price.display();
    textsChanged();
}

// A long title ends in "…" inside the card, whole in the tooltip.
// The title is cut to the card when it is first painted, asked for or hovered, and again only
// when it changed: a floor of many tables measures only the titles it shows.
void TDeskCard::cutTitle() const
{
    if (FTitle == FElidedFrom)
        return;
    const QFontMetrics fm(titleFont(font()));
    FTexts[Title] = fm.elidedText(QString(FTitle).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight,
                                  partRect(Title).width() - 2 * kTitleMargin);
    FElidedFrom = FTitle;
}

bool TDeskCard::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        cutTitle(); // a title cut short shows whole in the tooltip
        setToolTip(FTexts[Title] != FTitle ? FTitle : QString());
    }
    // The group box reads its title's style and metrics on every event (a show, a move, each
    // paint) for its own title and check box; a card has neither, so its events go straight to the
    // widget's handlers (the group box's own virtual handlers still run).
    return QWidget::event(event);
}

void TDeskCard::textsChanged()
{
    if (accessibleName() != FTitle)
        setAccessibleName(FTitle);
    QString description = QStringLiteral("%1，%2号，%3，%4").arg(FTexts[Status], FTexts[Number], FTexts[Price], FTexts[Guests]);
    if (!FAsking.isEmpty())
        description += QStringLiteral("，") + FAsking;
    if (description != accessibleDescription() || FTitle != FPainted) {
        setAccessibleDescription(description);
        FPainted = FTitle;
        // A card whose texts stay as they are is not painted again; one out of sight paints its
        // new texts when it scrolls into view.
        if (!visibleRegion().isEmpty())
            update();
    }
}

QString TDeskCard::text(TPart part) const
{
    if (part == Title)
        cutTitle();
    return FTexts[part];
}

QString TDeskCard::toolTipText() const
{
    cutTitle();
    return FTexts[Title] != FTitle ? FTitle : QString();
}

void TDeskCard::changeEvent(QEvent *event)
{
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        FElidedFrom = FPainted = QString(QChar(0)); // cut and paint again in the new font
        textsChanged();
    }
}

void TDeskCard::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter p(this);
    // The frame of an untitled group box, drawn here (the style's own drawing costs more than the
    // rest of the card): a faintly shaded inside, a light inner line and the outline.
    const QColor fill = palette().color(QPalette::Window);
    const QRect outline(1, 4, width() - 1, height() - 4);
    const QRect inside = outline.adjusted(1, 1, -1, -1);
    p.fillRect(inside, fill.darker(101));
    p.setPen(fill.darker(103));
    p.drawLine(inside.topLeft(), inside.topRight());
    p.drawLine(inside.topLeft(), inside.bottomLeft());
    p.setPen(fill.darker(110));
    p.drawRect(outline.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(partRect(Status), Qt::AlignLeft | Qt::AlignTop, FTexts[Status]);
    p.drawText(partRect(Number), Qt::AlignRight | Qt::AlignTop, FTexts[Number]);
    p.drawText(partRect(Price), Qt::AlignLeft | Qt::AlignBottom, FTexts[Price]);
    p.drawText(partRect(Guests), Qt::AlignRight | Qt::AlignBottom, FTexts[Guests]);
    if (FScanDishes > 0 || FCalling) {
        // Pills the waiter sees across the room: orange for the phones' order, red for a call.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QRect pill = askingRect();
        const QFontMetrics fm(font());
        auto drawPill = [&](const QString &text, const QColor &colour) {
            const QRect r(pill.left(), pill.top(), fm.horizontalAdvance(text) + 12, pill.height());
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(r, 9, 9);
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, text);
            pill.setLeft(r.right() + 4);
        };
        if (FScanDishes > 0)
            drawPill(QStringLiteral("扫码 %1").arg(FScanDishes), QColor(0xE8, 0x59, 0x0C));
        if (FCalling)
            drawPill(QStringLiteral("呼叫"), QColor(0xC9, 0x2A, 0x2A));
        p.restore();
    }
    p.setFont(titleFont(font()));
    cutTitle();
    p.drawText(partRect(Title).adjusted(kTitleMargin, kTitleMargin, -kTitleMargin, -kTitleMargin), Qt::AlignCenter, FTexts[Title]);
}

QColor TDeskCard::colour(TDeskStat stat)
{
    return deskStatColour(stat);
}

QString TDeskCard::statName(TDeskStat stat)
{
    return deskStatName(stat);
}
