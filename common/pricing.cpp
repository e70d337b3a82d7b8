#include "common/pricing.h"

#include "common/number_text.h"
#include "common/states.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace pricing {

TMoney unitPrice(double stored)
{
    if (!std::isfinite(stored))
        return TMoney();
    // Nearly every price is a whole number of cents: when the value lies within the double's own
    // error of a cent, its 15-digit text is that cent and the cut below would give it too.
    const double hundred = stored * 100.0;
    if (std::fabs(hundred) < 1e13) {
        const double nearest = std::nearbyint(hundred);
        if (std::fabs(hundred - nearest) <= 3e-16 * std::fabs(hundred))
            return TMoney::fromCents(static_cast<qint64>(nearest));
    }
    // Cut the decimal text the value is stored as (19.99 is 19.98999… in binary, yet 19.99).
    QString text = FloatToStrG(stored);
    if (text.contains(QLatin1Char('E')) || text.contains(QLatin1Char('e')))
        return TMoney::fromYuan(std::trunc(stored * 100.0) / 100.0);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text.truncate(std::min<qsizetype>(text.size(), dot + 3));
    return TMoney::parse(text).value_or(TMoney());
}

TMoney lineAmount(TMoney unit, double quantity)
{
    if (!std::isfinite(quantity))
        return TMoney();
    // Half up, away from zero; the tiny nudge takes off what binary fractions of the quantity
    // add or take (0.1 × 3 is 0.30000000000000004).
    const double cents = static_cast<double>(unit.cents()) * quantity;
    return TMoney::fromCents(std::llround(std::round(cents * 1e6) / 1e6));
}

TMoney bill(const QList<TPricedLine> &lines)
{
    TMoney sum;
    for (const TPricedLine &l : lines)
        if (isBillable(l.stat))
            sum += lineAmount(l.unitPrice, l.quantity);
    return sum;
}

QList<TMoney> split(TMoney bill, int parts)
{
    QList<TMoney> out;
    if (parts <= 0)
        return out;
    const qint64 each = bill.cents() / parts;
    qint64 left = bill.cents() - each * parts; // same sign as the bill
    for (int i = 0; i < parts; ++i) {
        qint64 c = each;
        if (left > 0) {
            ++c;
            --left;
        } else if (left < 0) {
            --c;
            ++left;
        }
        out << TMoney::fromCents(c);
    }
    return out;
}

TDiscountedBill discounted(TMoney gross, TMoney discountable, const TDiscount &d)
{
    TDiscountedBill b;
    b.gross = gross;
    const int percent = std::clamp(d.percent, 0, 100);
    const qint64 base = std::clamp<qint64>(discountable.cents(), 0, std::max<qint64>(gross.cents(), 0));
    // Cents off, half up: 88 % of 0.05 pays 0.04 (0.6 cents off rounds to 1).
    b.percentOff = TMoney::fromCents((base * (100 - percent) + 50) / 100);
    TMoney left = gross - b.percentOff;
    b.amountOff = std::clamp(d.amountOff, TMoney(), std::max(left, TMoney()));
    left = left - b.amountOff;
    const TMoney rounded = d.rounding == TRounding::Yuan   ? left.roundedDownToYuan()
                           : d.rounding == TRounding::Jiao ? left.roundedDownToJiao()
                                                           : left;
    b.roundingOff = left - rounded;
    b.due = rounded;
    return b;
}

QString describeOff(const TDiscountedBill &bill, int percent)
{
    if (bill.off().cents() <= 0)
        return QString();
    QStringList parts{QStringLiteral("原价") + bill.gross.display()};
    if (bill.percentOff.cents() > 0)
        parts << QStringLiteral("折扣(%1%) -￥%2").arg(percent).arg(bill.percentOff.toString());
    if (bill.amountOff.cents() > 0)
        parts << QStringLiteral("减免 -￥") + bill.amountOff.toString();
    if (bill.roundingOff.cents() > 0)
        parts << QStringLiteral("抹零 -￥") + bill.roundingOff.toString();
    return parts.join(QStringLiteral("，"));
}

} // namespace pricing
