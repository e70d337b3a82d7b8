/*
 * Turns times, numbers, status codes and files into text, and tests whether text is a number.
 * Whatever needs the current time gets it through one replaceable clock, while the Unix
 * conversions work only on the time passed in. Integer text is scanned here digit by digit, and
 * other numbers go to TryStrToFloatC. Unreadable number text gives 0 or false, but a file that
 * cannot be opened raises an exception.
 */
#include "common/time_and_numbers.h"

#include "common/number_text.h"

#include <QDebug>
#include <QFile>
#include <QRandomGenerator>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {
// The function-local static is built on first use, so the clock can be set even during static
// initialisation. It starts empty, which nowLocal takes as the system clock.
TClockFn &clockFn()
{
    static TClockFn fn;
    return fn;
}

qint64 unixMillis(const QDateTime &local)
{
    // toMSecsSinceEpoch applies the machine's offset at that instant, summer time included.
    return std::llabs(local.toMSecsSinceEpoch());
}
} // namespace

void setClock(TClockFn clock)
{
    clockFn() = std::move(clock);
}

QDateTime nowLocal()
{
    return clockFn() ? clockFn()() : QDateTime::currentDateTime();
}

QString getnowtime()
{
    return nowLocal().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString getordid()
{
    // The draw is 0 to 999 and is padded to three digits, so 7 is appended as 007 and the id keeps
    // its 17 characters.
    const int r = static_cast<int>(QRandomGenerator::global()->bounded(1000));
    return nowLocal().toString(QStringLiteral("yyyyMMddHHmmss"))
        + QStringLiteral("%1").arg(r, 3, 10, QLatin1Char('0'));
}

QString getunittime(const QDateTime &local)
{
    // Integer division drops the part second: 1999 ms gives 1.
    return QString::number(unixMillis(local) / 1000);
}

QString getunittimes(const QDateTime &local)
{
    return QString::number(unixMillis(local));
}

QString getunittimess(const QDateTime &local, qint64 n)
{
    return QString::number(unixMillis(local) + n);
}

QString date(qint64 seconds, const QString &format)
{
    if (seconds <= 0)
        return QString();
    // Shifting a UTC time by eight hours keeps the result independent of the machine's own zone:
    // 57600 is 16:00 UTC and comes out as 1970-01-02 00:00.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).addSecs(8 * 3600);
    const QDate d = t.date();
    const QTime tm = t.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };

    // Each letter is replaced wherever it stands, with no escape, so a format cannot carry these
    // letters as plain text.
    QString s = format;
    s.replace(QLatin1Char('Y'), QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')));
    s.replace(QLatin1Char('m'), two(d.month()));
    s.replace(QLatin1Char('d'), two(d.day()));
    s.replace(QLatin1Char('H'), two(tm.hour()));
    s.replace(QLatin1Char('i'), two(tm.minute()));
    s.replace(QLatin1Char('s'), two(tm.second()));
    // The short forms; what they put in is digits, so their order does not matter.
    s.replace(QLatin1Char('n'), QString::number(d.month()));
    s.replace(QLatin1Char('j'), QString::number(d.day()));
    s.replace(QLatin1Char('G'), QString::number(tm.hour()));
    s.replace(QLatin1Char('g'), QString::number(tm.hour() % 12));
    return s;
}

double SafeStrToFloat(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    // A decimal comma is accepted: "3,5" is parsed as "3.5".
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    double v = 0;
    if (TryStrToFloatC(t, v))
        return v;
    qDebug().noquote() << QStringLiteral("SafeStrToFloat Error: '%1' is not a valid floating point value for value: \"%2\"")
                              .arg(t, text);
    return 0;
}

bool IsInt(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // A sign or prefix without digits, such as "-" or "0x", is refused, and so is empty text.
    if (i >= n)
        return false;

    quint64 acc = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        // Testing the limit after each digit also keeps acc from overflowing, since it is at most
        // 0xFFFFFFFF before the next multiplication. "-2147483648" and "$FFFFFFFF" pass,
        // "2147483648" does not.
        acc = acc * (hex ? 16 : 10) + static_cast<quint64>(digit);
        // Hexadecimal fills all 32 bits; decimal must fit the signed range.
        const quint64 limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
        if (acc > limit)
            return false;
    }
    return true;
}

bool IsNumeric(const QString &text)
{
    // Tested first so that hexadecimal such as "$1F" counts whatever the float parser makes of it.
    if (IsInt(text))
        return true;
    double v = 0;
    return TryStrToFloatC(text, v);
}

QString FormatPno(double value, int digits)
{
    const QString g = FloatToStrG(value);
    const qsizetype dot = g.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return g + QLatin1Char('.') + QString(digits, QLatin1Char('0'));
    // Extra decimals are cut, not rounded: with two digits "2.999" becomes "2.99", and "2.5" is
    // filled up to "2.50".
    QString frac = g.mid(dot + 1);
    if (frac.size() > digits)
        frac.truncate(digits);
    else
        frac += QString(digits - frac.size(), QLatin1Char('0'));
    return g.left(dot) + QLatin1Char('.') + frac;
}

QString getcaipinstat(int stat)
{
    switch (stat) {
    case 0: return QStringLiteral("待制作");
    case 3: return QStringLiteral("已出菜");
    case 7: return QStringLiteral("已退菜");
    case 8: return QStringLiteral("已删除");
    default: return QStringLiteral("未知状态");
    }
}

QStringList SplitStrings(const QString &text, const QString &delimiter)
{
    if (delimiter.isEmpty())
        return QStringList{text};
    // Empty parts are kept so that positions hold: "a,,b" gives three entries.
    return text.split(delimiter, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QString rfileutf8(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, f.errorString()).toStdString());
    QByteArray bytes = f.readAll();
    // A UTF-8 byte order mark is not part of the text, so its three bytes go before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}
