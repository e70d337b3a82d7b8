#include "printing/escpos.h"

#include "printing/tickets_print.h"

#include <QHash>
#include <QJsonObject>
#include <QStringEncoder>

#include <algorithm>

namespace escpos {

QByteArray init()
{
    return QByteArray("\x1b\x40", 2);
}

QByteArray bold(bool on)
{
    return QByteArray("\x1b\x45", 2) + char(on ? 1 : 0);
}

QByteArray characterSize(int w, int h)
{
    // Width goes into the high four bits and height into the low four, each less one: (2, 2) gives
    // 0x11 and (1, 1) gives 0, the normal size.
    const int n = ((std::clamp(w, 1, 8) - 1) << 4) | (std::clamp(h, 1, 8) - 1);
    return QByteArray("\x1d\x21", 2) + char(n);
}

QByteArray align(int a)
{
    return QByteArray("\x1b\x61", 2) + char(std::clamp(a, 0, 2));
}

QByteArray feed(int lines)
{
    return QByteArray("\x1b\x64", 2) + char(std::clamp(lines, 0, 255));
}

QByteArray cut()
{
    // The length is passed because the command ends in a zero byte; taken as a C string, it would
    // lose that byte.
    return QByteArray("\x1d\x56\x42\x00", 4);
}

QByteArray drawerPulse()
{
    // Here the zero byte sits in the middle, so without the length the command would end after two
    // bytes.
    return QByteArray("\x1b\x70\x00\x19\xfa", 5);
}

QByteArray text(const QString &s)
{
    QStringEncoder encoder("GB18030");
    // Where Qt offers no GB18030 converter, the text goes out as UTF-8.
    return encoder.isValid() ? QByteArray(encoder(s)) : s.toUtf8();
}

int columnsFor(int paperMm)
{
    // Anything up to 58, including 0, counts as narrow paper.
    return paperMm <= 58 ? 32 : 48;
}

int displayWidth(const QString &s)
{
    // As the printer prints it: ASCII one column, every other character two — in GB18030 it is a
    // two- or four-byte character, and the printer draws those full-width (×, ·, ①, ℃ included).
    int w = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isLowSurrogate())
            continue;
        w += s[i].unicode() < 0x80 ? 1 : 2;
    }
    return w;
}

} // namespace escpos

namespace {
using escpos::displayWidth;

// The text cut into pieces of at most `width` cells, never splitting a character.
QStringList wrap(const QString &text, int width)
{
    QStringList lines;
    QString line;
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString ch(text[i]);
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            ch += text[++i];
        const int w = displayWidth(ch);
        // With width 4, "中文a" fills 4 cells and the "a" starts a second line. The isEmpty test
        // lets a character wider than the whole width stand alone instead of producing an empty
        // line before it.
        if (used + w > width && !line.isEmpty()) {
            lines << line;
            line.clear();
            used = 0;
        }
        line += ch;
        used += w;
    }
    // Empty text still yields one empty line, so callers can take first(), and an empty title
    // prints as a blank line.
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

QString padLeft(const QString &s, int width)
{
    // Padding is counted in cells, not in QChars, to keep columns straight with Chinese text. Text
    // that is already too wide comes back unchanged.
    return QString(std::max(0, width - displayWidth(s)), QLatin1Char(' ')) + s;
}

QString padRight(const QString &s, int width)
{
    return s + QString(std::max(0, width - displayWidth(s)), QLatin1Char(' '));
}
} // namespace

QString RenderEscPos(const QString &layout, int columns, QByteArray &job)
{
    QList<QList<QJsonObject>> rows;
    if (!ReadLayout(layout, rows))
        return kPrintBadLayout;
    // Figures are never cut: each figure column of the rows with the same number of cells is as
    // wide as its widest figure on the ticket (with a space before it), never narrower than the
    // usual width; the name gets what is left, and goes on lines of its own when that is too little.
    const int usualWidth = columns <= 32 ? 7 : 10;
    QHash<int, QList<int>> figureWidths; // by the number of cells in the row
    for (const QList<QJsonObject> &row : rows) {
        if (row.size() < 2)
            continue;
        QList<int> &widths = figureWidths[static_cast<int>(row.size())];
        widths.resize(row.size() - 1, usualWidth);
        for (int c = 1; c < row.size(); ++c)
            widths[c - 1] = std::max(widths[c - 1], displayWidth(GetSafeString(row[c], QStringLiteral("title"), QString())) + 1);
    }
    job = escpos::init();
    auto line = [&](const QString &s) { job += escpos::text(s) + '\n'; };
    for (const QList<QJsonObject> &row : rows) {
        if (row.isEmpty())
            continue;
        const QJsonObject &first = row.first();
        if (row.size() == 1) {
            if (GetSafeInteger(first, QStringLiteral("isline"), 0) == 1) {
                line(QString(columns, QLatin1Char('-')));
                continue;
            }
            const bool centre = GetSafeInteger(first, QStringLiteral("iscenter"), 0) == 1;
            const bool big = GetSafeInteger(first, QStringLiteral("size"), 12) > 12;
            const bool isbold = GetSafeInteger(first, QStringLiteral("isbold"), 0) == 1;
            QString title = GetSafeString(first, QStringLiteral("title"), QString());
            if (GetSafeInteger(first, QStringLiteral("isdel"), 0) == 1)
                title += QStringLiteral("(退)");
            const int width = big ? columns / 2 : columns;
            if (centre)
                job += escpos::align(1);
            if (big)
                job += escpos::characterSize(2, 2);
            if (isbold)
                job += escpos::bold(true);
            for (const QString &part : title.split(QStringLiteral("<br>")))
                for (const QString &piece : wrap(part, width))
                    line(piece);
            if (isbold)
                job += escpos::bold(false);
            if (big)
                job += escpos::characterSize(1, 1);
            if (centre)
                job += escpos::align(0);
            continue;
        }
        // A line of the bill: the name wraps in its column; the figures stand right-aligned
        // in theirs, on the first line.
        const QList<int> &widths = figureWidths[static_cast<int>(row.size())];
        int figuresWidth = 0;
        QString figures;
        for (int c = 1; c < row.size(); ++c) {
            figures += padLeft(GetSafeString(row[c], QStringLiteral("title"), QString()), widths[c - 1]);
            figuresWidth += widths[c - 1];
        }
        QString name = GetSafeString(first, QStringLiteral("title"), QString());
        if (GetSafeInteger(first, QStringLiteral("isdel"), 0) == 1)
            name += QStringLiteral("(退)");
        const int nameWidth = columns - figuresWidth;
        if (nameWidth < 4) {
            // Figures as wide as the paper: the name above them, the figures right-aligned below.
            for (const QString &piece : wrap(name, columns))
                line(piece);
            if (figuresWidth <= columns) {
                line(padLeft(figures, columns));
            } else { // still too wide: a figure a line
                for (int c = 1; c < row.size(); ++c)
                    line(padLeft(GetSafeString(row[c], QStringLiteral("title"), QString()), columns));
            }
            continue;
        }
        const QStringList names = wrap(name, nameWidth);
        line(padRight(names.first(), nameWidth) + figures);
        for (int i = 1; i < names.size(); ++i)
            line(names[i]);
    }
    job += escpos::feed(4) + escpos::cut();
    return kPrintDone;
}

bool IsRawPrinter(const QString &printerName)
{
    // The three address forms share this prefix. Trimming and ignoring case match how
    // SendToRawPrinter reads the address.
    return printerName.trimmed().startsWith(QStringLiteral("escpos:"), Qt::CaseInsensitive);
}
