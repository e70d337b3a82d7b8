#pragma once

#include <QLatin1StringView>
#include <QString>

// The statuses a table and an order line can have, and the sets of line statuses that the
// bill, the lists and the tickets use. Every query and every check takes them from here.

// A table's status as qor_desk.stat keeps it; a stored value the program does not know keeps its
// number, and one that is no number is Unknown (its card says 其他 either way).
enum class TDeskStat { Unknown = -1, Free = 0, Occupied = 1 };
constexpr TDeskStat deskStatOf(qint64 stored) { return static_cast<TDeskStat>(static_cast<int>(stored)); }
inline TDeskStat deskStatOf(const QString &stored)
{
    bool number = false;
    const qint64 v = stored.toLongLong(&number);
    return number && v >= 0 ? deskStatOf(v) : TDeskStat::Unknown;
}

enum class TLineStat { Waiting = 0, Served = 3, Returned = 7, Deleted = 8 };

// What a table's card says of its status.
inline QString deskStatName(TDeskStat stat)
{
    switch (stat) {
    case TDeskStat::Free: return QStringLiteral("空闲");
    case TDeskStat::Occupied: return QStringLiteral("占用");
    default: return QStringLiteral("其他");
    }
}

// A shift (qor_shift.stat): under way, or handed over (交班).
enum class TShiftStat { Open = 0, HandedOver = 1 };

// A status as the statements bind it (the column holds the number).
constexpr qint64 statValue(TDeskStat s) { return static_cast<qint64>(s); }
constexpr qint64 statValue(TLineStat s) { return static_cast<qint64>(s); }
constexpr qint64 statValue(TShiftStat s) { return static_cast<qint64>(s); }

// A line's stored status as a status (a value between the named ones keeps its number).
constexpr TLineStat lineStatOf(qint64 stored) { return static_cast<TLineStat>(static_cast<int>(stored)); }

// Billable: counts in the bill (waiting to be made up to served, 0–6).
constexpr bool isBillable(int stat) { return stat >= 0 && stat <= 6; }
constexpr bool isBillable(TLineStat stat) { return isBillable(static_cast<int>(stat)); }
// Shown (live): listed in the table service window, the ordering window and the tickets, billable
// or returned (0–7); a deleted line (8) is kept only for the record.
constexpr bool isShown(int stat) { return stat >= 0 && stat <= 7; }
constexpr bool isShown(TLineStat stat) { return isShown(static_cast<int>(stat)); }

// The payment methods of settlement, by the code qor_orders.paytype and qor_member_log.paytype
// store. A stored code the program does not know keeps its number (the report names it 未知).
enum class TPayType : int {
    None = 0,
    WeChat = 1,       // 微信支付
    Alipay = 3,       // 支付宝
    BankCard = 5,     // 银行卡
    Cash = 7,         // 现金
    PrepaidCard = 9,  // 充值卡
    BalanceDebit = 11, // 余额扣款
    Free = 15,        // 免单
    Other = 24,       // 其它
    MemberBalance = 25 // 会员余额: a bill paid from a member's balance
};

// A method as the statements bind it, and a stored code as a method.
constexpr qint64 payValue(TPayType t) { return static_cast<qint64>(t); }
constexpr TPayType payTypeOf(qint64 code) { return static_cast<TPayType>(static_cast<int>(code)); }

inline QString payTypeName(TPayType paytype)
{
    switch (paytype) {
    case TPayType::WeChat: return QStringLiteral("微信支付");
    case TPayType::Alipay: return QStringLiteral("支付宝");
    case TPayType::BankCard: return QStringLiteral("银行卡");
    case TPayType::Cash: return QStringLiteral("现金");
    case TPayType::PrepaidCard: return QStringLiteral("充值卡");
    case TPayType::BalanceDebit: return QStringLiteral("余额扣款");
    case TPayType::Free: return QStringLiteral("免单");
    case TPayType::Other: return QStringLiteral("其它");
    case TPayType::MemberBalance: return QStringLiteral("会员余额");
    default: return QStringLiteral("未知");
    }
}

// The payment methods in the order the settlement box shows them.
inline constexpr TPayType kPayTypes[] = {TPayType::WeChat, TPayType::Alipay, TPayType::BankCard, TPayType::Cash, TPayType::PrepaidCard,
                                         TPayType::BalanceDebit, TPayType::Free, TPayType::Other, TPayType::MemberBalance};

// The same sets as SQL conditions on qor_orders_detail.stat.
inline constexpr QLatin1StringView kBillableStatSql("stat IN (0,1,2,3,4,5,6)");
inline constexpr QLatin1StringView kShownStatSql("stat IN (0,1,2,3,4,5,6,7)");
