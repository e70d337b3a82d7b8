#pragma once

#include <QString>

// Number texts that never depend on the C or OS locale: "." is always the decimal separator.

// General format with at most 15 significant digits, the shortest text that shows the value:
// 12 -> "12", 0.1 + 0.2 -> "0.3", 0.00001 -> "1E-5", 1e20 -> "1E20".
QString FloatToStrG(double value);

// Strict conversion of a whole text with "." as decimal separator (exponent allowed, no group
// separators, no "inf"/"nan"). Leading and trailing spaces are allowed.
bool TryStrToFloatC(const QString &text, double &value);
