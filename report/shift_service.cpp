/*
 * Runs the cashier's shift: a row in qor_shift is inserted open, its figures are worked out from
 * orders and top-ups while it runs, and the handover writes them into the same row. StartShift and
 * EndShift check the permission and look up the open shift inside one unit of work before they
 * write. ShiftFigures only reads, and EndShift stores what it returns, so a running shift and a
 * handed-over one are reckoned by the same code. Rows come back through kColumns and shiftOf,
 * which must agree position by position.
 */
#include "report/shift_service.h"

#include "people/staff_service.h"

#include "data/database.h"
#include "common/states.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Year first and zero-padded, so times kept as text sort in time order; max(endtime) in StartShift
// and the addtime comparison in ShiftFigures depend on that.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// shiftOf reads these by index, so a new column goes at the end or the indexes there move with it.
// The coalesce calls turn NULL into 0 or empty text.
const QString kColumns = QStringLiteral("id, truename, starttime, endtime, beiyongjin, orders, price, xianjin, zhaoling, yingyou, shidian, paydetail, "
                                        "coalesce(topup_cash, 0), coalesce(refund_cash, 0), coalesce(topup_detail, '')");

// Empty text gives an invalid time, and an invalid end is what TShift::open() takes as a shift
// still running.
QDateTime timeOf(const QString &text)
{
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, kTimeFormat);
}

// Payment methods without orders are left out. The amount is written as text, so it returns
// through TMoney::parse and never passes through a JSON floating-point number.
QString payDetailJson(const QList<TPayFigure> &byPay)
{
    QJsonArray a;
    for (const TPayFigure &p : byPay)
        if (p.orders > 0)
            a.append(QJsonObject{{QStringLiteral("paytype"), static_cast<int>(p.paytype)},
                                 {QStringLiteral("orders"), p.orders},
                                 {QStringLiteral("amount"), p.amount.toString()}});
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QString topUpJson(const QList<memberservice::TTopUpFigure> &topUps)
{
    QJsonArray a;
    for (const memberservice::TTopUpFigure &t : topUps)
        a.append(QJsonObject{{QStringLiteral("paytype"), static_cast<int>(t.paytype)}, {QStringLiteral("count"), t.count}, {QStringLiteral("amount"), t.amount.toString()}});
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Reverses topUpJson. Text that is empty or not a JSON array gives an empty list, and an amount
// that cannot be parsed counts as zero.
QList<memberservice::TTopUpFigure> topUpsOf(const QString &json)
{
    QList<memberservice::TTopUpFigure> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        out << memberservice::TTopUpFigure{payTypeOf(o.value(QStringLiteral("paytype")).toInt()), o.value(QStringLiteral("count")).toInt(),
                                           TMoney::parse(o.value(QStringLiteral("amount")).toString()).value_or(TMoney())};
    }
    return out;
}

// The method's name is looked up from its code, as payDetailJson does not store it. The last two
// members stay at their defaults, so a shift read from the table has only orders and amount per
// method.
QList<TPayFigure> payDetailOf(const QString &json)
{
    QList<TPayFigure> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        const TPayType code = payTypeOf(o.value(QStringLiteral("paytype")).toInt());
        out << TPayFigure{code, payTypeName(code), o.value(QStringLiteral("orders")).toInt(),
                          TMoney::parse(o.value(QStringLiteral("amount")).toString()).value_or(TMoney()), {}, {}};
    }
    return out;
}

// Converts the row the cursor stands on and does not advance it. Index 9, for instance, is
// yingyou, the tenth name in kColumns.
TShift shiftOf(TQueryResult &t)
{
    TShift s;
    s.id = static_cast<int>(t.FieldAsInteger(0));
    s.truename = t.FieldAsString(1);
    s.start = timeOf(t.FieldAsString(2));
    s.end = timeOf(t.FieldAsString(3));
    s.beiyongjin = TMoney::fromYuan(t.FieldAsDouble(4));
    s.orders = static_cast<int>(t.FieldAsInteger(5));
    s.net = TMoney::fromYuan(t.FieldAsDouble(6));
    s.xianjin = TMoney::fromYuan(t.FieldAsDouble(7));
    s.zhaoling = TMoney::fromYuan(t.FieldAsDouble(8));
    s.yingyou = TMoney::fromYuan(t.FieldAsDouble(9));
    s.shidian = TMoney::fromYuan(t.FieldAsDouble(10));
    s.byPay = payDetailOf(t.FieldAsString(11));
    s.topUpCash = TMoney::fromYuan(t.FieldAsDouble(12));
    s.refundCash = TMoney::fromYuan(t.FieldAsDouble(13));
    s.topUps = topUpsOf(t.FieldAsString(14));
    return s;
}

// Authorize answers with the reason for a refusal; empty text means the action is allowed.
void requireShiftAllowed(TDatabase &db)
{
    const QString refused = people::Authorize(db, TAction::Report);
    if (!refused.isEmpty())
        throw EShiftError(refused);
}

} // namespace

namespace shiftservice {

// The figures in an open row are not filled in by StartShift, so a caller who needs current ones
// passes the result to ShiftFigures.
std::optional<TShift> OpenShift(TDatabase &db)
{
    TQueryResult t = db.GetTable(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM qor_shift WHERE stat = ? ORDER BY id DESC LIMIT 1"),
                                 {statValue(TShiftStat::Open)});
    if (t.RowCount() == 0)
        return std::nullopt;
    return shiftOf(t);
}

TShift StartShift(TDatabase &db, const QString &truename, TMoney beiyongjin, const QDateTime &now)
{
    const QString name = truename.trimmed();
    if (name.isEmpty())
        throw EShiftError(QStringLiteral("请填写收银员姓名"));
    if (name.size() > people::kMaxNameLength)
        throw EShiftError(QStringLiteral("收银员姓名最多%1个字符").arg(people::kMaxNameLength));
    if (beiyongjin > TMoney::maxField())
        throw EShiftError(QStringLiteral("备用金最多%1").arg(TMoney::maxField().display()));
    if (beiyongjin < TMoney())
        throw EShiftError(QStringLiteral("备用金不能小于0"));
    // The check for an open shift and the insert belong to one unit of work; a throw in between
    // leaves before the commit.
    TUnitOfWork trans(db);
    requireShiftAllowed(db);
    if (OpenShift(db))
        throw EShiftError(QStringLiteral("还有未交班的班次，请先交班"));
    QDateTime start = now;
    // An aggregate query returns a row even when nothing matches, so the field can be read without
    // a row count. Before the first handover it is empty and last is invalid.
    const QDateTime last =
        timeOf(db.GetTable(QStringLiteral("SELECT coalesce(max(endtime), '') FROM qor_shift WHERE stat = ?"), {statValue(TShiftStat::HandedOver)}).FieldAsString(0));
    // Covers a clock that was set back: with the last handover at 22:00:00 and now at 21:59:30,
    // the shift starts at 22:00:01.
    if (last.isValid() && start <= last)
        start = last.addSecs(1);
    db.ExecSQL(QStringLiteral("INSERT INTO qor_shift (truename, starttime, endtime, beiyongjin, stat, addtime) VALUES (?, ?, '', ?, ?, ?)"),
               {name, start.toString(kTimeFormat), beiyongjin.toYuan(), statValue(TShiftStat::Open), now.toSecsSinceEpoch()});
    const qint64 id = db.GetLastInsertRowID();
    trans.commit();
    TShift s;
    s.id = static_cast<int>(id);
    s.truename = name;
    s.start = start;
    s.beiyongjin = beiyongjin;
    // Nothing has been sold yet, so the drawer should hold just the float.
    s.yingyou = beiyongjin;
    return s;
}

TShift ShiftFigures(TDatabase &db, const TShift &shift, const QDateTime &now)
{
    TShift s = shift;
    // StartShift may set a start later than the clock, so the period is cut to zero length here
    // instead of running backwards.
    const QDateTime end = now < shift.start ? shift.start : now;
    const TReport r = reportservice::BuildReport(db, reportservice::periodFromTo(shift.start, end), QTime(0, 0));
    s.orders = r.orders;
    s.net = r.net;
    s.byPay = r.byPay;
    // The sums restart from zero because s is a copy of a shift that may already carry figures.
    s.xianjin = TMoney();
    s.zhaoling = TMoney();
    for (const TPayFigure &p : r.byPay) {
        if (p.paytype == TPayType::Cash)
            s.xianjin += p.received;
        s.zhaoling += p.change; // change is handed back from the drawer, however the bill was paid
    }
    // Every movement of cash in the drawer: members' top-ups paid in cash, and the cash given back
    // for a bill settled before the shift and reversed during it (a bill of this shift that was
    // reversed is left out of its takings already).
    s.topUps = memberservice::TopUps(db, shift.start.toSecsSinceEpoch(), end.toSecsSinceEpoch());
    s.topUpCash = TMoney();
    for (const memberservice::TTopUpFigure &t : s.topUps)
        if (t.paytype == TPayType::Cash)
            s.topUpCash += t.amount;
    s.refundCash = TMoney();
    // Finds cash bills added before the shift began and reversed within it, both ends included.
    // With a start at 10:00, a bill of 09:50 reversed at 11:00 counts; one of 10:05 does not.
    // reversetime is compared in epoch seconds, addtime as text.
    TQueryResult refunds = db.GetTable(QStringLiteral("SELECT price FROM qor_orders WHERE coalesce(reversed, 0) = 1 AND CAST(paytype AS INTEGER) = ? "
                                                      "AND coalesce(deleted, 0) = 0 AND reversetime >= ? AND reversetime <= ? AND addtime < ?"),
                                       {payValue(TPayType::Cash), shift.start.toSecsSinceEpoch(), end.toSecsSinceEpoch(), shift.start.toString(kTimeFormat)});
    for (; !refunds.Eof(); refunds.Next())
        s.refundCash += refunds.FieldAsAmount(0);
    // Example: float 500, received 100 for a bill of 88, change 12, cash top-ups 200 and refunds
    // 30 give 500 + 100 - 12 + 200 - 30 = 758.
    s.yingyou = s.beiyongjin + s.xianjin - s.zhaoling + s.topUpCash - s.refundCash;
    return s;
}

TShift EndShift(TDatabase &db, int shiftId, TMoney shidian, const QDateTime &now)
{
    if (shidian < TMoney() || shidian > TMoney::maxField())
        throw EShiftError(QStringLiteral("实点现金必须是0到%1之间的金额").arg(TMoney::maxField().toString()));
    TUnitOfWork trans(db);
    requireShiftAllowed(db);
    // The shift is read again here, so the figures rest on the stored start and float and not on
    // what the window holds.
    const std::optional<TShift> open = OpenShift(db);
    if (!open || open->id != shiftId)
        throw EShiftError(QStringLiteral("该班次已交班（可能已在其他终端交班），请刷新后重试"));
    // The same limit as in ShiftFigures, applied here too so that the stored endtime is the end of
    // the period that was counted.
    const QDateTime end = now < open->start ? open->start : now;
    TShift s = ShiftFigures(db, *open, end);
    s.end = end;
    s.shidian = shidian;
    // The condition on stat lets the update touch the row only while it is still open, so a
    // finished handover is not overwritten.
    db.ExecSQL(QStringLiteral("UPDATE qor_shift SET endtime = ?, orders = ?, price = ?, xianjin = ?, zhaoling = ?, yingyou = ?, shidian = ?, chae = ?, "
                              "paydetail = ?, topup_cash = ?, refund_cash = ?, topup_detail = ?, stat = ? WHERE id = ? AND stat = ?"),
               {end.toString(kTimeFormat), qint64(s.orders), s.net.toYuan(), s.xianjin.toYuan(), s.zhaoling.toYuan(), s.yingyou.toYuan(),
                s.shidian.toYuan(), s.chae().toYuan(), payDetailJson(s.byPay), s.topUpCash.toYuan(), s.refundCash.toYuan(), topUpJson(s.topUps),
                statValue(TShiftStat::HandedOver), qint64(shiftId), statValue(TShiftStat::Open)});
    if (db.Changes() != 1)
        throw EShiftError(QStringLiteral("该班次已交班（可能已在其他终端交班），请刷新后重试"));
    trans.commit();
    return s;
}

// An open shift is listed too, with its row as stored; its running figures are not worked out
// here.
QList<TShift> ListShifts(TDatabase &db, int limit)
{
    TQueryResult t = db.GetTable(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM qor_shift ORDER BY id DESC LIMIT ?"), {qint64(limit)});
    QList<TShift> out;
    for (; !t.Eof(); t.Next())
        out << shiftOf(t);
    return out;
}

} // namespace shiftservice
