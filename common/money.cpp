/*
 * Converts doubles and typed text to whole cents, and cents back to text. fromYuan turns a
 * non-finite number into zero, while parse answers nullopt for text it can't read whole, so
 * callers can tell a refusal from an amount of 0.
 */
#include "common/money.h"

#include <cmath>

TMoney TMoney::fromYuan(double yuan)
{
    if (!std::isfinite(yuan))
        return TMoney();
    // The cent nearest to the stored double: 0.285 is kept as 0.28499…, so round the hundredfold
    // value after taking off what binary fractions add.
    const double hundred = yuan * 100.0;
    // 0.285 × 100 is 28.4999…; rounding at six decimals makes it 28.5, and llround then gives 29
    // cents.
    return TMoney(static_cast<qint64>(std::llround(std::round(hundred * 1e6) / 1e6)));
}

std::optional<TMoney> TMoney::parse(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && t[i] == QLatin1Char('-')) {
        negative = true;
        ++i;
    }
    qint64 whole = 0;
    int wholeDigits = 0;
    while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) {
        if (++wholeDigits > 13) // far beyond any bill; keeps the cents inside 64 bits
            return std::nullopt;
        whole = whole * 10 + (t[i].unicode() - '0');
        ++i;
    }
    qint64 fraction = 0;
    int fractionDigits = 0;
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) {
            if (++fractionDigits > 2)
                return std::nullopt;
            fraction = fraction * 10 + (t[i].unicode() - '0');
            ++i;
        }
        // "3.5" means 50 cents, not 5.
        if (fractionDigits == 1)
            fraction *= 10;
    }
    // "1,000" stops at the comma and "-" has no digit, so both fail; ".5" and "5." pass.
    if (i != t.size() || (wholeDigits == 0 && fractionDigits == 0))
        return std::nullopt;
    const qint64 cents = whole * 100 + fraction;
    return TMoney(negative ? -cents : cents);
}

QString TMoney::toString() const
{
    const qint64 a = FCents < 0 ? -FCents : FCents;
    // The sign is written apart because -5 / 100 is 0 and would lose it.
    return QStringLiteral("%1%2.%3").arg(FCents < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}
