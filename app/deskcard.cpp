/*
 * Shows one table as a square tile: the constructor places five empty labels, and setDesk fills
 * them and tints the background from the status. The colour and the status name come from two
 * static functions that compare the same status text, so they can be used without a card.
 */
#include "deskcard.h"

#include "elidedlabel.h"
#include "myfun.h"

#include <QLabel>

namespace {
const int kCardSize = 120;

QLabel *cardLabel(QWidget *card, const char *name, Qt::Alignment align, const QRect &geometry)
{
    auto *l = new QLabel(card);
    l->setObjectName(QString::fromUtf8(name));
    l->setAlignment(align);
    l->setGeometry(geometry);
    l->setAutoFillBackground(false);
    l->setAttribute(Qt::WA_TransparentForMouseEvents); // a click on a label is a click on its card
    return l;
}
} // namespace

TDeskCard::TDeskCard(QWidget *parent, int deskId) : QGroupBox(parent), FDeskId(deskId)
{
    setObjectName(QStringLiteral("desk%1").arg(deskId));
    resize(kCardSize, kCardSize);
    // Code that holds only a QObject can read the id from this property; the main window's tagOf
    // reads one of this name.
    setProperty("tag", deskId);
    // Without this the Window colour that setDesk chooses would not be painted as the card's
    // background.
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);

    const int w = kCardSize;
    const int h = kCardSize;
    // Half is 120 / 2 - 10 = 50, so the left labels span 5 to 55 and the right ones 60 to 110
    // without overlapping.
    const int half = w / 2 - 10;
    lblTopLeft = cardLabel(this, "lblTopLeft", Qt::AlignLeft | Qt::AlignTop, QRect(5, 5, half, 20));
    lblTopRight = cardLabel(this, "lblTopRight", Qt::AlignRight | Qt::AlignTop, QRect(w - half - 10, 5, half, 20));
    lblBottomLeft = cardLabel(this, "lblBottomLeft", Qt::AlignLeft | Qt::AlignBottom, QRect(5, h - 25, half, 20));
    lblBottomRight = cardLabel(this, "lblBottomRight", Qt::AlignRight | Qt::AlignBottom, QRect(w - half - 10, h - 25, half, 20));
    lblCenter = cardLabel(this, "lblCenter", Qt::AlignCenter, QRect(0, (h - 30) / 2, w, 30));
    QFont f = lblCenter->font();
    f.setPointSize(10);
    f.setBold(true);
    lblCenter->setFont(f);
    lblCenter->setMargin(3);
}

void TDeskCard::setDesk(const QString &title, const QString &bh, const QString &nums, const QString &stat, double price)
{
    // Changing a copy of the current palette leaves its other colours alone. The labels do not
    // fill their own background, so the tint shows through them.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour(stat));
    setPalette(pal);
    lblTopLeft->setText(statName(stat));
    lblTopRight->setText(bh);
    lblBottomLeft->setText(QStringLiteral("￥") + FormatPno(price, 2));
    lblBottomRight->setText(nums + QStringLiteral("人"));
    setElidedText(lblCenter, title); // a long title ends in "…" inside the card, whole in the tooltip
}

// The match is exact: any text other than "0" or "1", an empty one included, gets the last colour.
QColor TDeskCard::colour(const QString &stat)
{
    if (stat == QStringLiteral("0"))
        return QColor(225, 255, 225);
    if (stat == QStringLiteral("1"))
        return QColor(225, 225, 255);
    return QColor(255, 225, 225);
}

// Keep the cases in step with colour: a status added to only one of them would show a name and a
// tint that disagree.
QString TDeskCard::statName(const QString &stat)
{
    if (stat == QStringLiteral("0"))
        return QStringLiteral("空闲");
    if (stat == QStringLiteral("1"))
        return QStringLiteral("占用");
    return QStringLiteral("其他");
}
