#include "printing/tickets_print.h"

#include "common/time_and_numbers.h"
#include "common/number_text.h"
#include "platform/print_surface.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

const QString kPrintDone = QStringLiteral("打印完成");
const QString kPrintSent = QStringLiteral("已发送（该打印机不回报状态）");

QString rawPrinterAddress(const TPrintSettings &settings)
{
    const QString name = settings.printerName.trimmed();
    if (!settings.noStatus || name.contains(QStringLiteral("nostatus")))
        return name;
    return name + (name.contains(QLatin1Char('?')) ? QStringLiteral("&nostatus") : QStringLiteral("?nostatus"));
}
const QString kPrintNoPrinter = QStringLiteral("请先设置打印机");
const QString kPrintColumns = QStringLiteral("列间距设置错误，请在软件设置中设置");
const QString kPrintBadLayout = QStringLiteral("小票格式错误");
const QString kPrintBadSettings = QStringLiteral("打印设置错误，请在软件设置中设置");

namespace {
const QString kFace = QStringLiteral("宋体");

// Drops every comma that stands right before a closing bracket, outside strings.
QString withoutTrailingCommas(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            out += c;
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                out += text[++i];
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char(',')) {
            qsizetype j = i + 1;
            while (j < text.size() && text[j].isSpace())
                ++j;
            if (j < text.size() && (text[j] == QLatin1Char(']') || text[j] == QLatin1Char('}')))
                continue;
        }
        out += c;
    }
    return out;
}

int dotsX(TPrintSurface &s, double cm)
{
    return static_cast<int>(std::ceil(s.dpiX() * cm / 2.54));
}

int dotsY(TPrintSurface &s, double cm)
{
    return static_cast<int>(std::ceil(s.dpiY() * cm / 2.54));
}
} // namespace

bool ReadLayout(const QString &layout, QList<QList<QJsonObject>> &rows)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(withoutTrailingCommas(layout).toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return false;
    rows.clear();
    for (const QJsonValue &r : doc.array()) {
        if (!r.isArray())
            return false;
        QList<QJsonObject> cells;
        for (const QJsonValue &c : r.toArray()) {
            if (!c.isObject())
                return false;
            cells << c.toObject();
        }
        rows << cells;
    }
    return true;
}

int GetSafeInteger(const QJsonObject &cell, const QString &key, int def)
{
    const QJsonValue v = cell.value(key);
    if (v.isUndefined() || v.isNull())
        return def;
    if (v.isDouble())
        return static_cast<int>(std::lround(v.toDouble()));
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isString()) {
        const QString t = v.toString();
        bool ok = false;
        const int n = t.toInt(&ok, 10);
        return ok ? n : 0;
    }
    return 0;
}

QString GetSafeString(const QJsonObject &cell, const QString &key, const QString &def)
{
    const QJsonValue v = cell.value(key);
    if (v.isUndefined() || v.isNull())
        return def;
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return FloatToStrG(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return def;
}

double gettextwidth(TPrintSurface &surface, const QString &text, int points)
{
    return surface.screenTextWidth(text, kFace, points) / surface.screenDpiX() * 25.4;
}

QString addprint(const QString &layout, const TPrintSettings &settings, TPrintSurface &surface)
{
    double top = 0;
    double hg = 0;
    const QString sizeText = settings.size.trimmed();
    if (!TryStrToFloatC(settings.top, top) || !TryStrToFloatC(settings.hg, hg) || !IsInt(sizeText))
        return kPrintBadSettings;
    const int baseSize = sizeText.toInt();
    // Values that cannot make a ticket are refused before anything prints: a size of nothing or
    // past any paper, a margin or line height that is negative or not finite or longer than a
    // metre of roll.
    if (baseSize <= 0 || baseSize > 200 || !std::isfinite(top) || !std::isfinite(hg) || top < 0 || hg < 0 || top > 100 || hg > 100)
        return kPrintBadSettings;
    // A full-width comma ("，") separates the columns as well as ",".
    const QString lieju = QString(settings.lieju).replace(QChar(0xFF0C), QLatin1Char(',')).trimmed();

    const QStringList installed = surface.printers();
    if (!installed.contains(settings.printerName, Qt::CaseSensitive))
        return kPrintNoPrinter;
    surface.selectPrinter(settings.printerName);
    // A stopped or refusing queue would swallow the ticket: say so instead.
    const QString why = surface.notReady();
    if (!why.isEmpty())
        return QStringLiteral("打印机未就绪：") + why;

    QList<QList<QJsonObject>> rows;
    if (!ReadLayout(layout, rows))
        return kPrintBadLayout;
    QList<double> columns;
    for (const QString &piece : SplitStrings(lieju, QStringLiteral(","))) {
        double v = 0;
        columns << (TryStrToFloatC(piece, v) ? v : 0);
        if (!std::isfinite(columns.last()) || columns.last() < 0 || columns.last() > 100)
            return kPrintBadSettings;
    }
    const int N = static_cast<int>(columns.size());
    // A column that starts past the paper would print nothing of its text.
    const double paperMm = surface.dpiX() > 0 ? surface.pageWidthDots() * 25.4 / surface.dpiX() : 0;
    for (double c : columns)
        if (paperMm > 0 && c * 10 >= paperMm)
            return kPrintBadSettings;
    const double w20 = gettextwidth(surface, QStringLiteral("--------------------"), baseSize);

    const double W = surface.pageWidthDots() * 25.4 / surface.dpiX() - 2;
    // As many hyphens as fit the printable width, never one past it.
    const int hyphens = w20 > 0 ? static_cast<int>(std::floor(W / (w20 / 20))) : 0;
    const QString linestr = hyphens > 0 ? QString(hyphens, QLatin1Char('-')) : QString();
    for (const QList<QJsonObject> &row : rows)
        if (row.size() > N)
            return kPrintColumns;

    // A cell's text in lines: "<br>" breaks, and a text wider than its column wraps inside it, so
    // nothing prints over the next column.
    auto cellLines = [&](const QString &text, int c, int cells, int size, bool iscenter) {
        QStringList out;
        // The room up to the next cell of the row; the row's last cell may run to the edge.
        const double limit = iscenter ? W : (c + 1 < cells ? columns[c + 1] * 10 : W) - columns[c] * 10 - 1;
        for (const QString &part : SplitStrings(text, QStringLiteral("<br>"))) {
            if (limit <= 0 || gettextwidth(surface, part, size) <= limit) {
                out << part;
                continue;
            }
            QString line;
            for (const QChar ch : part) {
                if (!line.isEmpty() && gettextwidth(surface, line + ch, size) > limit) {
                    out << line;
                    line.clear();
                }
                line += ch;
            }
            out << line;
        }
        return out;
    };

    // Every row laid out once: its cells' lines (wrapped, "<br>" broken) and its height, the
    // tallest cell; a row without cells is as high as the line before it.
    struct TLaidRow {
        QList<QStringList> texts;
        double height = 0;
    };
    QList<TLaidRow> laid;
    double ticketHeight = 0;
    double lastLh = hg;
    for (const QList<QJsonObject> &row : rows) {
        TLaidRow l;
        for (int c = 0; c < row.size(); ++c) {
            const QJsonObject &cell = row[c];
            const int size = GetSafeInteger(cell, QStringLiteral("size"), baseSize);
            const bool isline = GetSafeInteger(cell, QStringLiteral("isline"), 0) == 1;
            const bool iscenter = GetSafeInteger(cell, QStringLiteral("iscenter"), 0) == 1;
            const QString text = isline ? linestr : GetSafeString(cell, QStringLiteral("title"), QString());
            l.texts << (isline ? QStringList{text} : cellLines(text, c, static_cast<int>(row.size()), size, iscenter));
            lastLh = size == baseSize ? hg : static_cast<double>(size) / baseSize * hg;
            l.height = std::max(l.height, l.texts.last().size() * lastLh);
        }
        if (row.isEmpty())
            l.height = lastLh;
        ticketHeight += l.height;
        laid << l;
    }

    // A roll is cut to the ticket's length; a sheet goes on to a new one where it ends.
    const double pageMm = surface.pageHeightDots() > 0 ? surface.pageHeightDots() * 25.4 / surface.dpiY() : 0;
    const bool roll = surface.isRoll();
    if (roll && pageMm > 0)
        surface.setPageHeightDots(dotsY(surface, (top + ticketHeight) + top + 1));
    surface.beginDoc();
    double y = top;
    for (int r = 0; r < rows.size(); ++r) {
        const QList<QJsonObject> &row = rows[r];
        double rowStartY = y;
        if (!roll && pageMm > 0 && rowStartY > top && (rowStartY + laid[r].height) * 10 > pageMm - 5) {
            surface.newPage();
            rowStartY = top;
        }
        for (int c = 0; c < row.size(); ++c) {
            const QJsonObject &cell = row[c];
            const bool iscenter = GetSafeInteger(cell, QStringLiteral("iscenter"), 0) == 1;
            const bool isdel = GetSafeInteger(cell, QStringLiteral("isdel"), 0) == 1;
            const bool isbold = GetSafeInteger(cell, QStringLiteral("isbold"), 0) == 1;
            const int size = GetSafeInteger(cell, QStringLiteral("size"), baseSize);
            const bool iskg = GetSafeInteger(cell, QStringLiteral("iskg"), 0) == 1;
            const double lh = size == baseSize ? hg : static_cast<double>(size) / baseSize * hg;
            surface.setFont(kFace, size,
                            isbold ? TPrintSurface::TStyle::Bold : (isdel ? TPrintSurface::TStyle::StrikeOut : TPrintSurface::TStyle::Regular));
            const QStringList &parts = laid[r].texts[c];
            // Quantities and amounts after a row's first cell stand right-aligned in their
            // column, 1 mm before the next one (or the paper's edge).
            QString figure = parts.size() == 1 ? parts.first().trimmed() : QString();
            figure.remove(QStringLiteral("￥"));
            const bool rightAligned = c >= 1 && !iscenter && !figure.isEmpty() && IsNumeric(figure);
            for (int i = 0; i < parts.size(); ++i) {
                double px = columns[c];
                if (iscenter)
                    px = (W - gettextwidth(surface, parts[i], size)) / 20;
                else if (rightAligned)
                    px = std::max(columns[c], (c + 1 < N ? columns[c + 1] : W / 10) - 0.1 - gettextwidth(surface, parts[i], size) / 10);
                else if (i >= 1 && iskg)
                    px = gettextwidth(surface, QStringLiteral("  "), size) / 10;
                surface.drawText(dotsX(surface, px), dotsY(surface, rowStartY + i * lh), parts[i]);
            }
        }
        y = rowStartY + laid[r].height;
    }
    surface.endDoc();
    return kPrintDone;
}
