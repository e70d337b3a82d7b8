#pragma once

#include "common/money.h"
#include "common/states.h"

#include <QGroupBox>

// One table on the floor: a 120 × 120 card coloured by status with its five texts (status,
// number, running total, guests, title), all painted by the card itself — one widget per table,
// reused when the floor is laid out again. The texts are the card's accessible description and
// are readable through text().
class TDeskCard : public QGroupBox {
    Q_OBJECT
public:
    TDeskCard(QWidget *parent, int deskId);

    // The places of the texts, as the card has always laid them out.
    enum TPart { Status, Number, Price, Guests, Title };
    static QRect partRect(TPart part);
    static QFont titleFont(const QFont &base); // 10 pt bold

    int deskId() const { return FDeskId; }
    void setDeskId(int deskId); // a card reused for another table
    void setDesk(const QString &title, const QString &bh, const QString &nums, TDeskStat stat, TMoney price);
    void setPrice(TMoney price);
    // What the table's guests asked for from their phones: dishes of orders waiting for a waiter
    // ("扫码 3") and a call (呼叫), shown on a strip under the status until it is handled.
    // True when a call begins (the card did not show one before).
    bool setGuestsAsking(int scanDishes, bool calling);
    QString askingText() const { return FAsking; } // "扫码 3 呼叫", empty when they ask nothing
    static QRect askingRect() { return QRect(4, 25, 112, 20); }
    // What a part shows: the title as painted (cut with "…" when it does not fit), the others whole.
    QString text(TPart part) const;
    QString fullTitle() const { return FTitle; }
    QString toolTipText() const; // the whole title when the card shows it cut, else empty

    static QColor colour(TDeskStat stat);
    static QString statName(TDeskStat stat);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void textsChanged();
    void cutTitle() const;

    int FDeskId;
    mutable QString FTexts[5];
    QString FTitle; // whole
    mutable QString FElidedFrom;
    QString FPainted; // the title the cut text and the painting were made from
    QString FAsking;
    int FScanDishes = 0;
    bool FCalling = false;
};
