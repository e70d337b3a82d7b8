/*
 * Turns the settled orders of a period into the figures of the business report and writes them out
 * as CSV. A TReportPeriod fixes the time range and the list of days; BuildReport runs the queries
 * of Statements over it, orders first, because the ids counted there decide which lines are added
 * up. TLineKinds gathers equal lines so that each kind is priced once, and the dish figures made
 * from them are summed again into categories. BuildReport and saveDayBoundary check permission
 * first and report a refusal by throwing.
 */
#include "report/report_service.h"

#include "people/staff_service.h"

#include "common/number_text.h"
#include "common/paths.h"
#include "common/pricing.h"
#include "data/row_stream.h"
#include "data/settings_file.h"
#include "data/database.h"
#include "common/states.h"

#include <QHash>
#include <QMap>

#include <functional>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Fixed widths with the largest unit first make text order equal to time order, which the
// comparisons with addtime in the order query rely on.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString timeText(const QDateTime &t)
{
    return t.toString(kTimeFormat);
}

// Half up, to the cent.
TMoney average(TMoney sum, qint64 count)
{
    // A period without orders or guests averages to zero instead of dividing by zero.
    if (count <= 0)
        return TMoney();
    const qint64 c = sum.cents();
    // Adding half the divisor before the integer division rounds: 5 cents over 2 gives (10 + 2) /
    // 4 = 3. Integer division cuts towards zero, so a negative sum is rounded by its size and
    // negated: -5 over 2 gives -3.
    const qint64 q = c >= 0 ? (2 * c + count) / (2 * count) : -((-2 * c + count) / (2 * count));
    return TMoney::fromCents(q);
}

// A report's statement with its rows handed over one at a time (see ForEachRow).
void feed(TDatabase &db, const reportservice::TReportStatement &s, const std::function<void(const TRowValues &)> &onRow)
{
    ForEachRow(db, s.sql, s.params, onRow);
}

// Reads count decimal digits starting at from, or returns -1 at the first character that is no
// digit. The caller makes sure that the text is long enough.
int digits(const char *t, int from, int count)
{
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        if (t[i] < '0' || t[i] > '9')
            return -1;
        v = v * 10 + (t[i] - '0');
    }
    return v;
}

// Lines of one kind add up by the pricing rule: the same unit price and quantity make the same
// amount, so each kind is priced once and multiplied by its count. A dish has few kinds (its
// price, a quantity or two, now and then returned), kept beside it and found by looking along.
struct TLineKind {
    qint64 caipinid;
    int returned; // 0 billable, 1 returned
    int fee;
    double unit, quantity;
    qint64 count;
};

// Filled line by line with add, then walked once with forEach. Dishes in the vector come in
// ascending id order, those in the map in no fixed order, so results must not depend on the order.
class TLineKinds {
public:
    void add(qint64 caipinid, int returned, int fee, double unit, double quantity)
    {
        std::vector<TLineKind> &list = slot(caipinid);
        // The doubles are compared exactly on purpose: values that differ in the last bit merely
        // form another kind, which is priced separately.
        for (TLineKind &k : list)
            if (k.unit == unit && k.quantity == quantity && k.returned == returned && k.fee == fee) {
                ++k.count;
                return;
            }
        list.push_back(TLineKind{caipinid, returned, fee, unit, quantity, 1});
    }
    template <typename F>
    void forEach(F &&f) const
    {
        for (const std::vector<TLineKind> &list : FByDish)
            for (const TLineKind &k : list)
                f(k);
        for (const auto &[id, list] : FOthers)
            for (const TLineKind &k : list)
                f(k);
    }

private:
    // Finds the list of a dish, creating it when needed. The reference is for immediate use, since
    // a later call may resize the vector and move the lists.
    std::vector<TLineKind> &slot(qint64 caipinid)
    {
        // The limit of 1048576 keeps one very large id from blowing up the vector; such ids and
        // negative ones go to the map.
        if (caipinid >= 0 && caipinid < (1 << 20)) {
            if (static_cast<size_t>(caipinid) >= FByDish.size())
                FByDish.resize(static_cast<size_t>(caipinid) + 1);
            return FByDish[static_cast<size_t>(caipinid)];
        }
        return FOthers[caipinid];
    }
    std::vector<std::vector<TLineKind>> FByDish; // dish ids as most shops have them
    std::unordered_map<qint64, std::vector<TLineKind>> FOthers;
};
} // namespace

TMoney TReport::topUpTotal() const
{
    TMoney total;
    for (const memberservice::TTopUpFigure &t : topUps)
        total += t.amount;
    return total;
}

TMoney TReport::perOrder() const
{
    return average(net, orders);
}

TMoney TReport::perGuest() const
{
    return average(net, guests);
}

namespace reportservice {

// The boundary itself opens the new day: with 04:00, a moment at 03:59 on the 5th belongs to the
// 4th, and 04:00 to the 5th.
QDate businessDay(const QDateTime &t, QTime boundary)
{
    return t.time() < boundary ? t.date().addDays(-1) : t.date();
}

TReportPeriod periodBetween(QDate first, QDate last, QTime boundary)
{
    if (last < first)
        std::swap(first, last);
    TReportPeriod p;
    p.firstDay = first;
    p.lastDay = last;
    p.from = QDateTime(first, boundary);
    // The end is exclusive, hence the day after the last: the 18th alone with a 04:00 boundary
    // runs from the 18th 04:00 up to, but not including, the 19th 04:00.
    p.to = QDateTime(last.addDays(1), boundary);
    const QString f = first.toString(QStringLiteral("yyyy-MM-dd"));
    p.caption = first == last ? f : f + QStringLiteral(" 至 ") + last.toString(QStringLiteral("yyyy-MM-dd"));
    return p;
}

TReportPeriod periodOf(TPeriodKind kind, const QDateTime &now, QTime boundary)
{
    // All kinds count from the business day, so at 01:00 with a 04:00 boundary "today" is still
    // the previous date.
    const QDate today = businessDay(now, boundary);
    switch (kind) {
    case TPeriodKind::Today: return periodBetween(today, today, boundary);
    case TPeriodKind::Yesterday: return periodBetween(today.addDays(-1), today.addDays(-1), boundary);
    case TPeriodKind::ThisWeek: {
        // dayOfWeek is 1 for Monday and 7 for Sunday, so a Sunday goes back 6 days. The week is
        // taken whole, days to come included.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return periodBetween(monday, monday.addDays(6), boundary);
    }
    case TPeriodKind::ThisMonth: {
        const QDate first(today.year(), today.month(), 1);
        // One month on and one day back gives the last day whatever the month's length, e.g. 1
        // February to 1 March to 28 or 29 February.
        return periodBetween(first, first.addMonths(1).addDays(-1), boundary);
    }
    }
    return periodBetween(today, today, boundary);
}

// The days here are plain calendar dates of the two moments, without regard to the day boundary.
TReportPeriod periodFromTo(const QDateTime &from, const QDateTime &to)
{
    TReportPeriod p;
    p.from = from;
    p.to = to.addSecs(1); // the last second is part of it
    p.firstDay = from.date();
    p.lastDay = to.date();
    p.caption = timeText(from) + QStringLiteral(" 至 ") + timeText(to);
    return p;
}

// The file is read on each call, so a saved change takes effect at the next one. Midnight as the
// fallback makes business days equal calendar days.
QTime dayBoundary()
{
    const TIniFile ini(inipath);
    const std::optional<QString> v = ini.value(QStringLiteral("Report"), QStringLiteral("daystart"));
    if (!v)
        return QTime(0, 0);
    const QTime t = QTime::fromString(v->trimmed(), QStringLiteral("HH:mm"));
    return t.isValid() ? t : QTime(0, 0);
}

void saveDayBoundary(TDatabase &db, QTime boundary)
{
    // The check stands before the file is opened, so a refused person changes nothing.
    if (const QString refused = people::Authorize(db, TAction::Settings); !refused.isEmpty())
        throw EDatabaseError(refused);
    TIniFile ini(inipath);
    if (!ini.write(QStringLiteral("Report"), QStringLiteral("daystart"), boundary.toString(QStringLiteral("HH:mm"))))
        throw EDatabaseError(QStringLiteral("无法写入配置文件 ") + inipath);
}

// BuildReport picks statements by their position and reads columns by number, so a change of order
// here has to be made there too. The order ids matter to statement 1 alone; the others can be
// asked for with 0, 0.
QList<TReportStatement> Statements(const TReportPeriod &period, qint64 firstOrder, qint64 lastOrder)
{
    return {
        // 0: the orders settled in the period, from the report's index alone
        period.cashierId > 0
            ? TReportStatement{QStringLiteral("SELECT id, addtime, deleted, coalesce(reversed, 0), paytype, nums, allprice, price, zkprice, jmprice, moling, "
                                              "shishou, zhaoling FROM qor_orders WHERE addtime >= ? AND addtime < ? AND cashierid = ?"),
                               {timeText(period.from), timeText(period.to), qint64(period.cashierId)}}
            : TReportStatement{QStringLiteral("SELECT id, addtime, deleted, coalesce(reversed, 0), paytype, nums, allprice, price, zkprice, jmprice, moling, "
                                              "shishou, zhaoling FROM qor_orders WHERE addtime >= ? AND addtime < ?"),
                               {timeText(period.from), timeText(period.to)}},
        // 1: the lines settled to the orders from the first to the last, from their index alone
        {QStringLiteral("SELECT rootid, caipinid, stat, oneprice, quantity, CASE WHEN caipinid = 0 THEN id * 2 + CASE WHEN coalesce(isfee, 0) <> 0 THEN 1 ELSE 0 END ELSE 0 END "
                        "FROM qor_orders_detail WHERE rootid BETWEEN ? AND ?"),
         {firstOrder, lastOrder}},
        // 2: the catalogue's names and categories
        {QStringLiteral("SELECT c.id, c.title, coalesce(k.title, '') FROM qor_caipin c LEFT JOIN qor_caipin_class k ON k.id = c.cid"), {}},
    };
}

QString quantityText(qint64 thousandths)
{
    return FloatToStrG(static_cast<double>(thousandths) / 1000.0);
}

// When no order is counted, the result still has its payment rows, hours, days and top-ups, while
// the dish and category lists stay empty.
TReport BuildReport(TDatabase &db, const TReportPeriod &period, QTime boundary)
{
    if (const QString refused = people::Authorize(db, TAction::Report); !refused.isEmpty())
        throw EDatabaseError(refused);
    TReport r;
    r.period = period;
    // The known methods are entered at zero beforehand, so they appear in the report even when
    // nobody paid that way.
    QMap<int, TPayFigure> pay; // by the stored code
    for (TPayType method : kPayTypes)
        pay.insert(static_cast<int>(method), TPayFigure{method, payTypeName(method), 0, {}, {}, {}});
    for (int i = 0; i < 24; ++i)
        r.byHour << THourFigure{(boundary.hour() + i) % 24, 0, {}};
    // Entry i is firstDay plus i days, which the lookup by daysTo below depends on. The validity
    // test ends the loop at once for an invalid first day.
    for (QDate d = period.firstDay; d.isValid() && d <= period.lastDay; d = d.addDays(1))
        r.byDay << TDayFigure{d, 0, {}};

    // The orders: every figure of the period in one pass; the ids of the orders counted mark
    // whose lines are read next.
    const int boundaryMinutes = boundary.hour() * 60 + boundary.minute();
    std::vector<qint64> counted;
    // The last date text and its parsed day are remembered, so a run of orders from one date
    // parses it only once.
    QByteArray lastDate;
    QDate calendarDay;
    {
        feed(db, Statements(period, 0, 0)[0], [&](const TRowValues &t) {
            // Deletion is tested first, so an order both deleted and reversed is counted once, as
            // deleted.
            if (t.integer(2) != 0) {
                ++r.deletedOrders;
                return;
            }
            if (t.integer(3) != 0) {
                ++r.reversedOrders;
                return;
            }
            counted.push_back(t.integer(0));
            const int code = static_cast<int>(t.integer(4));
            TPayFigure &p = pay[code];
            // An empty name shows that the map has just created this entry for a code outside
            // kPayTypes; the number in brackets keeps such codes apart.
            if (p.name.isEmpty()) {
                p.paytype = payTypeOf(code);
                p.name = payTypeName(p.paytype) + QStringLiteral("(%1)").arg(code);
            }
            const TMoney price = t.amount(7);
            // An order without a positive allprice counts its price as gross, so it adds nothing
            // to the discounts worked out as gross minus net.
            const TMoney gross = t.real(6) > 0 ? t.amount(6) : price;
            ++p.orders;
            p.amount += price;
            p.received += t.amount(11);
            p.change += t.amount(12);
            ++r.orders;
            r.guests += static_cast<int>(t.integer(5));
            r.gross += gross;
            r.net += price;
            r.percentOff += t.amount(8);
            r.amountOff += t.amount(9);
            r.roundingOff += t.amount(10);
            // "yyyy-MM-dd HH:mm:ss": the hour of the clock and the business day.
            int size = 0;
            const char *when = t.chars(1, size);
            // The hour stands at characters 11 and 12, the minute at 14 and 15, so 16 characters
            // are enough.
            const int hour = size >= 16 ? digits(when, 11, 2) : -1;
            const int minute = size >= 16 ? digits(when, 14, 2) : -1;
            // Leaves only this order's time figures out: its amounts are already in the totals,
            // and its lines are still read.
            if (hour < 0 || hour > 23 || minute < 0)
                return;
            // Turns the clock hour into a place in byHour: with a boundary at 04:00, hour 2 goes
            // to (2 - 4 + 24) % 24 = 22, the entry set up with hour 2.
            THourFigure &h = r.byHour[(hour - boundary.hour() + 24) % 24];
            ++h.orders;
            h.amount += price;
            if (lastDate.size() != 10 || std::memcmp(lastDate.constData(), when, 10) != 0) {
                lastDate = QByteArray(when, 10);
                calendarDay = QDate::fromString(QString::fromLatin1(lastDate), QStringLiteral("yyyy-MM-dd"));
            }
            // With a 04:00 boundary, 240 minutes, an order at 01:30 has 90 and belongs to the day
            // before.
            const QDate day = hour * 60 + minute < boundaryMinutes ? calendarDay.addDays(-1) : calendarDay;
            const qint64 at = period.firstDay.daysTo(day);
            if (day.isValid() && at >= 0 && at < r.byDay.size()) {
                ++r.byDay[at].orders;
                r.byDay[at].amount += price;
            }
        });
    }
    // take removes each known method from the map, so the values appended afterwards are just the
    // unknown codes, in ascending order.
    for (TPayType method : kPayTypes)
        r.byPay << pay.take(static_cast<int>(method));
    r.byPay << pay.values();
    // The period's end is exclusive, so one second is taken off to pass its last second. This
    // stands before the early return because top-ups can occur without any order.
    r.topUps = memberservice::TopUps(db, period.from.toSecsSinceEpoch(), period.to.toSecsSinceEpoch() - 1, period.cashierId);
    if (counted.empty())
        return r;

    // The lines of those orders, read in one range of the order ids, added up by kind.
    std::sort(counted.begin(), counted.end());
    const qint64 first = counted.front(), last = counted.back();
    // One flag for each id from first to last: orders 100 and 103 give 1, 0, 0, 1. The range query
    // also brings lines of orders that were not counted, such as deleted ones, and the flags sort
    // them out without a lookup by hash.
    std::vector<char> isCounted(static_cast<size_t>(last - first + 1), 0);
    for (qint64 id : counted)
        isCounted[static_cast<size_t>(id - first)] = 1;
    TLineKinds kinds;
    qint64 newestFee = 0, newestOther = 0; // lines of no dish are named by their newest line
    {
        feed(db, Statements(period, first, last)[1], [&](const TRowValues &t) {
            if (!isCounted[static_cast<size_t>(t.integer(0) - first)])
                return;
            const int stat = static_cast<int>(t.integer(2));
            if (!isShown(stat))
                return;
            const qint64 caipinid = t.integer(1);
            int fee = 0;
            if (caipinid == 0) {
                // a line of no dish: its id (to read its name) and whether it is the table fee
                const qint64 idAndFee = t.integer(5);
                fee = static_cast<int>(idAndFee & 1);
                qint64 &newest = fee ? newestFee : newestOther;
                // The query sets no order, so the highest id is tracked rather than the last one
                // seen.
                newest = std::max(newest, idAndFee >> 1);
            }
            // A line that is shown but not billable counts as returned.
            kinds.add(caipinid, isBillable(stat) ? 0 : 1, fee, t.real(3), t.real(4));
        });
    }

    QHash<qint64, std::pair<QString, QString>> catalogue;
    {
        feed(db, Statements(period, 0, 0)[2], [&](const TRowValues &c) { catalogue.insert(c.integer(0), {c.text(1), c.text(2)}); });
    }
    // Reads a single title by key; it is called only while a dish entry has no title yet, so these
    // extra queries stay few.
    auto title = [&db](const char *sql, qint64 key) {
        QString found;
        feed(db, TReportStatement{QString::fromUtf8(sql), {key}}, [&](const TRowValues &t) {
            if (found.isEmpty())
                found = t.text(0);
        });
        return found;
    };
    QHash<qint64, TDishFigure> dishes; // by dish; the table fee as -1, other lines of no dish as 0
    kinds.forEach([&](const TLineKind &k) {
        const qint64 count = k.count;
        // The key -1 keeps the table fee apart from other lines of no dish, though both figures
        // carry caipinid 0.
        const qint64 key = k.caipinid == 0 && k.fee ? -1 : k.caipinid;
        TDishFigure &d = dishes[key];
        if (d.title.isEmpty()) {
            d.caipinid = static_cast<int>(k.caipinid);
            if (key == -1) {
                d.title = title("SELECT title FROM qor_orders_detail WHERE id = ?", newestFee);
                d.category = QStringLiteral("桌位费");
            } else if (key == 0) {
                d.title = title("SELECT title FROM qor_orders_detail WHERE id = ?", newestOther);
            } else if (auto it = catalogue.constFind(key); it != catalogue.constEnd()) {
                d.title = it->first;
                d.category = it->second;
            } else {
                // a dish no longer in the catalogue keeps the name its lines have
                d.title = title("SELECT title FROM qor_orders_detail WHERE caipinid = ? ORDER BY id DESC LIMIT 1", key);
            }
            if (d.category.isEmpty())
                d.category = QStringLiteral("未分类");
        }
        // The quantity is rounded to thousandths per line and then multiplied, so sums stay whole
        // numbers: four lines of 1.5 give 1500 * 4 = 6000.
        const qint64 thousandths = std::llround(k.quantity * 1000.0) * count;
        if (k.returned) {
            d.returned += thousandths;
        } else {
            d.quantity += thousandths;
            // The amount of one line is multiplied in cents. Pricing the summed quantity instead
            // could round differently from the single lines.
            d.amount += TMoney::fromCents(pricing::lineAmount(k.unit, k.quantity).cents() * count);
        }
    });
    r.byDish = dishes.values();
    // The hash hands the dishes over in no fixed order, so equal amounts are settled by quantity
    // and then by title.
    std::sort(r.byDish.begin(), r.byDish.end(), [](const TDishFigure &a, const TDishFigure &b) {
        if (a.amount != b.amount)
            return a.amount > b.amount;
        if (a.quantity != b.quantity)
            return a.quantity > b.quantity;
        return a.title < b.title;
    });
    QHash<QString, TCategoryFigure> categories;
    // Categories are summed from the finished dish figures, so the two sections of the report
    // agree.
    for (const TDishFigure &d : r.byDish) {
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
    QString t = text;
    // Only names get the apostrophe; a figure such as -5.00 has to stay a number. It is added
    // before the quoting, so that it ends up inside the quotes.
    if (isText && !t.isEmpty() && QStringLiteral("=+-@").contains(t[0]))
        t.prepend(QLatin1Char('\''));
    if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer ones are added, otherwise those would be
        // doubled as well: a"b becomes "a""b".
        t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        t = QLatin1Char('"') + t + QLatin1Char('"');
    }
    return t;
}
} // namespace

// Sections are separated by an empty line, and each is written from the lists of the report in the
// order they already have.
QByteArray ReportCsv(const TReport &r)
{
    QString out;
    // The first cells of a row are names, the rest figures.
    auto row = [&out](const QStringList &cells, int textCells = 1) {
        // textCells says how many leading cells are names: heading rows pass their full width,
        // dish rows 2 for title and category, other rows the default 1.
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
    row({QStringLiteral("会员充值(不计营业额)"), QStringLiteral("笔数"), QStringLiteral("金额")}, 3);
    for (const memberservice::TTopUpFigure &t : r.topUps)
        row({payTypeName(t.paytype), QString::number(t.count), t.amount.toString()});
    // The empty cell in the count column keeps the total under the amounts.
    row({QStringLiteral("充值合计"), QString(), r.topUpTotal().toString()});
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
    // The remainder by 24 makes the hour after 23 read 00, giving "23:00-00:00".
    for (const THourFigure &h : r.byHour)
        row({QStringLiteral("%1:00-%2:00").arg(h.hour, 2, 10, QLatin1Char('0')).arg((h.hour + 1) % 24, 2, 10, QLatin1Char('0')),
             QString::number(h.orders), h.amount.toString()});
    blank();
    row({QStringLiteral("营业日"), QStringLiteral("单数"), QStringLiteral("金额")}, 3);
    for (const TDayFigure &d : r.byDay)
        row({d.day.toString(QStringLiteral("yyyy-MM-dd")), QString::number(d.orders), d.amount.toString()});
    // The byte order mark lets a spreadsheet recognise the Chinese text as UTF-8.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace reportservice
