/*
 * Converts doubles to text and back without asking the system locale. FloatToStrG takes digits and
 * exponent from Qt's 'e' format and places the point itself; TryStrToFloatC filters characters
 * before the C locale parses them. pricing::unitPrice cuts FloatToStrG's text after two decimals
 * and looks for its "E", so a change of format reaches prices.
 */
#include "common/number_text.h"

#include <QLocale>

#include <cmath>

QString FloatToStrG(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Also catches negative zero, which would otherwise print as "-0".
    if (value == 0)
        return QStringLiteral("0");

    // 15 significant digits as d.dddddddddddddde±x, then laid out by hand.
    const QString sci = QString::number(std::fabs(value), 'e', 14);
    const qsizetype ePos = sci.indexOf(QLatin1Char('e'));
    // Skips the point: 12.5 arrives as "1.25…e+01" and leaves "125" once the zeros are chopped.
    QString digits = sci.left(1) + sci.mid(2, ePos - 2);
    const int exp10 = sci.mid(ePos + 1).toInt(); // value = d.ddd × 10^exp10
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString out = value < 0 ? QStringLiteral("-") : QString();
    const int pointPos = exp10 + 1; // digits left of the decimal point
    // 0.0001 has pointPos -3 and stays plain; 0.00001 has -4 and becomes "1E-5". At the top, 1E15
    // is the first power of ten written with an exponent.
    if (pointPos > 15 || pointPos < -3) {
        out += digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        out += QLatin1Char('E');
        if (exp10 < 0)
            out += QLatin1Char('-');
        out += QString::number(std::abs(exp10));
    } else if (pointPos <= 0) {
        out += QStringLiteral("0.") + QString(-pointPos, QLatin1Char('0')) + digits;
    } else if (digits.size() <= pointPos) {
        out += digits + QString(pointPos - digits.size(), QLatin1Char('0'));
    } else {
        out += digits.left(pointPos) + QLatin1Char('.') + digits.mid(pointPos);
    }
    return out;
}

bool TryStrToFloatC(const QString &text, double &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Only what a plain decimal number may hold; this keeps "inf", "nan" and hex out.
    for (const QChar c : t) {
        // isDigit also accepts digits of other scripts, hence the limit to ASCII.
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-')
            && c != QLatin1Char('+') && c != QLatin1Char('e') && c != QLatin1Char('E'))
            return false;
    }
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    // Written only on success, so a caller's earlier value survives a failure.
    value = v;
    return true;
}
