#pragma once

#include "common/money.h"

#include <QList>
#include <QString>

#include <optional>

#include "data/list_query.h"

class TDatabase;

// A settled order as the history shows it, read on the program's connection; amounts by the one
// pricing rule. Reads raise EDatabaseError when they fail.

struct TOrderRecord {
    QString title, ordid, addtime, bh, nums, ydtel, yj, ydtruename, fwy;
    TMoney price, shishou, zhaoling;
    TMoney allprice; // the bill before its discount
    int percent = 100;
    TMoney percentOff, amountOff, roundingOff;
    // 反结账: reopened after settling, when and why.
    bool reversed = false;
    QString reversetime, reversereason;
};

// How the history names an order that was reopened.
inline const QString kReversedMark = QStringLiteral("【已反结账】");

struct TOrderLine {
    QString title;
    TMoney unitPrice;
    QString quantity; // as stored
    TMoney amount;
    QString sku;
};

namespace orderservice {

TListQuery OrderList(); // what the order history reads: orders not deleted, newest first
TListQuery OrderList(int cashierId); // the same, of the orders one account settled (0: everyone's)

std::optional<TOrderRecord> LoadOrder(TDatabase &db, int orderId);
QList<TOrderLine> LoadOrderLines(TDatabase &db, int orderId); // every line settled to it, by id

} // namespace orderservice
