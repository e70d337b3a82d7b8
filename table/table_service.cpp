/*
 * Carries a restaurant table from free through open, moved, merged or split to settled, and back
 * again when an order is reversed. An open bill has no record of its own: it is the
 * qor_orders_detail rows of a deskid with issettle = 0, and settling stamps the paid rows with the
 * new order's id in rootid. Moving, merging, splitting, clearing and settling each open a unit of
 * work, check that the lines the window showed are still the open ones, write, and commit last.
 * UpdateDesk recomputes a table's price after its lines change, while freeDesk resets the row once
 * the party has gone. The Check functions only judge typed text and hand back an error string;
 * refusals in the writing functions are thrown as ESettleError.
 */
#include "table/table_service.h"

#include "data/announce.h"

#include "people/member_service.h"
#include "people/staff_service.h"

#include "data/query_builder.h"
#include "common/time_and_numbers.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "common/pricing.h"
#include "data/settings_file.h"
#include "data/database.h"
#include "common/states.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace deskservice {

namespace {
// Rows of (oneprice, quantity, stat) as the pricing rule takes them.
QList<pricing::TPricedLine> pricedLines(TQueryResult &t)
{
    // Reads by column position, so the SELECT must list the three columns in exactly this order.
    // The cursor is left at the end of the result.
    QList<pricing::TPricedLine> out;
    for (; !t.Eof(); t.Next())
        out << pricing::TPricedLine{t.FieldAsDouble(0), t.FieldAsDouble(1), lineStatOf(t.FieldAsInteger(2))};
    return out;
}

// Held in cents, which puts it beyond a 32-bit int. CheckGuestFields accepts a deposit equal to
// the limit.
const qint64 kMaxDepositCents = 9999999999; // 99,999,999.99 yuan

// What a failed write says to the cashier; a refusal keeps its own words.
template <typename F>
auto asSettleError(F &&work)
{
    // The first matching handler wins, so the specific types come before std::exception. A unit of
    // work opened inside work is already destroyed, uncommitted, by the time a handler runs. The
    // return type is deduced, so a lambda that returns nothing and one that returns an id both
    // fit.
    try {
        return work();
    } catch (const ESettleError &) {
        throw;
    } catch (const EDatabaseError &e) {
        throw ESettleError(e.message());
    } catch (const std::exception &e) {
        throw ESettleError(QString::fromUtf8(e.what()));
    }
}

// The person signed in at this till may do it, or the action is refused with the reason.
void requireAllowed(TDatabase &db, TAction action)
{
    // An empty string means the action is allowed.
    const QString error = people::Authorize(db, action);
    if (!error.isEmpty())
        throw ESettleError(error);
}
} // namespace

// Reads the preselected payment type from the settings file. A missing value, text that is not a
// number, or a code that is not in kPayTypes gives None, so the cashier has to choose. ok stays
// false for a missing value because toInt is then never called.
TPayType DefaultPayType()
{
    const std::optional<QString> v = TIniFile(inipath).value(QStringLiteral("Payment"), QStringLiteral("default"));
    bool ok = false;
    const TPayType code = payTypeOf(v ? v->trimmed().toInt(&ok) : 0);
    // The member's balance needs a member found first: never a default.
    return ok && code != TPayType::MemberBalance && std::find(std::begin(kPayTypes), std::end(kPayTypes), code) != std::end(kPayTypes)
        ? code
        : TPayType::None;
}

// Validates the guest count and the deposit as typed. A blank count means 0 and a blank deposit
// leaves yj at its default. Checking stops at the first bad field, so the other values count only
// when error is empty.
TGuestFields CheckGuestFields(const QString &nums, const QString &yj)
{
    TGuestFields out;
    const QString n = nums.trimmed();
    // Digits only, at most three: "-1", "2.5" and "1000" are refused, "007" is read as 7. What
    // passes cannot overflow toInt below.
    static const QRegularExpression wholeGuests(QStringLiteral("^[0-9]{1,3}$"));
    if (!n.isEmpty() && !wholeGuests.match(n).hasMatch()) {
        out.error = QStringLiteral("用餐人数必须是0到999之间的整数");
        return out;
    }
    out.nums = n.isEmpty() ? 0 : n.toInt();
    const QString d = yj.trimmed();
    if (!d.isEmpty()) {
        const std::optional<TMoney> deposit = TMoney::parse(d);
        // The test for a parsed value must stay first, since the others dereference it.
        if (!deposit || deposit->cents() < 0 || deposit->cents() > kMaxDepositCents) {
            out.error = QStringLiteral("预订押金必须是0到99999999之间的金额，最多两位小数");
            return out;
        }
        out.yj = *deposit;
    }
    return out;
}

// Only cash has to cover the total; for another payment type a smaller amount passes and gives
// zero change. With a total of 86.50 and 100 received, zhaoling is 13.50. SettleOrder repeats the
// cash test against the amount it computes itself.
TPayment CheckPayment(const QString &shishou, TMoney total, TPayType paytype)
{
    TPayment out;
    const std::optional<TMoney> received = TMoney::parse(shishou);
    if (!received || received->cents() < 0) {
        out.error = QStringLiteral("实收金额必须是数字，请重新输入");
        return out;
    }
    if (paytype == TPayType::Cash && *received < total) {
        out.error = QStringLiteral("现金实收金额不能少于订单金额￥%1").arg(total.toString());
        return out;
    }
    out.shishou = *received;
    out.zhaoling = *received > total ? *received - total : TMoney();
    return out;
}

// Turns the typed discount into a priced bill. The percentage is the share still paid, so 88 takes
// 12 percent off, and a blank field becomes 100, which takes nothing off. gross is the whole bill;
// discountable is the part of it the percentage may touch.
TDiscountFields CheckDiscount(const QString &percent, const QString &amountOff, pricing::TRounding rounding, TMoney gross, TMoney discountable)
{
    TDiscountFields out;
    const QString p = percent.trimmed();
    static const QRegularExpression wholePercent(QStringLiteral("^[0-9]{1,3}$"));
    // Three digits still allow 999, hence the separate limit. toInt is reached only after the
    // pattern has matched.
    if (!p.isEmpty() && (!wholePercent.match(p).hasMatch() || p.toInt() > 100)) {
        out.error = QStringLiteral("折扣必须是0到100之间的整数（88即八八折，100为不打折）");
        return out;
    }
    out.discount.percent = p.isEmpty() ? 100 : p.toInt();
    const QString a = amountOff.trimmed();
    if (!a.isEmpty()) {
        const std::optional<TMoney> off = TMoney::parse(a);
        if (!off || off->cents() < 0) {
            out.error = QStringLiteral("减免金额必须是不小于0的金额，最多两位小数");
            return out;
        }
        out.discount.amountOff = *off;
    }
    out.discount.rounding = rounding;
    out.bill = pricing::discounted(gross, discountable, out.discount);
    // The bill carries the reduction that was really applied, so a difference from the typed
    // amount means it did not fit. With gross 100.00 and percentOff 10.00, the message names 90.00
    // as the most that can come off.
    if (out.bill.amountOff != out.discount.amountOff) {
        out.error = QStringLiteral("减免金额不能超过折后金额￥%1").arg((gross - out.bill.percentOff).toString());
        return out;
    }
    return out;
}

// Maps the row id that SettleOrder returns to the order's ordid, the text getordid() supplied when
// the row was added.
QString OrderNumber(TDatabase &db, qint64 orderId)
{
    return db.GetTable(QStringLiteral("SELECT ordid FROM qor_orders WHERE id = ?"), {orderId}).FieldAsString(0);
}

// An id of zero or less, or one with no row, gives back an untouched TDeskRow without an error, so
// callers must look at found before using the other fields.
TDeskRow LoadDesk(TDatabase &db, int deskId)
{
    TDeskRow row;
    if (deskId <= 0)
        return row;
    TQueryBuilder orm(db, QStringLiteral("qor_desk"));
    TTablePtr t = orm.Where(QStringLiteral("id=%d"), deskId).Find();
    if (!t || t->RowCount() == 0)
        return row;
    auto text = [&](const char *name) { return TQueryBuilder::GetFieldAsString(t.get(), QString::fromUtf8(name)); };
    row.found = true;
    row.title = text("title");
    row.bh = text("bh");
    if (const QString merged = text("gldesk"); !merged.isEmpty())
        row.bh += QLatin1Char('+') + merged; // the tables merged onto it: "01+05"
    row.nums = text("nums");
    row.fwy = text("fwy");
    row.ydtruename = text("ydtruename");
    row.ydtel = text("ydtel");
    row.yj = text("yj");
    row.stat = deskStatOf(text("stat"));
    double price = 0;
    // The price is read as text; text that is not a number becomes an empty amount and does not
    // fail the load.
    row.price = TryStrToFloatC(text("price"), price) ? pricing::storedAmount(price) : TMoney();
    return row;
}

// Builds the open bill as the window shows it. The ids of these lines are what the window later
// hands back as shownLineIds, so the row filter here has to stay the same as in openLineIds, or
// every later check would refuse.
TDeskLines LoadLines(TDatabase &db, int deskId)
{
    TDeskLines out;
    if (deskId <= 0)
        return out;
    // The LEFT JOIN keeps lines whose dish has no row in qor_caipin; coalesce then makes them
    // discountable, with category 0. The "d." is glued directly onto kShownStatSql, so that
    // fragment has to begin with a bare column name.
    TQueryResult t = db.GetTable(QStringLiteral("SELECT d.id, d.title, d.quantity, d.oneprice, d.stat, coalesce(c.iszk, 1), coalesce(c.cid, 0) FROM qor_orders_detail d "
                                                "LEFT JOIN qor_caipin c ON c.id = d.caipinid WHERE d.deskid=? AND d.issettle=0 AND d.")
                                     + kShownStatSql + QStringLiteral(" ORDER BY d.id ASC"),
                                 {qint64(deskId)});
    if (t.RowCount() == 0)
        return out;
    const int iId = 0, iTitle = 1, iQuantity = 2, iOnePrice = 3, iStat = 4, iDiscountable = 5;
    for (; !t.Eof(); t.Next()) {
        TDeskLine line;
        line.id = static_cast<int>(t.FieldAsInteger(iId));
        line.title = t.FieldAsString(iTitle);
        const double quantity = t.FieldAsDouble(iQuantity);
        line.quantity = quantity;
        const TMoney unit = pricing::unitPrice(t.FieldAsDouble(iOnePrice));
        // Worked out from the same unit price the line displays, so the figures on one row agree
        // with each other.
        const TMoney subtotal = pricing::lineAmount(unit, quantity);
        line.unitPrice = unit;
        line.subtotal = subtotal;
        line.stat = lineStatOf(t.FieldAsInteger(iStat));
        line.discountable = t.FieldAsInteger(iDiscountable) != 0;
        line.categoryId = static_cast<int>(t.FieldAsInteger(iDiscountable + 1));
        // A returned dish stays in the list but adds nothing to the sums. One dish at 20.00 and
        // one returned at 15.00 give two lines, a total of 20.00 and a dishCount of 1.
        if (line.stat != TLineStat::Returned) {
            out.total += subtotal;
            out.dishCount += quantity;
        }
        out.lines << line;
    }
    // The notes of all lines are fetched in one call and matched back by id. A line with no entry
    // in the hash gets an empty set of notes.
    QList<int> ids;
    for (const TDeskLine &l : out.lines)
        ids << l.id;
    const QHash<int, TLineNotes> notes = linenotes::OfLines(db, ids);
    for (TDeskLine &l : out.lines)
        l.notes = notes.value(l.id);
    return out;
}

namespace {
// The table's open lines now, as a sorted list of ids.
QList<int> openLineIds(TDatabase &db, int deskId)
{
    TQueryResult open = db.GetTable(QStringLiteral("SELECT id FROM qor_orders_detail WHERE deskid = ? AND issettle = 0 AND ") + kShownStatSql,
                                    {qint64(deskId)});
    QList<int> ids;
    for (; !open.Eof(); open.Next())
        ids << static_cast<int>(open.FieldAsInteger(0));
    // Sorted so that two lists can be compared with a plain !=, whatever order the rows came back
    // in.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Refuses the action when the table's open lines are no longer the ones the window showed. It
// compares ids, so it notices a line that was added, settled or removed; SettleOrder also compares
// totals, which covers a changed price or quantity. shown is taken by value because it is sorted
// here. Callers open their unit of work first, so the check and the writes that rely on it belong
// together.
void requireShown(TDatabase &db, int deskId, QList<int> shown)
{
    std::sort(shown.begin(), shown.end());
    if (openLineIds(db, deskId) != shown)
        throw ESettleError(kBillChanged);
}

// A table that can take a party: there, not deleted, free, with nothing open and nothing in its cart.
bool isFree(TDatabase &db, int deskId)
{
    // The stored status alone does not decide: a table marked "0" is still refused while it has
    // open lines or a cart row with a quantity. Cart rows emptied to 0 do not count.
    TQueryResult t = db.GetTable(QStringLiteral("SELECT stat FROM qor_desk WHERE id = ? AND deleted = 0"), {qint64(deskId)});
    if (t.RowCount() == 0 || t.FieldAsString(0) != QStringLiteral("0"))
        return false;
    const qint64 cart = db.GetTable(QStringLiteral("SELECT count(*) FROM qor_cart WHERE deskid = ? AND quantity > 0"), {qint64(deskId)}).FieldAsInteger(0);
    return cart == 0 && openLineIds(db, deskId).isEmpty();
}

// A party's open lines and cart go to another table. The cart keeps one row for a dish made one
// way: a row the other table has of it (even one emptied earlier) takes the quantity.
void moveParty(TDatabase &db, int fromId, int toId)
{
    // Settled lines keep the table they were paid at. There is no status filter, so open lines
    // hidden from the bill travel along too.
    db.ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET deskid = ? WHERE deskid = ? AND issettle = 0"), {qint64(toId), qint64(fromId)});
    struct TRow {
        qint64 id, caipinid, skuid;
        QString key;
        double quantity;
    };
    // The cart rows are collected before the loop starts, because the loop updates and deletes
    // rows of the same table.
    QList<TRow> moving;
    for (TQueryResult t = db.GetTable(QStringLiteral("SELECT id, caipinid, skuid, coalesce(notekey, ''), quantity FROM qor_cart WHERE deskid = ? AND quantity > 0"),
                                      {qint64(fromId)});
         !t.Eof(); t.Next())
        moving << TRow{t.FieldAsInteger(0), t.FieldAsInteger(1), t.FieldAsInteger(2), t.FieldAsString(3), t.FieldAsDouble(4)};
    for (const TRow &r : moving) {
        // The largest quantity comes first and the lowest id breaks a tie, so the first row is the
        // one to keep.
        TQueryResult there = db.GetTable(QStringLiteral("SELECT id, quantity FROM qor_cart WHERE deskid = ? AND caipinid = ? AND skuid = ? AND coalesce(notekey, '') = ? "
                                                        "ORDER BY quantity DESC, id"),
                                         {qint64(toId), r.caipinid, r.skuid, r.key});
        if (there.RowCount() == 0) {
            // The other table has no such dish, so the row itself changes table and keeps its id.
            db.ExecSQL(QStringLiteral("UPDATE qor_cart SET deskid = ? WHERE id = ?"), {qint64(toId), r.id});
            continue;
        }
        const qint64 keep = there.FieldAsInteger(0);
        // A negative quantity on the kept row counts as nothing. Rounding to the thousandth
        // removes binary noise: 0.2 there plus 0.1 moved would be 0.30000000000000004 and is
        // stored as 0.3.
        const double sum = std::round((std::max(0.0, there.FieldAsDouble(1)) + r.quantity) * 1000.0) / 1000.0;
        db.ExecSQL(QStringLiteral("UPDATE qor_cart SET quantity = ? WHERE id = ?"), {sum, keep});
        // Any other row of it on the table (an emptied one) goes, as does the moved one.
        db.ExecSQL(QStringLiteral("DELETE FROM qor_cart WHERE deskid = ? AND caipinid = ? AND skuid = ? AND coalesce(notekey, '') = ? AND id <> ?"),
                   {qint64(toId), r.caipinid, r.skuid, r.key, keep});
        // The moved row still carries fromId, so the delete above, which looks only at toId, did
        // not reach it.
        db.ExecSQL(QStringLiteral("DELETE FROM qor_cart WHERE id = ?"), {r.id});
    }
    db.ExecSQL(QStringLiteral("DELETE FROM qor_cart WHERE deskid = ? AND quantity <= 0"), {qint64(fromId)}); // nothing of the party stays behind
    // Phone orders still at stat 0 follow the party. This must happen before freeDesk runs on the
    // old table, which would turn them all down.
    db.ExecSQL(QStringLiteral("UPDATE qor_web_order SET deskid = ? WHERE deskid = ? AND stat = 0"), {qint64(toId), qint64(fromId)});
    announce::Desk(db, fromId);
    announce::Desk(db, toId);
}

// The table is free: the party's scan-to-order code stops ordering (the next one is another), and
// a call of theirs is answered.
void freeDesk(TDatabase &db, int deskId)
{
    // Resets the desk row but leaves the order lines alone: each caller has already moved, settled
    // or marked them. The coalesce lets a row with no scangen yet start at 1. Clearing gldesk also
    // ends a merge, so the joined numbers vanish from the title that LoadDesk builds.
    db.ExecSQL(QStringLiteral("UPDATE qor_desk SET nums = '0', yj = '0', fwy = '', ydtruename = '', ydtel = '', gldesk = '', stat = ?, price = 0, "
                              "scangen = coalesce(scangen, 0) + 1, calltime = 0 WHERE id = ?"),
               {statValue(TDeskStat::Free), qint64(deskId)});
    // What the guests sent from their phones and nobody took is not for the next party.
    db.ExecSQL(QStringLiteral("UPDATE qor_web_order SET stat = 2, reason = ? WHERE deskid = ? AND stat = 0"),
               {QStringLiteral("桌位已空闲"), qint64(deskId)});
    announce::Desk(db, deskId);
}
} // namespace

// Puts a seated party at another table, which must be completely free. Both tables change in one
// unit, so a refusal at any step leaves the party where it was.
void MoveDesk(TDatabase &db, int fromId, int toId, const QList<int> &shownLineIds)
{
    asSettleError([&] {
        requireAllowed(db, TAction::MoveTable);
        if (fromId == toId)
            throw ESettleError(QStringLiteral("不能换到同一桌位"));
        TUnitOfWork unit(db);
        requireShown(db, fromId, shownLineIds);
        if (!isFree(db, toId))
            throw ESettleError(QStringLiteral("目标桌位不是空闲桌位，不能换台"));
        // The party moves whole: its open lines, its cart, its guests, waiter, booking and deposit.
        moveParty(db, fromId, toId);
        // Has to run before freeDesk, which blanks these columns on the old row; the other way
        // round the party would arrive without guests, waiter or deposit. The status is set here
        // because UpdateDesk marks a table occupied only when it has lines, and a party may have
        // none yet.
        db.ExecSQL(QStringLiteral("UPDATE qor_desk SET (nums, fwy, ydtruename, ydtel, yj, gldesk) = "
                                  "(SELECT nums, fwy, ydtruename, ydtel, yj, gldesk FROM qor_desk WHERE id = ?), stat = ? WHERE id = ?"),
                   {qint64(fromId), statValue(TDeskStat::Occupied), qint64(toId)});
        freeDesk(db, fromId);
        // The price is not copied above; it is worked out again from the lines that have just
        // arrived.
        UpdateDesk(db, toId);
        unit.commit();
    });
}

// Brings the party of otherId onto intoId and frees otherId. shownLineIds covers intoId only; the
// state of the other table is read fresh inside the unit.
void MergeDesk(TDatabase &db, int intoId, int otherId, const QList<int> &shownLineIds)
{
    asSettleError([&] {
        requireAllowed(db, TAction::MoveTable);
        if (intoId == otherId)
            throw ESettleError(QStringLiteral("不能与本桌并台"));
        TUnitOfWork unit(db);
        requireShown(db, intoId, shownLineIds);
        TQueryResult other = db.GetTable(QStringLiteral("SELECT stat, bh, gldesk, nums FROM qor_desk WHERE id = ? AND deleted = 0"), {qint64(otherId)});
        // Either sign of use is enough: status "1", or open lines under some other status.
        if (other.RowCount() == 0 || (other.FieldAsString(0) != QStringLiteral("1") && openLineIds(db, otherId).isEmpty()))
            throw ESettleError(QStringLiteral("所选桌位没有在用餐，不能并台"));
        TQueryResult into = db.GetTable(QStringLiteral("SELECT gldesk, nums FROM qor_desk WHERE id = ?"), {qint64(intoId)});
        // Joins the numbers of every table involved. If intoId already has "05" and the other
        // table is 07 with "08" merged onto it, the result is "05+07+08". Skipping empty parts
        // keeps a blank gldesk from producing a leading "+".
        QStringList joined = into.FieldAsString(0).split(QLatin1Char('+'), Qt::SkipEmptyParts);
        joined << other.FieldAsString(1);
        joined << other.FieldAsString(2).split(QLatin1Char('+'), Qt::SkipEmptyParts);
        // A blank or unreadable count converts to 0, so "4" and "" make 4 guests.
        const qint64 guests = into.FieldAsString(1).toLongLong() + other.FieldAsString(3).toLongLong();
        moveParty(db, otherId, intoId);
        db.ExecSQL(QStringLiteral("UPDATE qor_desk SET gldesk = ?, nums = ?, stat = ? WHERE id = ?"),
                   {joined.join(QLatin1Char('+')), guests, statValue(TDeskStat::Occupied), qint64(intoId)});
        freeDesk(db, otherId);
        UpdateDesk(db, intoId);
        unit.commit();
    });
}

// Marks several lines at once, all or none. An empty list returns 0 before any permission is asked
// for. Errors from the database reach the caller as they are, since this method does not go
// through asSettleError.
int UpdateLineStatuses(TDatabase &db, int deskId, const QList<int> &detailIds, TLineStat stat)
{
    if (detailIds.isEmpty())
        return 0;
    // A confirmed dish sent back is a return; waiting and served are the kitchen's marks.
    requireAllowed(db, stat == TLineStat::Returned || stat == TLineStat::Deleted ? TAction::ReturnLine : TAction::MarkServed);
    TUnitOfWork trans(db);
    int done = 0;
    for (int id : detailIds) {
        db.ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET stat = ? WHERE id = ? AND deskid = ? AND issettle = 0 AND ") + kShownStatSql,
                   {statValue(stat), qint64(id), qint64(deskId)});
        done += static_cast<int>(db.Changes());
    }
    // Each update touches its line only while that line is open, shown and on this table. With
    // three ids and one settled elsewhere, done is 2, and the throw leaves the unit uncommitted,
    // so the other two keep their old status.
    if (done != detailIds.size())
        throw ESettleError(kBillChanged);
    UpdateDesk(db, deskId);
    trans.commit();
    return done;
}

// Recomputes a table's price from its open lines and reports its state. It opens no unit of its
// own: callers run it after their line changes and before their commit, so that lines and price
// change together.
TDeskState UpdateDesk(TDatabase &db, int deskId)
{
    TDeskState state;
    // The total by the one pricing rule, from the unit prices and quantities of the billable lines.
    TQueryResult lines = db.GetTable(QStringLiteral("SELECT oneprice, quantity, stat FROM qor_orders_detail WHERE issettle=0 AND deskid=? AND ")
                                         + kShownStatSql,
                                     {qint64(deskId)});
    // Asks whether there are lines, not whether there is money: lines that add up to 0.00 still
    // keep the table occupied.
    const bool live = lines.RowCount() > 0;
    state.total = pricing::bill(pricedLines(lines));
    // Price and status in one statement: a table with live lines is occupied; without, it keeps
    // the status it has (a table opened for guests stays occupied until cleared or settled).
    db.ExecSQL(QStringLiteral("UPDATE qor_desk SET price = ?, stat = CASE WHEN ? THEN ? ELSE stat END WHERE id = ?"),
               {state.total.toYuan(), qint64(live ? 1 : 0), statValue(TDeskStat::Occupied), qint64(deskId)});
    // Read back because the CASE above may have kept a status this method never saw.
    TQueryResult row = db.GetTable(QStringLiteral("SELECT stat, nums FROM qor_desk WHERE id = ?"), {qint64(deskId)});
    state.stat = deskStatOf(row.FieldAsString(0));
    state.nums = row.FieldAsString(1);
    announce::Desk(db, deskId);
    return state;
}

// Changes the status and nothing else; lines, cart and guests stay as they are. Emptying a table
// is the work of ClearDesk.
TDeskRow SetStat(TDatabase &db, int deskId, TDeskStat stat)
{
    // A write that fails raises: "开台成功" is never shown for a table that was not opened.
    requireAllowed(db, TAction::OpenTable);
    db.ExecSQL(QStringLiteral("UPDATE qor_desk SET stat = ? WHERE id = ?"), {statValue(stat), qint64(deskId)});
    announce::Desk(db, deskId);
    return LoadDesk(db, deskId);
}

// Writes all five fields together, so a caller changing one must pass the present values of the
// rest. nums and yj are taken as given; their ranges are tested in CheckGuestFields.
TDeskRow SaveGuests(TDatabase &db, int deskId, int nums, const QString &fwy, const QString &ydtruename, const QString &ydtel, TMoney yj)
{
    requireAllowed(db, TAction::OpenTable);
    {
        TQueryBuilder orm(db, QStringLiteral("qor_desk"));
        if (!orm.Where(QStringLiteral("id=%d"), deskId)
                 .Save(TRecord{{"nums", nums},
                               {"fwy", fwy.trimmed()},
                               {"ydtruename", ydtruename.trimmed()},
                               {"ydtel", ydtel.trimmed()},
                               {"yj", yj.toYuan()}}))
            throw EDatabaseError(QStringLiteral("保存桌位失败")); // the builder refused the record (a database failure is raised)
    }
    announce::Desk(db, deskId);
    return LoadDesk(db, deskId);
}

// Sets the guest count alone and leaves waiter, booking and deposit untouched. The range is the
// one CheckGuestFields applies to typed text.
TDeskRow SaveGuestCount(TDatabase &db, int deskId, int nums)
{
    requireAllowed(db, TAction::OpenTable);
    if (nums < 0 || nums > 999)
        throw ESettleError(QStringLiteral("用餐人数必须是0到999之间的整数"));
    db.ExecSQL(QStringLiteral("UPDATE qor_desk SET nums = ? WHERE id = ?"), {qint64(nums), qint64(deskId)});
    announce::Desk(db, deskId);
    return LoadDesk(db, deskId);
}

// Empties a table without payment: no order is written, and the row is reset for the next party.
// The lines are checked against the window first, so a dish added at another till meanwhile is not
// wiped unseen.
void ClearDesk(TDatabase &db, int deskId, const QList<int> &shownLineIds)
{
    requireAllowed(db, TAction::ClearTable);
    TUnitOfWork trans(db);
    requireShown(db, deskId, shownLineIds);
    // The rows stay for the record; Deleted takes them off the bill, the lists and the tickets.
    db.ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET stat = ? WHERE deskid = ? AND issettle = 0 AND ") + kShownStatSql,
               {statValue(TLineStat::Deleted), qint64(deskId)});
    // Cart rows are emptied, not deleted. isFree ignores rows without a quantity, and moveParty
    // fills such a row again when the same dish arrives.
    db.ExecSQL(QStringLiteral("UPDATE qor_cart SET quantity = 0 WHERE deskid = ?"), {qint64(deskId)});
    freeDesk(db, deskId);
    trans.commit();
}

namespace {
// The billable lines of ids on the table, by the one pricing rule: all of them, and the part the
// percentage discount applies to.
struct TLinesBill {
    // discountable is a part of total, not an addition to it. Dishes of 30.00 with iszk 1 and
    // 12.00 with iszk 0 give a total of 42.00 and a discountable of 30.00.
    TMoney total, discountable;
};

TLinesBill billOf(TDatabase &db, int deskId, const QString &idList)
{
    // A list cannot be bound to one placeholder, so idList becomes part of the SQL text. It must
    // hold nothing but comma-separated numbers, as NumberList makes it from ints in SettleOrder. A
    // dish with no row in qor_caipin counts as discountable, as in LoadLines.
    TQueryResult t = db.GetTable(QStringLiteral("SELECT d.oneprice, d.quantity, d.stat, coalesce(c.iszk, 1) FROM qor_orders_detail d "
                                                "LEFT JOIN qor_caipin c ON c.id = d.caipinid WHERE d.deskid = ? AND d.issettle = 0 AND d.")
                                     + kShownStatSql + QStringLiteral(" AND d.id IN (") + idList + QLatin1Char(')'),
                                 {qint64(deskId)});
    TLinesBill b;
    for (; !t.Eof(); t.Next()) {
        if (!isBillable(lineStatOf(t.FieldAsInteger(2))))
            continue;
        const TMoney amount = pricing::lineAmount(t.FieldAsDouble(0), t.FieldAsDouble(1));
        b.total += amount;
        if (t.FieldAsInteger(3) != 0)
            b.discountable += amount;
    }
    return b;
}

} // namespace

// Settles the whole bill or some of its lines and returns the new order's id. A return of 0 means
// the database refused the order row and nothing was kept; other refusals are thrown. Everything
// is recomputed from the database and compared with what the cashier saw before the first write.
qint64 SettleOrder(TDatabase &db, const TSettlement &s)
{
    return asSettleError([&]() -> qint64 {
        db.EnforceForeignKeys();
        TUnitOfWork trans(db);
        // The member's own discount is theirs; anything beyond it is within the cashier's limit.
        std::optional<TMember> member;
        if (s.memberId > 0) {
            member = memberservice::LoadMember(db, s.memberId);
            if (!member || !member->active)
                throw ESettleError(QStringLiteral("会员不存在或已停用"));
        }
        if (std::find(std::begin(kPayTypes), std::end(kPayTypes), s.paytype) == std::end(kPayTypes))
            throw ESettleError(QStringLiteral("请选择支付方式"));
        if (s.paytype == TPayType::MemberBalance && !member)
            throw ESettleError(QStringLiteral("会员余额支付请先查找会员"));
        // Without a member the customer's own rate is passed as 100, no discount, so all of the
        // reduction counts against the cashier's limit.
        if (const QString error = people::AuthorizeDiscount(db, s.discount.percent, s.discount.amountOff, member ? member->percent() : 100,
                                                            member && member->discountByOwner);
            !error.isEmpty())
            throw ESettleError(error);
        const std::optional<TStaff> &cashier = people::signedIn();
        // An empty shownLineIds means the lines being paid are the whole bill as shown.
        const QList<int> shown = s.shownLineIds.isEmpty() ? s.lineIds : s.shownLineIds;
        for (int line : s.lineIds)
            if (!shown.contains(line))
                throw ESettleError(kBillChanged);
        const bool part = s.lineIds.size() < shown.size();
        const QString idList = NumberList(s.lineIds);
        // The bill is settled as the window showed it: the same open lines, the same total by the
        // one pricing rule, the same amount to pay. Another till that settled or changed the table
        // first wins.
        requireShown(db, s.deskId, shown);
        const TLinesBill lines = billOf(db, s.deskId, idList);
        // Catches what the id check cannot: the same lines with a different price or quantity.
        if (lines.total != s.total)
            throw ESettleError(kBillChanged);
        // The fee joins the gross but not the discountable part, so the percentage never reduces
        // it. Lines of 100.00, of which 80.00 is discountable, with a fee of 10.00 at 90 percent:
        // gross 110.00, 8.00 off, 102.00 before any fixed reduction or rounding.
        const pricing::TDiscountedBill bill = pricing::discounted(lines.total + s.fee(), lines.discountable, s.discount);
        if (bill.due != s.due)
            throw ESettleError(kBillChanged);
        if (s.paytype == TPayType::Cash && s.shishou < bill.due)
            throw ESettleError(QStringLiteral("现金实收金额不能少于订单金额￥%1").arg(bill.due.toString()));
        const TMoney change = s.shishou > bill.due ? s.shishou - bill.due : TMoney();
        TQueryBuilder orders(db, QStringLiteral("qor_orders"));
        // A part paid on its own records no guests or deposit: they go with the rest of the bill.
        qint64 id = -1;
        try {
            // price holds what is to be paid and allprice the amount before reductions, with the
            // percentage, the fixed amount and the rounding each in a column of their own.
            id = orders.AddAndGetID(TRecord{{"ordid", getordid()},
                                                     {"deskid", s.deskId},
                                                     {"title", s.now + QStringLiteral("结算订单")},
                                                     {"price", bill.due.toYuan()},
                                                     {"allprice", bill.gross.toYuan()},
                                                     {"zkrate", s.discount.percent},
                                                     {"zkprice", bill.percentOff.toYuan()},
                                                     {"jmprice", bill.amountOff.toYuan()},
                                                     {"moling", bill.roundingOff.toYuan()},
                                                     {"addtime", s.now},
                                                     {"stat", 1},
                                                     {"nums", part ? 0 : s.nums},
                                                     {"fwy", s.fwy},
                                                     {"ydtruename", s.ydtruename},
                                                     {"ydtel", s.ydtel},
                                                     {"yj", FloatToStrG(part ? 0.0 : s.yj.toYuan())},
                                                     {"bh", s.bh},
                                                     {"deleted", "0"},
                                                     {"paytype", QString::number(payValue(s.paytype))},
                                                     {"shishou", s.shishou.toYuan()},
                                                     {"zhaoling", change.toYuan()},
                                                     {"cashierid", cashier ? cashier->id : 0},
                                                     {"cashier", cashier ? cashier->truename : QString()},
                                                     {"memberid", member ? member->id : 0}});
        } catch (const EDatabaseError &e) {
            // A record the database refused is "插入主订单数据失败" (the guard rolls back); a busy,
            // full, read-only or lost database says so.
            if (e.failure() != TDbFailure::Other)
                throw;
        }
        // Returning without a commit leaves the bill open, exactly as it was.
        if (id <= 0)
            return 0;
        // Paid from the member's balance in the same unit: the order and the balance change together.
        if (s.paytype == TPayType::MemberBalance) {
            // member is set here, since paying from a balance without one was refused above.
            // EMemberError is translated on the spot so the cashier reads its own message.
            try {
                memberservice::Charge(db, member->id, bill.due, static_cast<int>(id), nowLocal());
            } catch (const EMemberError &e) {
                throw ESettleError(e.message());
            }
        }
        // Settled lines keep their rootid so the history can find them; a line settled meanwhile
        // is never settled twice.
        db.ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET rootid = ?, issettle = 1 WHERE issettle = 0 AND id IN (") + idList
                       + QLatin1Char(')'),
                   {id});
        // Changes() speaks of the last statement, so it must be read directly after the UPDATE. If
        // one line was not updated, the throw drops the order row and the balance charge together
        // with the unit.
        if (db.Changes() != s.lineIds.size())
            throw ESettleError(kBillChanged);
        // The table fee becomes a line of the bill, settled with it.
        if (s.fee().cents() > 0)
            db.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, quantity, oneprice, price, stat, issettle, rootid, addtime, isfee) "
                                      "VALUES (?, 0, ?, ?, ?, ?, ?, 1, ?, ?, 1)"),
                       {qint64(s.deskId), s.feeName.isEmpty() ? QStringLiteral("茶水费") : s.feeName, qint64(s.feeGuests), s.feeUnit.toYuan(),
                        s.fee().toYuan(), statValue(TLineStat::Waiting), id, getunittimess(nowLocal(), 0).toLongLong()});
        // The table is free again, its row as the card will show it; after a part, it keeps the rest.
        if (part)
            UpdateDesk(db, s.deskId);
        else
            freeDesk(db, s.deskId);
        announce::Orders(db);
        trans.commit();
        return id;
    });
}

// Returns 0 for text it does not accept, and SplitLine refuses 0, so no separate error is needed.
// "0.5" gives 0.5; ".5", "-1" and "1.2345" give 0. Three decimals match the thousandths SplitLine
// keeps.
double ParseSplitQuantity(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,6}(\\.[0-9]{1,3})?$"));
    const QString t = text.trimmed();
    return number.match(t).hasMatch() ? t.toDouble() : 0;
}

// Replaces the whole set of notes on one open line and reprices the line. The new notes are
// checked before the unit opens, so a bad one costs no write.
void SetLineNotes(TDatabase &db, int deskId, int lineId, const TLineNotes &notes)
{
    asSettleError([&] {
        requireAllowed(db, TAction::Order);
        for (const TLineNote &n : notes)
            if (const QString refused = linenotes::NoteRefusal(n.title, n.price); !refused.isEmpty())
                throw ESettleError(refused);
        TUnitOfWork trans(db);
        TQueryResult line = db.GetTable(QStringLiteral("SELECT quantity, oneprice FROM qor_orders_detail WHERE id = ? AND deskid = ? AND issettle = 0 AND ")
                                            + kShownStatSql,
                                        {qint64(lineId), qint64(deskId)});
        if (line.RowCount() == 0)
            throw ESettleError(kBillChanged);
        const double quantity = line.FieldAsDouble(0);
        // Must be read before WriteLineNotes, because the old notes' price is needed to take it
        // out of the unit price.
        const TLineNotes old = linenotes::OfLines(db, {lineId}).value(lineId);
        const TMoney unit = pricing::unitPrice(line.FieldAsDouble(1)) - notesPrice(old) + notesPrice(notes);
        db.ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET oneprice = ?, price = ? WHERE id = ?"),
                   {unit.toYuan(), pricing::lineAmount(unit, quantity).toYuan(), qint64(lineId)});
        linenotes::WriteLineNotes(db, lineId, notes);
        UpdateDesk(db, deskId);
        trans.commit();
    });
}

// Splits part of a line's quantity into a new line, so that it can be paid on its own, and returns
// the new line's id. The table then has one more open line, so the window must reload before its
// next action or requireShown will refuse it.
int SplitLine(TDatabase &db, int deskId, int lineId, double quantity, const QList<int> &shownLineIds)
{
    return asSettleError([&]() -> int {
        requireAllowed(db, TAction::SplitLine);
        TUnitOfWork trans(db);
        requireShown(db, deskId, shownLineIds);
        TQueryResult line = db.GetTable(QStringLiteral("SELECT quantity, oneprice FROM qor_orders_detail WHERE id = ? AND deskid = ? AND issettle = 0 AND ")
                                            + kShownStatSql,
                                        {qint64(lineId), qint64(deskId)});
        if (line.RowCount() == 0)
            throw ESettleError(kBillChanged);
        const double had = line.FieldAsDouble(0);
        // Quantities are kept to the thousandth, so 0.3 − 0.1 leaves 0.2, not 0.19999…
        const double rest = std::round((had - quantity) * 1000.0) / 1000.0;
        // Written as negations so that a quantity that is not a number is refused too, since each
        // comparison with it is false. Splitting off the full quantity leaves a rest of 0 and is
        // refused as well.
        if (!(quantity > 0) || !(rest > 0))
            throw ESettleError(QStringLiteral("拆分数量必须大于0且小于该菜品的数量%1").arg(FloatToStrG(had)));
        const double unitPrice = line.FieldAsDouble(1);
        // The row is copied inside the database with rootid 0 and issettle 0, so the new line is
        // open like its source. Both parts keep the same unit price: 3 at 10.00 split by 1 become
        // 10.00 and 20.00.
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (title, deskid, oneprice, quantity, skuid, caipinid, price, stat, iscal, sku, yj, fwy, "
                                  "ydtruename, addtime, rootid, issettle, paytime, batch) "
                                  "SELECT title, deskid, oneprice, ?, skuid, caipinid, ?, stat, iscal, sku, yj, fwy, ydtruename, addtime, 0, 0, paytime, batch "
                                  "FROM qor_orders_detail WHERE id = ?"),
                   {quantity, pricing::lineAmount(unitPrice, quantity).toYuan(), qint64(lineId)});
        // Taken straight after the INSERT, before copying the notes can add rows and change the
        // last id.
        const qint64 added = db.GetLastInsertRowID();
        linenotes::CopyLineNotes(db, lineId, static_cast<int>(added)); // made the same way
        db.ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET quantity = ?, price = ? WHERE id = ?"),
                   {rest, pricing::lineAmount(unitPrice, rest).toYuan(), qint64(lineId)});
        UpdateDesk(db, deskId);
        trans.commit();
        return static_cast<int>(added);
    });
}

// Reverses an order settled today, puts its dishes back on the same table as open lines and
// returns that table's id. refundNote may be null; it is cleared at the start so that a refusal
// leaves no old text behind.
int ReopenOrder(TDatabase &db, int orderId, const QString &reason, const QDateTime &now, QString *refundNote)
{
    if (refundNote)
        refundNote->clear();
    return asSettleError([&]() -> int {
        requireAllowed(db, TAction::Reopen);
        if (reason.trimmed().isEmpty())
            throw ESettleError(QStringLiteral("请填写反结账原因"));
        TUnitOfWork unit(db);
        TQueryResult order = db.GetTable(QStringLiteral("SELECT deskid, addtime, reversed, coalesce(CAST(deleted AS INTEGER), 0), nums, fwy, ydtruename, ydtel, yj, bh "
                                                        "FROM qor_orders WHERE id = ?"),
                                         {qint64(orderId)});
        if (order.RowCount() == 0 || order.FieldAsInteger(3) != 0)
            throw ESettleError(QStringLiteral("订单不存在或已删除"));
        if (order.FieldAsInteger(2) != 0)
            throw ESettleError(QStringLiteral("该订单已反结账"));
        // Calendar days are compared, not hours: an order settled at 23:50 can no longer be
        // reopened at 00:10. A time that does not fit the format gives an invalid date, which is
        // not today and is refused too.
        const QDate settled = QDateTime::fromString(order.FieldAsString(1), QStringLiteral("yyyy-MM-dd HH:mm:ss")).date();
        if (settled != now.date())
            throw ESettleError(QStringLiteral("只能反结账今天结算的订单"));
        const int deskId = static_cast<int>(order.FieldAsInteger(0));
        TQueryResult desk = db.GetTable(QStringLiteral("SELECT bh FROM qor_desk WHERE id = ? AND deleted = 0"), {qint64(deskId)});
        if (desk.RowCount() == 0)
            throw ESettleError(QStringLiteral("该订单的桌位已不存在，不能反结账"));
        // The restored lines would otherwise mix with those of whoever sits there now.
        if (!isFree(db, deskId))
            throw ESettleError(QStringLiteral("桌位%1正在使用，请先结算或清台后再反结账").arg(desk.FieldAsString(0)));
        // The condition on reversed repeats the earlier check within the write itself, so if the
        // order has been reversed in between, no row changes and the next test refuses.
        db.ExecSQL(QStringLiteral("UPDATE qor_orders SET reversed = 1, reversetime = ?, reversereason = ? WHERE id = ? AND reversed = 0"),
                   {now.toSecsSinceEpoch(), reason.trimmed(), qint64(orderId)});
        if (db.Changes() != 1)
            throw ESettleError(QStringLiteral("该订单已反结账"));
        // The record keeps its lines; the table gets copies to order on and settle again, made
        // as they were.
        QList<qint64> settledLines;
        // The table fee is left out, as SettleOrder adds it afresh when the table is settled
        // again. The ids are gathered first because the loop below inserts into the table being
        // read.
        for (TQueryResult t = db.GetTable(QStringLiteral("SELECT id FROM qor_orders_detail WHERE rootid = ? AND coalesce(isfee, 0) = 0 AND ") + kShownStatSql
                                              + QStringLiteral(" ORDER BY id"),
                                          {qint64(orderId)});
             !t.Eof(); t.Next())
            settledLines << t.FieldAsInteger(0);
        for (const qint64 settled : settledLines) {
            // rootid 0 and issettle 0 make each copy an open line, while the original stays tied
            // to the reversed order.
            db.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (title, deskid, oneprice, quantity, skuid, caipinid, price, stat, iscal, sku, yj, fwy, "
                                      "ydtruename, addtime, rootid, issettle, paytime) "
                                      "SELECT title, ?, oneprice, quantity, skuid, caipinid, price, stat, iscal, sku, yj, fwy, ydtruename, addtime, 0, 0, NULL "
                                      "FROM qor_orders_detail WHERE id = ?"),
                       {qint64(deskId), settled});
            linenotes::CopyLineNotes(db, static_cast<int>(settled), static_cast<int>(db.GetLastInsertRowID()));
        }
        // The merged tables the order recorded ("01+05") are merged again.
        QStringList numbers = order.FieldAsString(9).split(QLatin1Char('+'), Qt::SkipEmptyParts);
        // An order with "01+05+07" on table 01 restores "05+07". If the table has been renumbered
        // since, the first number no longer matches and no merge is restored.
        const QString merged = numbers.size() > 1 && numbers.first() == desk.FieldAsString(0) ? numbers.mid(1).join(QLatin1Char('+')) : QString();
        // Occupied is set outright, since UpdateDesk would not do it for an order that left no
        // lines to copy. An order for part of a bill recorded 0 guests and no deposit, so 0 is
        // what comes back for it.
        db.ExecSQL(QStringLiteral("UPDATE qor_desk SET stat = ?, nums = ?, fwy = ?, ydtruename = ?, ydtel = ?, yj = ?, gldesk = ? WHERE id = ?"),
                   {statValue(TDeskStat::Occupied), order.FieldAsInteger(4), order.FieldAsString(5), order.FieldAsString(6), order.FieldAsString(7), order.FieldAsString(8).toDouble(), merged,
                    qint64(deskId)});
        UpdateDesk(db, deskId);
        // Paid from a member's balance: the money goes back with the reversal, never twice.
        std::optional<memberservice::TRefund> refund;
        try {
            // A failure here abandons the whole reversal, since the unit has not been committed.
            // An empty result means there was nothing to give back.
            refund = memberservice::RefundOrder(db, orderId, now);
        } catch (const EMemberError &e) {
            throw ESettleError(e.message());
        }
        announce::Orders(db);
        unit.commit();
        // Filled in only after the commit, so the cashier is never told of a refund that was not
        // kept.
        if (refundNote && refund)
            *refundNote = QStringLiteral("会员%1的%2已退回余额（余额%3）").arg(refund->truename, refund->amount.display(), refund->balance.display());
        return deskId;
    });
}

} // namespace deskservice
