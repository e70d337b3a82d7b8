#pragma once

#include "common/states.h"
#include "common/message_error.h"
#include "common/money.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class TDatabase;

// Members (qor_member): regulars with a card, a discount of their own and a stored balance. Every
// change of a balance is kept in qor_member_log with its time, amount, reason and who made it.

struct TMember {
    int id = 0;
    QString mobile, truename;
    int zekou = 1000;  // discount in per mille; 1000 none, 900 pays 90%
    TMoney balance;
    bool active = true; // stat 0
    bool discountByOwner = false; // the discount was set by an owner (it may go below the cashier's limit)
    int percent() const { return zekou / 10; } // the bill's percentage to pay
};

struct TMemberLog {
    QDateTime at;
    TMoney amount, balance; // the change (+ top-up, − a bill) and the balance after it
    QString reason, staffname;
    TPayType paytype = TPayType::None;
    int orderid = 0;
};


class EMemberError : public EMessageError {
public:
    using EMessageError::EMessageError;
};

namespace memberservice {

// Members whose mobile or name holds the keyword (all when empty), newest first.
QList<TMember> ListMembers(TDatabase &db, const QString &keyword = {});
std::optional<TMember> LoadMember(TDatabase &db, int id);
std::optional<TMember> FindByMobile(TDatabase &db, const QString &mobile); // an active member
// Adds (id 0) or updates name (at most 32 characters), mobile (unique), discount (a whole
// percentage, 1–100) and whether the member is active; the balance changes only by TopUp, Charge
// and Refund. A discount below the cashier's limit is the owner's to set (a cashier may keep one an
// owner set, not make or change one).
TMember SaveMember(TDatabase &db, TMember member, const QDateTime &now);
// A discount as typed: a whole percentage to pay, 1–100 (empty: 100); the per mille, or 0 when wrong.
int ParsePercent(const QString &text);
// A top-up: the amount (above 0, at most 99,999,999.99, and the balance after it no more than that)
// paid in with a method, kept in the log; the new balance.
TMoney TopUp(TDatabase &db, int memberId, TMoney amount, TPayType paytype, const QDateTime &now);
// A bill paid from the balance inside the caller's unit of work (settlement): never below zero;
// EMemberError when the balance does not cover it (another till may have spent it first).
TMoney Charge(TDatabase &db, int memberId, TMoney amount, int orderId, const QDateTime &now);
// 反结账 of an order: whatever the order took from a member's balance and has not yet been given
// back goes back, inside the caller's unit of work, with a ledger line "反结账（订单N）". Once only:
// a second call gives back nothing. The member and the amount, or none when nothing went back.
struct TRefund {
    int memberId = 0;
    QString truename;
    TMoney amount, balance; // what went back, and the balance after it
};
std::optional<TRefund> RefundOrder(TDatabase &db, int orderId, const QDateTime &now);
QList<TMemberLog> History(TDatabase &db, int memberId);
// The top-ups of a period [from, to] in Unix seconds, by payment method: (paytype, count, amount);
// staffId > 0: only those that account took.
struct TTopUpFigure {
    TPayType paytype = TPayType::None;
    int count = 0;
    TMoney amount;
};
QList<TTopUpFigure> TopUps(TDatabase &db, qint64 from, qint64 to, int staffId = 0);
// The member of a settled order and the balance left after it, when the order was paid from it.
struct TOrderMember {
    QString truename, mobile;
    std::optional<TMoney> balanceAfter;
};
std::optional<TOrderMember> OrderMember(TDatabase &db, int orderId);

} // namespace memberservice
