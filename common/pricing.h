#pragma once

#include "common/states.h"

#include "common/money.h"

#include <QList>
#include <QString>

// The one pricing rule of a bill, used by every window, total, ticket and record:
// - a unit price is cut (not rounded) to the cent, as lists and tickets have always shown it
//   (3.335 → 3.33);
// - a line is its unit price times its quantity, rounded half up to the cent (3.33 × 1.5 → 5.00);
// - a bill is the sum of its billable lines.
namespace pricing {

TMoney unitPrice(double storedUnitPrice);
// An amount read back from a REAL column, as the lists show it: cut to the cent like a unit price.
inline TMoney storedAmount(double yuan) { return unitPrice(yuan); }
TMoney lineAmount(TMoney unit, double quantity);
inline TMoney lineAmount(double storedUnitPrice, double quantity) { return lineAmount(unitPrice(storedUnitPrice), quantity); }

// One line of a bill as stored: unit price, quantity and line status.
struct TPricedLine {
    double unitPrice = 0;
    double quantity = 0;
    TLineStat stat = TLineStat::Waiting;
};
// The bill: the sum of the billable lines (returned and deleted ones count nothing).
TMoney bill(const QList<TPricedLine> &lines);

// A bill split into parts as even as cents allow; the cents left over go one each to the first
// parts, so the parts always add up to the bill (100.00 in 3: 33.34, 33.33, 33.33).
QList<TMoney> split(TMoney bill, int parts);

// 抹零: the small change the cashier drops from what is left to pay.
enum class TRounding { None = 0, Jiao = 1, Yuan = 2 };

// What the cashier gives off a bill: a percentage to pay of the discountable part (88 = 八八折,
// 100 = none), then an amount off, then the small change dropped.
struct TDiscount {
    int percent = 100;
    TMoney amountOff;
    TRounding rounding = TRounding::None;
    bool isNone() const { return percent == 100 && amountOff.cents() == 0 && rounding == TRounding::None; }
};

// A bill after its discount: gross = everything billed (allprice), due = what is paid (price);
// gross − percentOff − amountOff − roundingOff = due, to the cent.
struct TDiscountedBill {
    TMoney gross, percentOff, amountOff, roundingOff, due;
    TMoney off() const { return gross - due; }
};

// The percentage applies to the discountable part only (dishes marked not discountable, and the
// table fee, keep their price), rounded half up to the cent. The amount off never takes the bill
// below 0 (it is cut to what is left); the rounding drops cents down to the jiao or the yuan.
TDiscountedBill discounted(TMoney gross, TMoney discountable, const TDiscount &discount);

// What came off a bill, as the window and the history say it: "原价￥73.97，折扣(88%) -￥7.20，抹零 -￥0.77";
// empty when nothing did.
QString describeOff(const TDiscountedBill &bill, int percent);

} // namespace pricing
