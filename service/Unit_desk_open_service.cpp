/*
 * Does the database work for one table: checks guest and payment input, loads the table and its
 * open lines, changes line statuses, and moves, merges, clears or settles the table. An open line
 * is a row with issettle = 0 that passes kShownStatSql. Moving, merging, clearing and settling
 * take the line ids the window showed, and requireShown compares them with the database inside the
 * transaction before anything is written. UpdateDesk brings the stored price and status in line
 * after lines change, and freeDesk resets the row when the party has gone.
 */
#include "Unit_desk_open_service.h"

#include "SQLiteORM.h"
#include "myfun.h"
#include "numtext.h"
#include "paths.h"
#include "pricing.h"
#include "sqlite.h"
#include "states.h"

#include <QRegularExpression>

#include <algorithm>

namespace deskservice {

namespace {
// Rows of (oneprice, quantity, stat) as the pricing rule takes them.
QList<pricing::TPricedLine> pricedLines(TSQLiteTable &t)
{
    // Reads by position and leaves the cursor at the end, so the query must select exactly these
    // three columns in this order.
    QList<pricing::TPricedLine> out;
    for (; !t.Eof(); t.Next())
        out << pricing::TPricedLine{t.FieldAsDouble(0), t.FieldAsDouble(1), static_cast<int>(t.FieldAsInteger(2))};
    return out;
}

const qint64 kMaxDepositCents = 9999999999; // 99,999,999.99 yuan
} // namespace

// Stops at the first mistake and puts its message in error; the other members count only when
// error is empty. An empty field is accepted and means 0.
TGuestFields CheckGuestFields(const QString &nums, const QString &yj)
{
    TGuestFields out;
    const QString n = nums.trimmed();
    // Three digits at most keep toInt below from overflowing; "007" passes as 7, while "-1" and
    // "2.5" are refused.
    static const QRegularExpression wholeGuests(QStringLiteral("^[0-9]{1,3}$"));
    if (!n.isEmpty() && !wholeGuests.match(n).hasMatch()) {
        out.error = QStringLiteral("用餐人数必须是0到999之间的整数");
        return out;
    }
    out.nums = n.isEmpty() ? 0 : n.toInt();
    const QString d = yj.trimmed();
    if (!d.isEmpty()) {
        const std::optional<TMoney> deposit = TMoney::parse(d);
        // Parsing may succeed for a negative amount or one beyond the limit, so both ends are
        // checked in cents after it.
        if (!deposit || deposit->cents() < 0 || deposit->cents() > kMaxDepositCents) {
            out.error = QStringLiteral("预订押金必须是0到99999999之间的金额，最多两位小数");
            return out;
        }
        out.yj = *deposit;
    }
    return out;
}

// An amount that is no number or is below 0 is refused for every payment method. With a total of
// 88.00, 100 received in cash gives 12.00 change.
TPayment CheckPayment(const QString &shishou, TMoney total, int paytype)
{
    TPayment out;
    const std::optional<TMoney> received = TMoney::parse(shishou);
    if (!received || received->cents() < 0) {
        out.error = QStringLiteral("实收金额必须是数字，请重新输入");
        return out;
    }
    // Only cash has to cover the total; with another method a smaller amount is accepted as
    // entered.
    if (paytype == kPayCash && *received < total) {
        out.error = QStringLiteral("现金实收金额不能少于订单金额￥%1").arg(total.toString());
        return out;
    }
    out.shishou = *received;
    // Less than the total gives no change, never a negative one.
    out.zhaoling = *received > total ? *received - total : TMoney();
    return out;
}

// A deskId of 0 or below, or one without a row, returns a row with found still false, so callers
// test found before using the rest.
TDeskRow LoadDesk(TSQLiteDatabase &db, int deskId)
{
    TDeskRow row;
    if (deskId <= 0)
        return row;
    TSQLiteORM orm(db, QStringLiteral("qor_desk"));
    TTablePtr t = orm.Where(QStringLiteral("id=%d"), deskId).Find();
    if (!t || t->RowCount() == 0)
        return row;
    auto text = [&](const char *name) { return TSQLiteORM::GetFieldAsString(t.get(), QString::fromUtf8(name)); };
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
    row.stat = text("stat");
    double price = 0;
    // A price that is not a number is read as 0 and does not make the load fail.
    row.price = TryStrToFloatC(text("price"), price) ? price : 0;
    return row;
}

// Returns every open line for the list, but the total and dishCount leave returned ones out. No
// table or no lines gives the empty result with zero totals.
TDeskLines LoadLines(TSQLiteDatabase &db, int deskId)
{
    TDeskLines out;
    if (deskId <= 0)
        return out;
    TSQLiteTable t = db.GetTable(QStringLiteral("SELECT * FROM qor_orders_detail WHERE deskid=? AND issettle=0 AND ") + kShownStatSql
                                     + QStringLiteral(" ORDER BY id ASC"),
                                 {qint64(deskId)});
    if (t.RowCount() == 0)
        return out;
    // SELECT * follows the column order of the table, so the positions are looked up by name, once
    // before the loop.
    const int iId = t.FieldIndex(QStringLiteral("id"));
    const int iTitle = t.FieldIndex(QStringLiteral("title"));
    const int iQuantity = t.FieldIndex(QStringLiteral("quantity"));
    const int iOnePrice = t.FieldIndex(QStringLiteral("oneprice"));
    const int iStat = t.FieldIndex(QStringLiteral("stat"));
    for (; !t.Eof(); t.Next()) {
        TDeskLine line;
        line.id = static_cast<int>(t.FieldAsInteger(iId));
        line.title = t.FieldAsString(iTitle);
        const double quantity = t.FieldAsDouble(iQuantity);
        line.quantity = FloatToStrG(quantity);
        // The amount of a line is taken from the unit price as money, so the price shown, the
        // subtotal and the total come from the same figures.
        const TMoney unit = pricing::unitPrice(t.FieldAsDouble(iOnePrice));
        const TMoney subtotal = pricing::lineAmount(unit, quantity);
        line.unitPrice = unit.toString();
        line.subtotal = subtotal.toString();
        line.stat = static_cast<int>(t.FieldAsInteger(iStat));
        // Example: 2 portions at 18.00 and a returned one at 30.00 give two lines, a total of
        // 36.00 and a dishCount of 2.
        if (line.stat != static_cast<int>(TLineStat::Returned)) {
            out.total += subtotal;
            out.dishCount += quantity;
        }
        out.lines << line;
    }
    out.amount = out.total.toYuan();
    return out;
}

namespace {
// The table's open lines now, as a sorted list of ids.
QList<int> openLineIds(TSQLiteDatabase &db, int deskId)
{
    TSQLiteTable open = db.GetTable(QStringLiteral("SELECT id FROM qor_orders_detail WHERE deskid = ? AND issettle = 0 AND ") + kShownStatSql,
                                    {qint64(deskId)});
    QList<int> ids;
    for (; !open.Eof(); open.Next())
        ids << static_cast<int>(open.FieldAsInteger(0));
    // Sorted because requireShown compares whole lists, and the query promises no order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Guards against another till having changed the table since the window loaded it. The order does
// not matter: shown 12, 11 matches open 11, 12, but an added 13 or a missing 11 throws. It
// compares ids only, so SettleOrder also checks the total. Call it inside the transaction that
// does the writing, or the lines could change between the check and the write.
void requireShown(TSQLiteDatabase &db, int deskId, QList<int> shown)
{
    // Sorts its own copy, which is why the list is taken by value.
    std::sort(shown.begin(), shown.end());
    if (openLineIds(db, deskId) != shown)
        throw ESettleError(kBillChanged);
}

// A table that can take a party: there, not deleted, free, with nothing open and nothing in its cart.
bool isFree(TSQLiteDatabase &db, int deskId)
{
    TSQLiteTable t = db.GetTable(QStringLiteral("SELECT stat FROM qor_desk WHERE id = ? AND deleted = 0"), {qint64(deskId)});
    if (t.RowCount() == 0 || t.FieldAsString(0) != QStringLiteral("0"))
        return false;
    // ClearDesk leaves cart rows behind with quantity 0; the condition keeps those from making the
    // table look taken.
    const qint64 cart = db.GetTable(QStringLiteral("SELECT count(*) FROM qor_cart WHERE deskid = ? AND quantity > 0"), {qint64(deskId)}).FieldAsInteger(0);
    return cart == 0 && openLineIds(db, deskId).isEmpty();
}

// Resets only the qor_desk row, to the status isFree accepts. Lines and cart must be moved,
// settled or cleared by the caller first, and in the same transaction, so that a failure does not
// leave a free table with a bill.
void freeDesk(TSQLiteDatabase &db, int deskId)
{
    db.ExecSQL(QStringLiteral("UPDATE qor_desk SET nums = '0', yj = '0', fwy = '', ydtruename = '', ydtel = '', gldesk = '', stat = 0, price = 0 "
                              "WHERE id = ?"),
               {qint64(deskId)});
}
} // namespace

// Gives the whole party to a free table. shownLineIds are the lines of fromId, the table being
// left.
void MoveDesk(TSQLiteDatabase &db, int fromId, int toId, const QList<int> &shownLineIds)
{
    if (fromId == toId)
        throw ESettleError(QStringLiteral("不能换到同一桌位"));
    TSQLiteTransaction unit(db);
    requireShown(db, fromId, shownLineIds);
    // Tested inside the transaction, since the target may have been taken after the list of tables
    // was shown.
    if (!isFree(db, toId))
        throw ESettleError(QStringLiteral("目标桌位不是空闲桌位，不能换台"));
    // The party moves whole: its open lines, its cart, its guests, waiter, booking and deposit.
    db.ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET deskid = ? WHERE deskid = ? AND issettle = 0"), {qint64(toId), qint64(fromId)});
    db.ExecSQL(QStringLiteral("UPDATE qor_cart SET deskid = ? WHERE deskid = ?"), {qint64(toId), qint64(fromId)});
    // Must run before freeDesk, which blanks the row these values are copied from. The price is
    // not copied; UpdateDesk works it out from the moved lines.
    db.ExecSQL(QStringLiteral("UPDATE qor_desk SET (nums, fwy, ydtruename, ydtel, yj, gldesk) = "
                              "(SELECT nums, fwy, ydtruename, ydtel, yj, gldesk FROM qor_desk WHERE id = ?), stat = 1 WHERE id = ?"),
               {qint64(fromId), qint64(toId)});
    freeDesk(db, fromId);
    UpdateDesk(db, toId);
    unit.commit();
}

// Brings the lines and cart of otherId onto intoId and frees otherId. shownLineIds are the lines
// of intoId; those of otherId are not compared.
void MergeDesk(TSQLiteDatabase &db, int intoId, int otherId, const QList<int> &shownLineIds)
{
    if (intoId == otherId)
        throw ESettleError(QStringLiteral("不能与本桌并台"));
    TSQLiteTransaction unit(db);
    requireShown(db, intoId, shownLineIds);
    TSQLiteTable other = db.GetTable(QStringLiteral("SELECT stat, bh, gldesk, nums FROM qor_desk WHERE id = ? AND deleted = 0"), {qint64(otherId)});
    // The other table qualifies by being occupied or by having open lines, so a table opened for
    // guests who have not ordered yet can be merged too.
    if (other.RowCount() == 0 || (other.FieldAsString(0) != QStringLiteral("1") && openLineIds(db, otherId).isEmpty()))
        throw ESettleError(QStringLiteral("所选桌位没有在用餐，不能并台"));
    TSQLiteTable into = db.GetTable(QStringLiteral("SELECT gldesk, nums FROM qor_desk WHERE id = ?"), {qint64(intoId)});
    // Builds the list of joined tables, skipping empty parts so no stray plus sign appears. With
    // "05" here, and bh "07" and gldesk "08+09" on the other table, the result is "05+07+08+09".
    QStringList joined = into.FieldAsString(0).split(QLatin1Char('+'), Qt::SkipEmptyParts);
    joined << other.FieldAsString(1);
    joined << other.FieldAsString(2).split(QLatin1Char('+'), Qt::SkipEmptyParts);
    // Guest numbers are added, 2 and 3 making 5; text that is not a number counts as 0.
    const qint64 guests = into.FieldAsString(1).toLongLong() + other.FieldAsString(3).toLongLong();
    db.ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET deskid = ? WHERE deskid = ? AND issettle = 0"), {qint64(intoId), qint64(otherId)});
    db.ExecSQL(QStringLiteral("UPDATE qor_cart SET deskid = ? WHERE deskid = ?"), {qint64(intoId), qint64(otherId)});
    db.ExecSQL(QStringLiteral("UPDATE qor_desk SET gldesk = ?, nums = ?, stat = 1 WHERE id = ?"), {joined.join(QLatin1Char('+')), guests, qint64(intoId)});
    freeDesk(db, otherId);
    // Needed after the lines have moved, as the stored price still covers only the lines intoId
    // had before.
    UpdateDesk(db, intoId);
    unit.commit();
}

// Changes all the given lines or none. An empty list returns 0 without touching the table.
int UpdateLineStatuses(TSQLiteDatabase &db, int deskId, const QList<int> &detailIds, int stat)
{
    if (detailIds.isEmpty())
        return 0;
    TSQLiteTransaction trans(db);
    int done = 0;
    for (int id : detailIds) {
        // A line that was settled, moved to another table or taken off the bill meanwhile matches
        // nothing and adds 0. SQLite counts a matched row even if it already has the new status.
        db.ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET stat = ? WHERE id = ? AND deskid = ? AND issettle = 0 AND ") + kShownStatSql,
                   {qint64(stat), qint64(id), qint64(deskId)});
        done += static_cast<int>(db.Changes());
    }
    // Example: of three ids one was settled on another till, so done is 2 and the throw leaves
    // before the commit, undoing the other two.
    if (done != detailIds.size())
        throw ESettleError(kBillChanged);
    // A status such as Returned changes what is billed, so the table's price is renewed in the
    // same transaction.
    UpdateDesk(db, deskId);
    trans.commit();
    return done;
}

// Opens no transaction of its own; within this file it runs inside the caller's, after the lines
// were changed and before the commit.
TDeskState UpdateDesk(TSQLiteDatabase &db, int deskId)
{
    TDeskState state;
    // The total by the one pricing rule, from the unit prices and quantities of the billable lines.
    TSQLiteTable lines = db.GetTable(QStringLiteral("SELECT oneprice, quantity, stat FROM qor_orders_detail WHERE issettle=0 AND deskid=? AND ")
                                         + kShownStatSql,
                                     {qint64(deskId)});
    // Counts rows and not money, so a table whose shown lines come to 0 is still marked occupied.
    const bool live = lines.RowCount() > 0;
    state.total = pricing::bill(pricedLines(lines)).toYuan();
    // Price and status in one statement: a table with live lines is occupied; without, it keeps
    // the status it has (a table opened for guests stays occupied until cleared or settled).
    db.ExecSQL(QStringLiteral("UPDATE qor_desk SET price = ?, stat = CASE WHEN ? THEN 1 ELSE stat END WHERE id = ?"),
               {state.total, qint64(live ? 1 : 0), qint64(deskId)});
    // Read back after the update, because the CASE may have kept the old status and only the row
    // can tell which one holds.
    TSQLiteTable row = db.GetTable(QStringLiteral("SELECT stat, nums FROM qor_desk WHERE id = ?"), {qint64(deskId)});
    state.stat = row.FieldAsString(0);
    state.nums = row.FieldAsString(1);
    return state;
}

// Sets the status alone, leaving guests, price and lines as they are, and returns the row as
// stored afterwards. Text that is not a number is written as 0.
TDeskRow SetStat(TSQLiteDatabase &db, int deskId, const QString &stat)
{
    // A write that fails raises: "开台成功" is never shown for a table that was not opened.
    db.ExecSQL(QStringLiteral("UPDATE qor_desk SET stat = ? WHERE id = ?"), {stat.toLongLong(), qint64(deskId)});
    return LoadDesk(db, deskId);
}

// Trims the texts but checks no ranges; CheckGuestFields is where guest number and deposit are
// limited. A save that fails throws, so the returned row is one that was written.
TDeskRow SaveGuests(TSQLiteDatabase &db, int deskId, int nums, const QString &fwy, const QString &ydtruename, const QString &ydtel, TMoney yj)
{
    {
        TSQLiteORM orm(db, QStringLiteral("qor_desk"));
        if (!orm.Where(QStringLiteral("id=%d"), deskId)
                 .Save(TRecord{{"nums", nums},
                               {"fwy", fwy.trimmed()},
                               {"ydtruename", ydtruename.trimmed()},
                               {"ydtel", ydtel.trimmed()},
                               {"yj", yj.toYuan()}}))
            throw ESQLiteException(QStringLiteral("保存桌位失败"));
    }
    return LoadDesk(db, deskId);
}

// Takes everything off the table without a settlement. If a line was added on another till since
// the window loaded, requireShown refuses, so no unseen order disappears.
void ClearDesk(TSQLiteDatabase &db, int deskId, const QList<int> &shownLineIds)
{
    TSQLiteTransaction trans(db);
    requireShown(db, deskId, shownLineIds);
    // The rows stay for the record; status 8 takes them off the bill, the lists and the tickets.
    db.ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET stat = 8 WHERE deskid = ? AND issettle = 0 AND ") + kShownStatSql,
               {qint64(deskId)});
    // Cart rows are kept with quantity 0, which isFree reads as an empty cart.
    db.ExecSQL(QStringLiteral("UPDATE qor_cart SET quantity = 0 WHERE deskid = ?"), {qint64(deskId)});
    freeDesk(db, deskId);
    trans.commit();
}

// Turns the open lines into one order and returns its id; 0 means the order row got no id and
// nothing was settled. Every standard exception leaves as ESettleError, so a caller has one type
// to catch for them.
qint64 SettleOrder(TSQLiteDatabase &db, const TSettlement &s)
{
    try {
        db.ExecSQL(QStringLiteral("PRAGMA foreign_keys = ON;"));
        TSQLiteTransaction trans(db);
        QStringList ids;
        for (int line : s.lineIds)
            ids << QString::number(line);
        // A list cannot be bound to a single placeholder, so the ids go into the SQL text; they
        // come from ints and contain only numbers. With no lines SQLite accepts the empty IN ()
        // and matches nothing, and the later count of 0 equals the size of the list.
        const QString idList = ids.join(QLatin1Char(','));
        // The bill is settled as the window showed it: the same open lines, the same total by the
        // one pricing rule. Another till that settled or changed the table first wins.
        requireShown(db, s.deskId, s.lineIds);
        TSQLiteTable open = db.GetTable(QStringLiteral("SELECT oneprice, quantity, stat FROM qor_orders_detail WHERE deskid = ? AND issettle = 0 AND ")
                                            + kShownStatSql + QStringLiteral(" AND id IN (") + idList + QLatin1Char(')'),
                                        {qint64(s.deskId)});
        // Finds a changed price, quantity or status that equal ids would not reveal. Both sides
        // are compared as money and not as floating-point numbers. s.total is the dishes alone;
        // the table fee is added afterwards.
        if (pricing::bill(pricedLines(open)) != TMoney::fromYuan(s.total))
            throw ESettleError(kBillChanged);
        TSQLiteORM orders(db, QStringLiteral("qor_orders"));
        // The order carries dishes and fee together in both price columns: 88.00 of dishes with a
        // fee of 6.00 is stored as 94.00. The id is needed below as the rootid of the lines.
        const qint64 id = orders.AddAndGetID(TRecord{{"ordid", getordid()},
                                                     {"deskid", s.deskId},
                                                     {"title", s.now + QStringLiteral("结算订单")},
                                                     {"price", (TMoney::fromYuan(s.total) + s.fee()).toYuan()},
                                                     {"allprice", (TMoney::fromYuan(s.total) + s.fee()).toYuan()},
                                                     {"addtime", s.now},
                                                     {"stat", 1},
                                                     {"nums", s.nums},
                                                     {"fwy", s.fwy},
                                                     {"ydtruename", s.ydtruename},
                                                     {"ydtel", s.ydtel},
                                                     {"yj", FloatToStrG(s.yj.toYuan())},
                                                     {"bh", s.bh},
                                                     {"deleted", "0"},
                                                     {"paytype", QString::number(s.paytype)},
                                                     {"shishou", s.shishou.toYuan()},
                                                     {"zhaoling", s.zhaoling.toYuan()}});
        if (id <= 0)
            return 0; // the guard rolls back
        // Settled lines keep their rootid so the history can find them; a line settled meanwhile
        // is never settled twice.
        db.ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET rootid = ?, issettle = 1 WHERE issettle = 0 AND id IN (") + idList
                       + QLatin1Char(')'),
                   {id});
        // Fewer rows than ids means some line was no longer open; the throw then takes the new
        // order row back as well.
        if (db.Changes() != s.lineIds.size())
            throw ESettleError(kBillChanged);
        // The table fee becomes a line of the bill, settled with it.
        if (s.fee().cents() > 0)
            db.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, quantity, oneprice, price, stat, issettle, rootid, addtime) "
                                      "VALUES (?, 0, ?, ?, ?, ?, 0, 1, ?, ?)"),
                       {qint64(s.deskId), s.feeName.isEmpty() ? QStringLiteral("茶水费") : s.feeName, qint64(s.feeGuests), s.feeUnit.toYuan(),
                        s.fee().toYuan(), id, getunittimess(nowLocal(), 0).toLongLong()});
        // The table is free again, its row as the card will show it.
        freeDesk(db, s.deskId);
        // Order, settled lines, fee line and freed table become visible together, so another till
        // never sees a paid bill on an occupied table.
        trans.commit();
        return id;
    } catch (const ESettleError &) {
        // Stands first so that a message meant for the window passes unchanged and is not wrapped
        // by a handler below.
        throw;
    } catch (const ESQLiteException &e) {
        // SQLite reports a lock held by another connection with this text; it is replaced by
        // kDatabaseBusy, and other database errors keep their own message.
        throw ESettleError(e.message().contains(QStringLiteral("database is locked")) ? kDatabaseBusy : e.message());
    } catch (const std::exception &e) {
        throw ESettleError(QString::fromUtf8(e.what()));
    }
}

} // namespace deskservice
