#pragma once

#include <QFrame>

struct TDishItem;

// One dish of the ordering grid, 200 × 85: its name (two lines at most), its price and either the
// "-", quantity, "+" controls or the "选择规格" button of a dish with specifications — all painted
// by the card itself, one widget per dish, reused when the grid is read again. A click on a button
// place is told through zoneClicked; the texts are readable through the accessors and are the
// card's accessible name and description.
class TDishCard : public QFrame {
    Q_OBJECT
public:
    enum TZone { NoZone, Decrease, Increase, Spec };

    TDishCard(QWidget *parent, const TDishItem &dish);

    void setDish(const TDishItem &dish);
    int caipinid() const { return FCaipinid; }
    bool hasSpecs() const { return FHasSpecs; }
    // A plain dish shows the quantity between "-" and "+"; a dish with specifications shows it on
    // its button ("选择规格(3)").
    void setQuantity(double quantity);
    void setControlsShown(bool shown);
    bool controlsShown() const { return FControlsShown; }

    QString titleText() const { return FTitleShown; } // as painted: cut with "…" when too long
    QString fullTitle() const { return FTitle; }
    QString priceText() const { return FPrice; }
    QString quantityText() const { return FQuantity; }
    QString specText() const; // the button's caption
    static QRect zoneRect(TZone zone);
    static QSize cardSize(); // the grid's step is this and 10 px
    TZone zoneAt(const QPoint &p) const;

signals:
    void zoneClicked(int caipinid, TDishCard::TZone zone);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void describe();
    void drawButton(QPainter &p, TZone zone, const QString &caption, int points);

    int FCaipinid = 0;
    bool FHasSpecs = false;
    bool FControlsShown = true;
    double FQuantityValue = 0;
    QString FTitle, FTitleShown, FPrice, FQuantity = QStringLiteral("0");
    TZone FPressed = NoZone;
};
