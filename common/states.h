#pragma once

#include <QLatin1StringView>
#include <QString>

// The statuses a table and an order line can have, and the sets of line statuses that the
// bill, the lists and the tickets use. Every query and every check takes them from here.

enum class TDeskStat { Free = 0, Occupied = 1 };

enum class TLineStat { Waiting = 0, Served = 3, Returned = 7, Deleted = 8 };

// A status as the statements bind it (the column holds the number).
constexpr qint64 statValue(TDeskStat s) { return static_cast<qint64>(s); }
constexpr qint64 statValue(TLineStat s) { return static_cast<qint64>(s); }

// Billable: counts in the bill (waiting to be made up to served, 0–6).
constexpr bool isBillable(int stat) { return stat >= 0 && stat <= 6; }
// Shown (live): listed in the table service window, the ordering window and the tickets, billable
// or returned (0–7); a deleted line (8) is kept only for the record.
constexpr bool isShown(int stat) { return stat >= 0 && stat <= 7; }

// The payment methods of settlement, by their stored code (qor_orders.paytype).
inline QString payTypeName(int paytype)
{
    switch (paytype) {
    case 1: return QStringLiteral("微信支付");
    case 3: return QStringLiteral("支付宝");
    case 5: return QStringLiteral("银行卡");
    case 7: return QStringLiteral("现金");
    case 9: return QStringLiteral("充值卡");
    case 11: return QStringLiteral("余额扣款");
    case 15: return QStringLiteral("免单");
    case 24: return QStringLiteral("其它");
    case 25: return QStringLiteral("会员余额");
    default: return QStringLiteral("未知");
    }
}

// The payment methods in the order the settlement box shows them; 25 is a member's balance.
inline constexpr int kPayTypes[] = {1, 3, 5, 7, 9, 11, 15, 24, 25};

// The same sets as SQL conditions on qor_orders_detail.stat.
inline constexpr QLatin1StringView kBillableStatSql("stat IN (0,1,2,3,4,5,6)");
inline constexpr QLatin1StringView kShownStatSql("stat IN (0,1,2,3,4,5,6,7)");
