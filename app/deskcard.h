#pragma once

#include <QGroupBox>

class QLabel;

// One table on the floor: a 120 × 120 card coloured by status with its five texts (status,
// number, running total, guests, title). The card owns its labels and sets them itself.
class TDeskCard : public QGroupBox {
    Q_OBJECT
public:
    TDeskCard(QWidget *parent, int deskId);

    int deskId() const { return FDeskId; }
    void setDesk(const QString &title, const QString &bh, const QString &nums, const QString &stat, double price);

    static QColor colour(const QString &stat);
    static QString statName(const QString &stat);

    QLabel *lblTopLeft = nullptr;     // status name
    QLabel *lblTopRight = nullptr;    // table number
    QLabel *lblBottomLeft = nullptr;  // "￥" and the running total
    QLabel *lblBottomRight = nullptr; // guests and "人"
    QLabel *lblCenter = nullptr;      // title, 10 pt bold, elided inside the card

private:
    int FDeskId;
};
