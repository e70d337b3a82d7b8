#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// An amount of money in whole cents (fen). Sums, comparisons and changes are made on the cents;
// a REAL column receives the amount as yuan with two places.
class TMoney {
public:
    constexpr TMoney() = default;
    static constexpr TMoney fromCents(qint64 cents) { return TMoney(cents); }
    // A stored or computed amount in yuan, rounded half away from zero to the cent.
    static TMoney fromYuan(double yuan);
    // What a person typed: digits with at most two decimals, an optional leading "-", spaces
    // around allowed; no exponent, no group separators, no hexadecimal. Empty means nothing typed.
    static std::optional<TMoney> parse(const QString &text);

    constexpr qint64 cents() const { return FCents; }
    double toYuan() const { return static_cast<double>(FCents) / 100.0; }
    QString toString() const; // "12.50", "-0.05"
    QString display() const { return QStringLiteral("￥") + toString(); } // "￥12.50"

    // 抹零: the small change dropped, down to the jiao (0.1) or the whole yuan.
    TMoney roundedDownToJiao() const { return TMoney(FCents - FCents % 10); }
    TMoney roundedDownToYuan() const { return TMoney(FCents - FCents % 100); }

    constexpr TMoney operator+(TMoney o) const { return TMoney(FCents + o.FCents); }
    constexpr TMoney operator-(TMoney o) const { return TMoney(FCents - o.FCents); }
    TMoney &operator+=(TMoney o)
    {
        FCents += o.FCents;
        return *this;
    }
    constexpr auto operator<=>(const TMoney &) const = default;

    // The largest amount any money field takes: 99,999,999.99 yuan.
    static constexpr TMoney maxField() { return TMoney(9999999999); }

private:
    constexpr explicit TMoney(qint64 cents) : FCents(cents) {}
    qint64 FCents = 0;
};
