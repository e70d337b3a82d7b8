#pragma once

#include "messageerror.h"
#include "money.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class TSQLiteDatabase;

// Members (qor_member): regulars with a card, a discount of their own and a stored balance. Every
// change of a balance is kept in qor_member_log with its time, amount, reason and who made it.

struct TMember {
    int id = 0;
    QString mobile, truename;
    int zekou = 1000;  // discount in per mille; 1000 none, 900 pays 90%
    TMoney balance;
    bool active = true; // stat 0
    int percent() const { return zekou / 10; } // the bill's percentage to pay
};

struct TMemberLog {
    QDateTime at;
    TMoney amount, balance; // the change (+ top-up, − a bill) and the balance after it
    QString reason, staffname;
    int paytype = 0, orderid = 0;
};

inline constexpr int kPayMemberBalance = 25; // 会员余额: a bill paid from a member's balance

class EMemberError : public EMessageError {
public:
    using EMessageError::EMessageError;
};

namespace memberservice {

// Members whose mobile or name holds the keyword (all when empty), newest first.
QList<TMember> ListMembers(TSQLiteDatabase &db, const QString &keyword = {});
std::optional<TMember> LoadMember(TSQLiteDatabase &db, int id);
std::optional<TMember> FindByMobile(TSQLiteDatabase &db, const QString &mobile); // an active member
// Adds (id 0) or updates name, mobile (unique), discount (a whole percentage, 1–100) and whether
// the member is active; the balance changes only by TopUp and Charge.
TMember SaveMember(TSQLiteDatabase &db, TMember member, const QDateTime &now);
// A discount as typed: a whole percentage to pay, 1–100 (empty: 100); the per mille, or 0 when wrong.
int ParsePercent(const QString &text);
// A top-up: the amount (above 0) paid in with a method, kept in the log; the new balance.
TMoney TopUp(TSQLiteDatabase &db, int memberId, TMoney amount, int paytype, const QDateTime &now);
// A bill paid from the balance inside the caller's unit of work (settlement): never below zero;
// EMemberError when the balance does not cover it (another till may have spent it first).
TMoney Charge(TSQLiteDatabase &db, int memberId, TMoney amount, int orderId, const QDateTime &now);
QList<TMemberLog> History(TSQLiteDatabase &db, int memberId);
// The member of a settled order and the balance left after it, when the order was paid from it.
struct TOrderMember {
    QString truename, mobile;
    std::optional<TMoney> balanceAfter;
};
std::optional<TOrderMember> OrderMember(TSQLiteDatabase &db, int orderId);

} // namespace memberservice
