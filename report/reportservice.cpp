/*
 * Reads the stored orders of a period, adds them up into a TReport and writes such a report as
 * CSV. A period is half open, from the business day's boundary on its first day to the same time
 * after its last, and the order queries of BuildReport share that range. Prices are turned into
 * whole cents by two SQL functions, which must be registered on the connection before the queries
 * run. Category totals are added up from the finished dish list, and ReportCsv works from the
 * report alone, without the database.
 */
#include "reportservice.h"

#include "numtext.h"
#include "paths.h"
#include "pricing.h"
#include "setorloadini.h"
#include "sqlite.h"
#include "states.h"

#include <sqlite3.h>

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>

namespace {

// Query bounds are compared with addtime as text. That gives time order because the parts run from
// year to second with fixed widths, so the format must match the stored one.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString timeText(const QDateTime &t)
{
    return t.toString(kTimeFormat);
}

// Half up, to the cent.
TMoney average(TMoney sum, qint64 count)
{
    // No orders or no guests gives zero instead of a division by zero.
    if (count <= 0)
        return TMoney();
    const qint64 c = sum.cents();
    // Adding half the divisor before dividing rounds: 1000 cents over 3 is 2003 / 6 = 333, and 5
    // over 2 is 12 / 4 = 3. Integer division cuts towards zero, so a negative sum is rounded as a
    // positive one and negated: -5 over 2 gives -3.
    const qint64 q = c >= 0 ? (2 * c + count) / (2 * count) : -((-2 * c + count) / (2 * count));
    return TMoney::fromCents(q);
}

// The SQL function qor_cents. It returns an integer, so sum() adds whole cents without
// floating-point drift; NULL counts as 0.
void storedCents(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int64(ctx, 0);
        return;
    }
    sqlite3_result_int64(ctx, pricing::storedAmount(sqlite3_value_double(argv[0])).cents());
}

// The SQL function qor_line_cents: the unit price and the quantity of one line, multiplied by the
// pricing code rather than in SQL.
void lineCents(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_int64(ctx, pricing::lineAmount(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])).cents());
}

// The orders of the period as the report counts them.
const QString kCounted = QStringLiteral("addtime >= ? AND addtime < ? AND deleted = 0 AND ifnull(reversed, 0) = 0");

} // namespace

TMoney TReport::perOrder() const
{
    return average(net, orders);
}

TMoney TReport::perGuest() const
{
    return average(net, guests);
}

// A method missing from the list gives zero, the same as one without orders.
TMoney TReport::paidBy(int paytype) const
{
    for (const TPayFigure &p : byPay)
        if (p.paytype == paytype)
            return p.amount;
    return TMoney();
}

namespace reportservice {

// With a boundary of 04:00, an order at 02:30 on the 10th belongs to the 9th, and one at exactly
// 04:00 to the 10th. With midnight the calendar date stands.
QDate businessDay(const QDateTime &t, QTime boundary)
{
    return t.time() < boundary ? t.date().addDays(-1) : t.date();
}

TReportPeriod periodBetween(QDate first, QDate last, QTime boundary)
{
    // Dates given in the wrong order are exchanged, so the range cannot run backwards.
    if (last < first)
        std::swap(first, last);
    TReportPeriod p;
    p.firstDay = first;
    p.lastDay = last;
    p.from = QDateTime(first, boundary);
    // The end is exclusive. The 9th alone with a boundary of 04:00 runs from the 9th at 04:00 up
    // to, but not including, the 10th at 04:00.
    p.to = QDateTime(last.addDays(1), boundary);
    const QString f = first.toString(QStringLiteral("yyyy-MM-dd"));
    p.caption = first == last ? f : f + QStringLiteral(" 至 ") + last.toString(QStringLiteral("yyyy-MM-dd"));
    return p;
}

TReportPeriod periodOf(TPeriodKind kind, const QDateTime &now, QTime boundary)
{
    const QDate today = businessDay(now, boundary);
    switch (kind) {
    case TPeriodKind::Today: return periodBetween(today, today, boundary);
    case TPeriodKind::Yesterday: return periodBetween(today.addDays(-1), today.addDays(-1), boundary);
    case TPeriodKind::ThisWeek: {
        // dayOfWeek is 1 for Monday to 7 for Sunday: a Wednesday goes back 2 days, a Sunday 6. The
        // week then runs to its Sunday, even when that is still to come.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return periodBetween(monday, monday.addDays(6), boundary);
    }
    case TPeriodKind::ThisMonth: {
        const QDate first(today.year(), today.month(), 1);
        // One month on and one day back finds the last day whatever the month's length, leap years
        // included.
        return periodBetween(first, first.addMonths(1).addDays(-1), boundary);
    }
    }
    return periodBetween(today, today, boundary);
}

TReportPeriod periodFromTo(const QDateTime &from, const QDateTime &to)
{
    TReportPeriod p;
    p.from = from;
    p.to = to.addSecs(1); // the last second is part of it
    // These are the calendar dates of the two moments, not business days, and the caption keeps
    // the end as it was given.
    p.firstDay = from.date();
    p.lastDay = to.date();
    p.caption = timeText(from) + QStringLiteral(" 至 ") + timeText(to);
    return p;
}

QTime dayBoundary()
{
    const TIniFile ini(inipath);
    const std::optional<QString> v = ini.value(QStringLiteral("Report"), QStringLiteral("daystart"));
    // A missing entry, like one that is not a valid HH:mm time, means that the day starts at
    // midnight.
    if (!v)
        return QTime(0, 0);
    const QTime t = QTime::fromString(v->trimmed(), QStringLiteral("HH:mm"));
    return t.isValid() ? t : QTime(0, 0);
}

bool saveDayBoundary(QTime boundary)
{
    TIniFile ini(inipath);
    // Written in the same HH:mm form that dayBoundary reads; seconds are dropped. The result tells
    // whether the write worked.
    return ini.write(QStringLiteral("Report"), QStringLiteral("daystart"), boundary.toString(QStringLiteral("HH:mm")));
}

void registerMoneyFunctions(TSQLiteDatabase &db)
{
    // SQL functions belong to one connection, so BuildReport registers them on the one it is
    // given; doing so again just replaces them. Deterministic tells SQLite that equal arguments
    // give equal results.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    if (sqlite3_create_function_v2(db.handle(), "qor_cents", 1, flags, nullptr, storedCents, nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function_v2(db.handle(), "qor_line_cents", 2, flags, nullptr, lineCents, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw ESQLiteException(QString::fromUtf8(sqlite3_errmsg(db.handle())));
}

QString quantityText(qint64 thousandths)
{
    return FloatToStrG(static_cast<double>(thousandths) / 1000.0);
}

TReport BuildReport(TSQLiteDatabase &db, const TReportPeriod &period, QTime boundary)
{
    registerMoneyFunctions(db);
    TReport r;
    r.period = period;
    // Fills the two placeholders for the start, which is included, and the end, which is not.
    const QList<TSQLiteParam> range{timeText(period.from), timeText(period.to)};

    // The orders by payment method, with the totals; the orders left out are counted on the way.
    QMap<int, TPayFigure> pay;
    // Entered in advance, so that a known method without orders still gets a row of zeros.
    for (int code : kPayTypes)
        pay.insert(code, TPayFigure{code, payTypeName(code), 0, {}, {}, {}});
    {
        // Orders without a positive allprice count with the price paid: allprice 0 and price 58.00
        // add 58.00 to the gross. The fields below are read by column number, so the order of this
        // list must not change alone.
        TSQLiteTable t = db.GetTable(
            QStringLiteral("SELECT paytype, count(*), sum(CAST(nums AS INTEGER)), "
                           "sum(qor_cents(CASE WHEN allprice > 0 THEN allprice ELSE price END)), sum(qor_cents(price)), "
                           "sum(qor_cents(zkprice)), sum(qor_cents(jmprice)), sum(qor_cents(moling)), sum(qor_cents(shishou)), sum(qor_cents(zhaoling)) "
                           "FROM qor_orders WHERE ")
                + kCounted + QStringLiteral(" GROUP BY paytype"),
            range);
        for (; !t.Eof(); t.Next()) {
            const int code = static_cast<int>(t.FieldAsInteger(0));
            TPayFigure &p = pay[code];
            // An empty name marks an entry that pay[code] has just created for a code outside
            // kPayTypes. The code is added to its name, so that several such methods can be told
            // apart.
            if (p.name.isEmpty()) {
                p.paytype = code;
                p.name = payTypeName(code) + QStringLiteral("(%1)").arg(code);
            }
            p.orders = static_cast<int>(t.FieldAsInteger(1));
            p.amount = TMoney::fromCents(t.FieldAsInteger(4));
            p.received = TMoney::fromCents(t.FieldAsInteger(8));
            p.change = TMoney::fromCents(t.FieldAsInteger(9));
            r.orders += p.orders;
            r.guests += static_cast<int>(t.FieldAsInteger(2));
            r.gross += TMoney::fromCents(t.FieldAsInteger(3));
            r.net += p.amount;
            r.percentOff += TMoney::fromCents(t.FieldAsInteger(5));
            r.amountOff += TMoney::fromCents(t.FieldAsInteger(6));
            r.roundingOff += TMoney::fromCents(t.FieldAsInteger(7));
        }
    }
    // take removes the known methods in the order of kPayTypes; what remains are the other codes,
    // which follow in ascending order.
    for (int code : kPayTypes)
        r.byPay << pay.take(code);
    r.byPay << pay.values();
    {
        // An order both deleted and reversed counts as deleted only, so the two numbers do not
        // overlap.
        TSQLiteTable t = db.GetTable(QStringLiteral("SELECT sum(deleted <> 0), sum(deleted = 0 AND ifnull(reversed, 0) <> 0) FROM qor_orders "
                                                    "WHERE addtime >= ? AND addtime < ?"),
                                     range);
        r.deletedOrders = static_cast<int>(t.FieldAsInteger(0));
        r.reversedOrders = static_cast<int>(t.FieldAsInteger(1));
    }

    // By business day and by hour of the clock.
    const int shift = boundary.hour() * 60 + boundary.minute();
    // The hours start at the boundary, not at midnight: with 04:00 the list runs 4, 5, up to 23,
    // then 0 to 3.
    for (int i = 0; i < 24; ++i)
        r.byHour << THourFigure{(boundary.hour() + i) % 24, 0, {}};
    // One entry for each day, with orders or not, so that the place in the list equals the days
    // since firstDay.
    for (QDate d = period.firstDay; d.isValid() && d <= period.lastDay; d = d.addDays(1))
        r.byDay << TDayFigure{d, 0, {}};
    {
        // Moving the time back by the boundary gives the business day: with 04:00, 240 minutes
        // turn 02:30 on the 10th into 22:30 on the 9th. The hour is taken from the unshifted time.
        // The modifier's placeholder comes first in the text, so it comes first in the parameters.
        TSQLiteTable t = db.GetTable(QStringLiteral("SELECT date(addtime, ?), CAST(substr(addtime, 12, 2) AS INTEGER), count(*), sum(qor_cents(price)) "
                                                    "FROM qor_orders WHERE ")
                                         + kCounted + QStringLiteral(" GROUP BY 1, 2"),
                                     {QStringLiteral("-%1 minutes").arg(shift), range[0], range[1]});
        for (; !t.Eof(); t.Next()) {
            const QDate day = QDate::fromString(t.FieldAsString(0), QStringLiteral("yyyy-MM-dd"));
            const int hour = static_cast<int>(t.FieldAsInteger(1));
            const int orders = static_cast<int>(t.FieldAsInteger(2));
            const TMoney amount = TMoney::fromCents(t.FieldAsInteger(3));
            if (hour >= 0 && hour < 24) {
                // The reverse of the order above: with a boundary at 4, hour 2 goes to place (2 -
                // 4 + 24) % 24 = 22, the entry for hour 2.
                THourFigure &h = r.byHour[(hour - boundary.hour() + 24) % 24];
                h.orders += orders;
                h.amount += amount;
            }
            const qint64 at = period.firstDay.daysTo(day);
            // The validity check is needed because daysTo gives 0 for an invalid date, which would
            // put the amount on the first day.
            if (day.isValid() && at >= 0 && at < r.byDay.size()) {
                r.byDay[at].orders += orders;
                r.byDay[at].amount += amount;
            }
        }
    }

    // By dish: the billable lines' quantities and amounts, the returned quantities. Lines of no
    // dish (the table fee) are told apart by their name.
    QHash<QString, TDishFigure> dishes;
    // Expects three columns in a row, starting at from: billable quantity in thousandths, amount
    // in cents, returned quantity in thousandths.
    auto add = [&](const QString &key, int caipinid, const QString &title, const QString &category, TSQLiteTable &t, int from) {
        TDishFigure &d = dishes[key];
        d.caipinid = caipinid;
        d.title = title;
        d.category = category;
        d.quantity += t.FieldAsInteger(from);
        d.amount += TMoney::fromCents(t.FieldAsInteger(from + 1));
        d.returned += t.FieldAsInteger(from + 2);
    };
    // Lines with stat 0 to 6 are billed and 7 is returned. Quantities become whole thousandths, so
    // half a portion is 500, and amounts are turned into cents line by line before they are added.
    const QString sums = QStringLiteral("sum(CASE WHEN d.stat BETWEEN 0 AND 6 THEN CAST(round(d.quantity * 1000) AS INTEGER) ELSE 0 END), "
                                        "sum(CASE WHEN d.stat BETWEEN 0 AND 6 THEN qor_line_cents(d.oneprice, d.quantity) ELSE 0 END), "
                                        "sum(CASE WHEN d.stat = 7 THEN CAST(round(d.quantity * 1000) AS INTEGER) ELSE 0 END) ");
    // Repeats the conditions of kCounted with the table alias; the two must change together, or
    // dishes and totals would cover different orders.
    const QString ofPeriod = QStringLiteral("FROM qor_orders o JOIN qor_orders_detail d ON d.rootid = o.id WHERE o.addtime >= ? AND o.addtime < ? "
                                            "AND o.deleted = 0 AND ifnull(o.reversed, 0) = 0 AND d.stat BETWEEN 0 AND 7 ");
    {
        // The catalogue's names and categories; a dish no longer in it keeps the name its lines have.
        QHash<qint64, std::pair<QString, QString>> catalogue;
        TSQLiteTable c = db.GetTable(QStringLiteral("SELECT c.id, c.title, ifnull(k.title, '') FROM qor_caipin c LEFT JOIN qor_caipin_class k ON k.id = c.cid"));
        for (; !c.Eof(); c.Next())
            catalogue.insert(c.FieldAsInteger(0), {c.FieldAsString(1), c.FieldAsString(2)});
        TSQLiteTable t = db.GetTable(QStringLiteral("SELECT d.caipinid, ") + sums + ofPeriod + QStringLiteral("AND d.caipinid <> 0 GROUP BY d.caipinid"),
                                     range);
        for (; !t.Eof(); t.Next()) {
            const qint64 id = t.FieldAsInteger(0);
            auto it = catalogue.constFind(id);
            QString title, category;
            if (it != catalogue.constEnd()) {
                title = it->first;
                category = it->second;
            } else {
                // The line with the highest id supplies the name, so a dish that was renamed in
                // between shows its latest one.
                title = db.GetTable(QStringLiteral("SELECT title FROM qor_orders_detail WHERE caipinid = ? ORDER BY id DESC LIMIT 1"), {id})
                            .FieldAsString(0);
            }
            if (category.isEmpty())
                category = QStringLiteral("未分类");
            add(QString::number(id), static_cast<int>(id), title, category, t, 1);
        }
        TSQLiteTable fees = db.GetTable(QStringLiteral("SELECT d.title, max(ifnull(d.isfee, 0)), ") + sums + ofPeriod
                                            + QStringLiteral("AND d.caipinid = 0 GROUP BY d.title"),
                                        range);
        for (; !fees.Eof(); fees.Next()) {
            const QString title = fees.FieldAsString(0);
            // The prefix keeps these keys apart from the dish ids, which are plain numbers. One
            // line marked as a fee is enough to put the title under 桌位费.
            add(QStringLiteral("0:") + title, 0, title, fees.FieldAsInteger(1) ? QStringLiteral("桌位费") : QStringLiteral("未分类"), fees, 2);
        }
    }
    r.byDish = dishes.values();
    // A hash gives its values in no fixed order. Quantity and then title settle equal amounts, so
    // that the list and the top ten do not change places between queries.
    std::sort(r.byDish.begin(), r.byDish.end(), [](const TDishFigure &a, const TDishFigure &b) {
        if (a.amount != b.amount)
            return a.amount > b.amount;
        if (a.quantity != b.quantity)
            return a.quantity > b.quantity;
        return a.title < b.title;
    });
    QHash<QString, TCategoryFigure> categories;
    for (const TDishFigure &d : r.byDish) {
        // Added up from the dish list, so the categories agree with it and include the table fees.
        TCategoryFigure &c = categories[d.category];
        c.title = d.category;
        c.quantity += d.quantity;
        c.amount += d.amount;
        c.returned += d.returned;
    }
    r.byCategory = categories.values();
    std::sort(r.byCategory.begin(), r.byCategory.end(), [](const TCategoryFigure &a, const TCategoryFigure &b) {
        return a.amount != b.amount ? a.amount > b.amount : a.title < b.title;
    });
    return r;
}

namespace {
// A field of the CSV: quoted when it holds a separator, a quote or a line break. A name that a
// spreadsheet would take for a formula (=, +, -, @ first) is kept as text.
QString csvField(const QString &text, bool isText)
{
    // Only names get the apostrophe; a figure such as -1.50 must stay a number. It is added before
    // the quoting so that it ends up inside the quotes.
    QString t = text;
    if (isText && !t.isEmpty() && QStringLiteral("=+-@").contains(t[0]))
        t.prepend(QLatin1Char('\''));
    if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r'))) {
        // Quotes inside are doubled before the outer ones are added, otherwise those would be
        // doubled too.
        t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        t = QLatin1Char('"') + t + QLatin1Char('"');
    }
    return t;
}
} // namespace

QByteArray ReportCsv(const TReport &r)
{
    QString out;
    // The first cells of a row are names, the rest figures.
    auto row = [&out](const QStringList &cells, int textCells = 1) {
        // Header rows pass their full length as textCells, so that each heading is treated as a
        // name.
        QStringList fields;
        for (int i = 0; i < cells.size(); ++i)
            fields << csvField(cells[i], i < textCells);
        out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    auto blank = [&out] { out += QStringLiteral("\r\n"); };
    row({QStringLiteral("营业报表"), r.period.caption}, 2);
    row({QStringLiteral("订单数"), QString::number(r.orders)});
    row({QStringLiteral("客人数"), QString::number(r.guests)});
    row({QStringLiteral("营业额(原价)"), r.gross.toString()});
    row({QStringLiteral("折扣"), r.percentOff.toString()});
    row({QStringLiteral("减免"), r.amountOff.toString()});
    row({QStringLiteral("抹零"), r.roundingOff.toString()});
    row({QStringLiteral("优惠合计"), r.discounts().toString()});
    row({QStringLiteral("实收(净额)"), r.net.toString()});
    row({QStringLiteral("单均"), r.perOrder().toString()});
    row({QStringLiteral("人均"), r.perGuest().toString()});
    row({QStringLiteral("已反结账(未计入)"), QString::number(r.reversedOrders)});
    row({QStringLiteral("已删除(未计入)"), QString::number(r.deletedOrders)});
    blank();
    row({QStringLiteral("支付方式"), QStringLiteral("单数"), QStringLiteral("金额"), QStringLiteral("实收"), QStringLiteral("找零")}, 5);
    for (const TPayFigure &p : r.byPay)
        row({p.name, QString::number(p.orders), p.amount.toString(), p.received.toString(), p.change.toString()});
    blank();
    row({QStringLiteral("菜品"), QStringLiteral("分类"), QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("退菜数")}, 5);
    for (const TDishFigure &d : r.byDish)
        row({d.title, d.category, quantityText(d.quantity), d.amount.toString(), quantityText(d.returned)}, 2);
    blank();
    row({QStringLiteral("菜品分类"), QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("退菜数")}, 4);
    for (const TCategoryFigure &c : r.byCategory)
        row({c.title, quantityText(c.quantity), c.amount.toString(), quantityText(c.returned)});
    blank();
    row({QStringLiteral("时段"), QStringLiteral("单数"), QStringLiteral("金额")}, 3);
    // The end hour wraps round, so the last hour of the clock reads 23:00-00:00.
    for (const THourFigure &h : r.byHour)
        row({QStringLiteral("%1:00-%2:00").arg(h.hour, 2, 10, QLatin1Char('0')).arg((h.hour + 1) % 24, 2, 10, QLatin1Char('0')),
             QString::number(h.orders), h.amount.toString()});
    blank();
    row({QStringLiteral("营业日"), QStringLiteral("单数"), QStringLiteral("金额")}, 3);
    for (const TDayFigure &d : r.byDay)
        row({d.day.toString(QStringLiteral("yyyy-MM-dd")), QString::number(d.orders), d.amount.toString()});
    // The leading bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding and show the Chinese text correctly.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace reportservice
