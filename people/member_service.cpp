/*
 * Keeps members, their stored balances and the ledger of balance changes in step. TopUp, Charge
 * and RefundOrder follow one path inside a TUnitOfWork: an UPDATE changes the balance, Changes()
 * tells whether it took effect, LoadMember reads the new balance back, and log() writes the ledger
 * line before commit(). RefundOrder works out what to return from the lines Charge wrote, while
 * TopUps, History and OrderMember read the same ledger for display and totals. SaveMember handles
 * everything about a member except the balance. Rule violations are thrown as EMemberError.
 */
#include "people/member_service.h"

#include "data/database.h"
#include "people/staff_service.h"
#include "common/states.h"

#include <QMap>
#include <QRegularExpression>

namespace {

// memberOf reads these columns by position, so the order here and the indexes there must change
// together. A NULL discount_set_by_owner counts as 0, not set by an owner.
const QString kColumns = QStringLiteral("id, mobile, truename, CAST(zekou AS INTEGER), balance, CAST(stat AS INTEGER), coalesce(discount_set_by_owner, 0)");

// Reads the row the result stands on without moving it, so the caller has to make sure there is
// one: by RowCount() for a single member, by Eof() in a loop.
TMember memberOf(TQueryResult &t)
{
    TMember m;
    m.id = static_cast<int>(t.FieldAsInteger(0));
    m.mobile = t.FieldAsString(1);
    m.truename = t.FieldAsString(2);
    m.zekou = static_cast<int>(t.FieldAsInteger(3));
    m.balance = TMoney::fromYuan(t.FieldAsDouble(4));
    m.active = t.FieldAsInteger(5) == 0;
    m.discountByOwner = t.FieldAsInteger(6) != 0;
    return m;
}

// With nobody signed in the name is empty and staffId() gives 0, so a ledger line can still be
// written.
QString staffName()
{
    const std::optional<TStaff> &s = people::signedIn();
    return s ? s->truename : QString();
}

int staffId()
{
    const std::optional<TStaff> &s = people::signedIn();
    return s ? s->id : 0;
}

// The caller passes the balance after the change and a signed amount: plus for money onto the
// balance, minus for a bill. An orderId of 0 marks a line that belongs to no order, which is how
// TopUps finds top-ups and RefundOrder passes them by. It has to run in the same unit of work as
// the UPDATE, or balance and ledger could part.
void log(TDatabase &db, int memberId, const QDateTime &now, TMoney amount, TMoney balance, const QString &reason, TPayType paytype, int orderId)
{
    db.ExecSQL(QStringLiteral("INSERT INTO qor_member_log (memberid, addtime, amount, balance, reason, paytype, orderid, staffid, staffname) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {qint64(memberId), now.toSecsSinceEpoch(), amount.toYuan(), balance.toYuan(), reason, payValue(paytype), qint64(orderId), qint64(staffId()),
                staffName()});
}

// Authorize answers with the reason for a refusal, or an empty text when allowed. It is rethrown
// as EMemberError, the type the member window catches around saving and topping up.
void requireMembersAllowed(TDatabase &db)
{
    const QString error = people::Authorize(db, TAction::Members);
    if (!error.isEmpty())
        throw EMemberError(error);
}

} // namespace

namespace memberservice {

QList<TMember> ListMembers(TDatabase &db, const QString &keyword)
{
    const QString k = keyword.trimmed();
    if (k.contains(QChar(0)))
        return {}; // LIKE would end the pattern at the NUL and find everyone; no number or name holds one
    // The words typed, found anywhere in the number or the name; % and _ in them are only themselves.
    QString pattern = k;
    // The backslash has to be doubled first. "50%" becomes "50\%" and, with the outer wildcards,
    // "%50\%%". Were the backslash handled last, the one just added would be doubled too and the
    // percent sign would be a wildcard again.
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("\\%")).replace(QLatin1Char('_'), QStringLiteral("\\_"));
    pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
    TQueryResult t = k.isEmpty() ? db.GetTable(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM qor_member ORDER BY id DESC"))
                                 : db.GetTable(QStringLiteral("SELECT ") + kColumns
                                                   + QStringLiteral(" FROM qor_member WHERE mobile LIKE ? ESCAPE '\\' OR truename LIKE ? ESCAPE '\\' ORDER BY id DESC"),
                                               {pattern, pattern});
    QList<TMember> out;
    for (; !t.Eof(); t.Next())
        out << memberOf(t);
    return out;
}

// Finds disabled members as well, unlike FindByMobile; the balance functions rely on that to tell
// a missing member from another cause.
std::optional<TMember> LoadMember(TDatabase &db, int id)
{
    TQueryResult t = db.GetTable(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM qor_member WHERE id = ?"), {qint64(id)});
    if (t.RowCount() == 0)
        return std::nullopt;
    return memberOf(t);
}

// The number must match in full. SaveMember trims what it stores and refuses a number another
// member has, so the first row is the one wanted.
std::optional<TMember> FindByMobile(TDatabase &db, const QString &mobile)
{
    TQueryResult t = db.GetTable(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM qor_member WHERE mobile = ? AND CAST(stat AS INTEGER) = 0"),
                                 {mobile.trimmed()});
    if (t.RowCount() == 0)
        return std::nullopt;
    return memberOf(t);
}

int ParsePercent(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 1000;
    // At most three ASCII digits, so toInt() cannot overflow. "95" gives 950 and "100" gives 1000,
    // while "0", "101" and "9.5" give 0. Since the lowest valid result is 10, 0 is free to mean
    // wrong input.
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,3}$"));
    if (!whole.match(t).hasMatch())
        return 0;
    const int p = t.toInt();
    return p >= 1 && p <= 100 ? p * 10 : 0;
}

TMember SaveMember(TDatabase &db, TMember member, const QDateTime &now)
{
    member.mobile = member.mobile.trimmed();
    member.truename = member.truename.trimmed();
    static const QRegularExpression phone(QStringLiteral("^[0-9+\\-]{3,20}$"));
    if (!phone.match(member.mobile).hasMatch())
        throw EMemberError(QStringLiteral("请填写正确的手机号码"));
    if (member.truename.size() > people::kMaxNameLength)
        throw EMemberError(QStringLiteral("会员姓名最多%1个字符").arg(people::kMaxNameLength));
    // Only whole percentages are let through, so percent() loses nothing when it divides by 10:
    // 950 is 95%, while 955 is refused.
    if (member.zekou < 10 || member.zekou > 1000 || member.zekou % 10 != 0)
        throw EMemberError(QStringLiteral("会员折扣必须是1到100之间的整数（100为不打折）"));
    TUnitOfWork unit(db);
    requireMembersAllowed(db);
    // The member's own row is left out, so saving with an unchanged number passes. Disabled
    // members count too: their numbers stay taken.
    if (db.GetTable(QStringLiteral("SELECT count(*) FROM qor_member WHERE mobile = ? AND id <> ?"), {member.mobile, qint64(member.id)}).FieldAsInteger(0) > 0)
        throw EMemberError(QStringLiteral("该手机号码已是会员"));
    // A discount below the cashier's limit is the owner's: a cashier keeps one an owner set, and
    // may set one at or above the limit.
    const std::optional<TMember> before = member.id == 0 ? std::nullopt : LoadMember(db, member.id);
    // A new member, or an id that no longer exists, has no earlier state and so takes the path of
    // a changed discount.
    const bool unchanged = before && before->zekou == member.zekou;
    const QString belowRefused = people::Authorize(db, TAction::MemberDiscount);
    const bool mayGoBelow = belowRefused.isEmpty();
    // An untouched discount keeps its mark and skips the limit, so a cashier can correct the name
    // of a member whose discount an owner set below it.
    if (unchanged) {
        member.discountByOwner = before->discountByOwner;
    } else {
        const int limit = people::discountLimit().minPercent;
        // With a limit of 80, a cashier changing 90 to 85 passes and 90 to 70 is refused. Someone
        // with the MemberDiscount right is not held to the limit.
        if (!mayGoBelow && member.percent() < limit)
            throw EMemberError(belowRefused + QStringLiteral("：收银员最低折扣为%1%，更低的会员折扣请店长设置").arg(limit));
        // The mark records who set the discount, not how low it is: 95 set by someone with the
        // right is marked as well.
        member.discountByOwner = mayGoBelow;
    }
    if (member.id == 0) {
        db.ExecSQL(QStringLiteral("INSERT INTO qor_member (mobile, truename, stat, zekou, balance, addtime, uptime, discount_set_by_owner) VALUES (?, ?, ?, ?, 0, ?, ?, ?)"),
                   {member.mobile, member.truename, qint64(member.active ? 0 : 1), qint64(member.zekou), now.toSecsSinceEpoch(), now.toSecsSinceEpoch(),
                    qint64(member.discountByOwner ? 1 : 0)});
        member.id = static_cast<int>(db.GetLastInsertRowID());
        // The row was inserted with balance 0, so whatever the caller had in this field is dropped
        // to match.
        member.balance = TMoney();
    } else {
        // The balance is left out on purpose of the column list's meaning: a top-up or bill booked
        // since the form was loaded is not overwritten. The add time stays as it was too.
        db.ExecSQL(QStringLiteral("UPDATE qor_member SET mobile = ?, truename = ?, stat = ?, zekou = ?, uptime = ?, discount_set_by_owner = ? WHERE id = ?"),
                   {member.mobile, member.truename, qint64(member.active ? 0 : 1), qint64(member.zekou), now.toSecsSinceEpoch(),
                    qint64(member.discountByOwner ? 1 : 0), qint64(member.id)});
        if (db.Changes() != 1)
            throw EMemberError(QStringLiteral("会员不存在"));
    }
    unit.commit();
    return member;
}

TMoney TopUp(TDatabase &db, int memberId, TMoney amount, TPayType paytype, const QDateTime &now)
{
    // Both bounds are tested before the unit of work opens, as they need nothing from the
    // database.
    if (amount <= TMoney())
        throw EMemberError(QStringLiteral("充值金额必须大于0"));
    if (amount > TMoney::maxField())
        throw EMemberError(QStringLiteral("充值金额最多%1").arg(TMoney::maxField().display()));
    TUnitOfWork unit(db);
    requireMembersAllowed(db);
    // Never beyond what the balance field can show, checked in the statement that changes it.
    db.ExecSQL(QStringLiteral("UPDATE qor_member SET balance = (round(balance * 100) + ?) / 100.0, uptime = ? WHERE id = ? AND round(balance * 100) + ? <= ?"),
               {amount.cents(), now.toSecsSinceEpoch(), qint64(memberId), amount.cents(), TMoney::maxField().cents()});
    // No changed row means either no such member or a balance that would pass the maximum; loading
    // the member tells which message fits.
    if (db.Changes() != 1) {
        if (!LoadMember(db, memberId))
            throw EMemberError(QStringLiteral("会员不存在"));
        throw EMemberError(QStringLiteral("充值后余额不能超过%1").arg(TMoney::maxField().display()));
    }
    // Read back after the UPDATE, so the ledger and the caller get the balance the row now holds.
    // The member is there, as one row was just changed in this unit.
    const std::optional<TMember> m = LoadMember(db, memberId);
    log(db, memberId, now, amount, m->balance, QStringLiteral("充值（%1）").arg(payTypeName(paytype)), paytype, 0);
    unit.commit();
    return m->balance;
}

TMoney Charge(TDatabase &db, int memberId, TMoney amount, int orderId, const QDateTime &now)
{
    TUnitOfWork unit(db);
    // The balance is taken only while it covers the bill, in the one statement that changes it.
    db.ExecSQL(QStringLiteral("UPDATE qor_member SET balance = (round(balance * 100) - ?) / 100.0, uptime = ? "
                              "WHERE id = ? AND CAST(stat AS INTEGER) = 0 AND round(balance * 100) >= ?"),
               {amount.cents(), now.toSecsSinceEpoch(), qint64(memberId), amount.cents()});
    if (db.Changes() != 1) {
        const std::optional<TMember> m = LoadMember(db, memberId);
        // Missing and disabled are ruled out first, so the message after this can use m.
        if (!m || !m->active)
            throw EMemberError(QStringLiteral("会员不存在或已停用"));
        throw EMemberError(QStringLiteral("会员余额不足：余额%1，应付%2").arg(m->balance.display(), amount.display()));
    }
    const std::optional<TMember> m = LoadMember(db, memberId);
    // Stored as a negative amount under the order's id; RefundOrder depends on both.
    log(db, memberId, now, TMoney() - amount, m->balance, QStringLiteral("消费（订单%1）").arg(orderId), TPayType::MemberBalance, orderId);
    unit.commit();
    return m->balance;
}

std::optional<TRefund> RefundOrder(TDatabase &db, int orderId, const QDateTime &now)
{
    TUnitOfWork unit(db);
    // What the order's lines in the ledger add up to: a payment (−) less whatever went back (+).
    QMap<int, TMoney> owedTo;
    TQueryResult t = db.GetTable(QStringLiteral("SELECT memberid, amount FROM qor_member_log WHERE orderid = ?"), {qint64(orderId)});
    // The sign is turned round, so what the member paid counts as owed. A bill of 30.00 is logged
    // as −30.00 and gives 30.00 owed; once +30.00 has been logged for its return, the sum is 0 and
    // the loop below skips the member.
    for (; !t.Eof(); t.Next())
        owedTo[static_cast<int>(t.FieldAsInteger(0))] += TMoney() - TMoney::fromYuan(t.FieldAsDouble(1));
    std::optional<TRefund> out;
    for (auto it = owedTo.cbegin(); it != owedTo.cend(); ++it) {
        const int memberId = it.key();
        const TMoney owed = it.value();
        if (owed <= TMoney())
            continue; // given back already (or never taken)
        // Back onto the balance even when the member has been disabled since: it is their money.
        db.ExecSQL(QStringLiteral("UPDATE qor_member SET balance = (round(balance * 100) + ?) / 100.0, uptime = ? WHERE id = ?"),
                   {owed.cents(), now.toSecsSinceEpoch(), qint64(memberId)});
        // The exception leaves before commit(), so a refund is not half booked.
        if (db.Changes() != 1)
            throw EMemberError(QStringLiteral("订单的会员已不存在，余额无法退回"));
        const std::optional<TMember> m = LoadMember(db, memberId);
        // This positive line under the same order is what brings the sum to 0 and makes a second
        // call give back nothing.
        log(db, memberId, now, owed, m->balance, QStringLiteral("反结账（订单%1）").arg(orderId), TPayType::MemberBalance, orderId);
        out = TRefund{memberId, m->truename, owed, m->balance};
    }
    unit.commit();
    return out;
}

QList<TTopUpFigure> TopUps(TDatabase &db, qint64 from, qint64 to, int staffId)
{
    // A top-up is money paid in (amount > 0) for no order.
    TQueryResult t = db.GetTable(QStringLiteral("SELECT CAST(paytype AS INTEGER), amount FROM qor_member_log "
                                                "WHERE addtime >= ? AND addtime <= ? AND coalesce(orderid, 0) = 0 AND amount > 0 AND (? = 0 OR staffid = ?)"),
                                 {from, to, qint64(staffId), qint64(staffId)});
    QMap<int, TTopUpFigure> byPay;
    for (; !t.Eof(); t.Next()) {
        // The first line of a method creates its entry with count 0 and amount 0. The map also
        // sorts the result by the stored paytype number.
        TTopUpFigure &f = byPay[static_cast<int>(t.FieldAsInteger(0))];
        f.paytype = payTypeOf(t.FieldAsInteger(0));
        ++f.count;
        f.amount += TMoney::fromYuan(t.FieldAsDouble(1));
    }
    return byPay.values();
}

QList<TMemberLog> History(TDatabase &db, int memberId)
{
    TQueryResult t = db.GetTable(QStringLiteral("SELECT CAST(addtime AS INTEGER), amount, balance, reason, staffname, paytype, orderid FROM qor_member_log "
                                                "WHERE memberid = ? ORDER BY id DESC"),
                                 {qint64(memberId)});
    QList<TMemberLog> out;
    for (; !t.Eof(); t.Next())
        out << TMemberLog{QDateTime::fromSecsSinceEpoch(t.FieldAsInteger(0)),
                          t.FieldAsAmount(1),
                          t.FieldAsAmount(2),
                          t.FieldAsString(3),
                          t.FieldAsString(4),
                          payTypeOf(t.FieldAsInteger(5)),
                          static_cast<int>(t.FieldAsInteger(6))};
    return out;
}

std::optional<TOrderMember> OrderMember(TDatabase &db, int orderId)
{
    // An order without a member, or whose member is gone, yields no row because of the join. The
    // inner query takes the newest ledger line for this order and member, so after a refund it
    // shows the balance after that refund.
    TQueryResult t = db.GetTable(QStringLiteral("SELECT m.truename, m.mobile, (SELECT balance FROM qor_member_log l WHERE l.orderid = o.id AND l.memberid = m.id "
                                                "ORDER BY l.id DESC LIMIT 1) FROM qor_orders o JOIN qor_member m ON m.id = o.memberid WHERE o.id = ?"),
                                 {qint64(orderId)});
    if (t.RowCount() == 0)
        return std::nullopt;
    TOrderMember m{t.FieldAsString(0), t.FieldAsString(1), std::nullopt};
    // NULL means the order has no ledger line for this member. balanceAfter then stays empty,
    // which is different from a balance of 0.
    if (!t.FieldIsNull(2))
        m.balanceAfter = TMoney::fromYuan(t.FieldAsDouble(2));
    return m;
}

} // namespace memberservice
