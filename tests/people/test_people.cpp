// Staff accounts and members on their services: who may do what, passwords, lockout, and bills
// paid from a member's balance to the cent.
#include "Unit_desk_open_service.h"
#include "Unit_diancan_order.h"
#include "adddata.h"
#include "catalogueservice.h"
#include "memberservice.h"
#include "myfun.h"
#include "paths.h"
#include "setorloadini.h"
#include "shiftservice.h"
#include "sqlite.h"
#include "staffservice.h"
#include "testsupport.h"

#include <functional>
#include <memory>

namespace {

const QDateTime kNow(QDate(2026, 12, 18), QTime(19, 0));

class PeopleTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        people::signOut();
        ASSERT_TRUE(AutoCreateTable(db(), nullptr));
        // Dish 1 takes discounts, dish 2 (drinks) does not.
        exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, iszk) VALUES (1, '鱼', 19.99, 1), (2, '酒', 10, 0)"));
        exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, nums, sort) VALUES (5, '桌位05', '05', 1, 2, 1), (6, '桌位06', '06', 0, 0, 2)"));
    }
    void TearDown() override { people::signOut(); }
    TSQLiteDatabase &db() { return programDb(); }
    void exec(const QString &sql) { db().ExecSQL(sql); }
    QString col(const QString &sql) { return db().GetTable(sql).FieldAsString(0); }
    int line(int desk, int dish, double unit, double quantity, int stat = 0)
    {
        db().ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {qint64(desk), qint64(dish), dish == 1 ? QStringLiteral("鱼") : QStringLiteral("酒"), unit, quantity, unit * quantity, qint64(stat)});
        return static_cast<int>(db().GetLastInsertRowID());
    }
    // The owner (the first account), a cashier and a waiter.
    void makeStaff()
    {
        owner = people::SaveStaff(db(), TStaff{0, QStringLiteral("boss"), QStringLiteral("老板"), TRole::Waiter, true}, QStringLiteral("boss123"), kNow);
        people::signIn(owner);
        cashier = people::SaveStaff(db(), TStaff{0, QStringLiteral("cash"), QStringLiteral("小李"), TRole::Cashier, true}, QStringLiteral("cash123"), kNow);
        waiter = people::SaveStaff(db(), TStaff{0, QStringLiteral("wait"), QStringLiteral("小王"), TRole::Waiter, true}, QStringLiteral("wait123"), kNow);
        people::signOut();
    }
    // The table's bill as the window would settle it, with a discount and a payment method.
    TSettlement settlement(int desk, pricing::TDiscount discount = {}, int paytype = 1, int memberId = 0)
    {
        TSettlement s;
        s.deskId = desk;
        s.bh = QStringLiteral("05");
        s.now = QStringLiteral("2026-12-18 19:00:00");
        TMoney total, discountable;
        for (const TDeskLine &l : deskservice::LoadLines(db(), desk).lines) {
            s.lineIds << l.id;
            if (l.stat != 7) {
                total += *TMoney::parse(l.subtotal);
                if (l.discountable)
                    discountable += *TMoney::parse(l.subtotal);
            }
        }
        s.total = total.toYuan();
        s.discount = discount;
        s.due = pricing::discounted(total, discountable, discount).due;
        s.paytype = paytype;
        s.shishou = s.due;
        s.memberId = memberId;
        return s;
    }

    TStaff owner, cashier, waiter;
};

// ---------------------------------------------------------------------------------------------
// Roles

struct TRoleCase {
    const char *name;
    TAction action;
    bool owner, cashier, waiter;
};

class RoleTest : public PeopleTest, public ::testing::WithParamInterface<TRoleCase> {};

// Each role × action at the service: the action itself is called as that person, and is done or
// refused with the reason; without any account everything is allowed as before.
TEST_P(RoleTest, TheServiceDoesOrRefusesAsTheRoleAllows)
{
    const TRoleCase &c = GetParam();
    EXPECT_EQ(roleAllows(TRole::Owner, c.action), c.owner);
    EXPECT_EQ(roleAllows(TRole::Cashier, c.action), c.cashier);
    EXPECT_EQ(roleAllows(TRole::Waiter, c.action), c.waiter);

    // One call of the service that needs the action, on a fresh table each time.
    int round = 0;
    auto attempt = [&]() -> QString {
        ++round;
        const int desk = 1000 - round; // below the tables the back office adds
        exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (%1, 'T', '%1', 1)").arg(desk));
        const int l = line(desk, 1, 10, 2);
        try {
            switch (c.action) {
            case TAction::OpenTable: deskservice::SetStat(db(), desk, QStringLiteral("1")); break;
            case TAction::Order: {
                TOrderManager m(db());
                m.SetDeskID(QString::number(desk));
                TOrderItem item;
                item.caipinid = 1;
                item.title = QStringLiteral("鱼");
                item.Price = 19.99;
                item.Quantity = 1;
                m.AddOrUpdateOrderItem(item);
                m.MoveCartToConfirmed();
                break;
            }
            case TAction::MarkServed: deskservice::UpdateLineStatuses(db(), desk, {l}, 3); break;
            case TAction::ReturnLine: deskservice::UpdateLineStatuses(db(), desk, {l}, 7); break;
            case TAction::ClearTable: deskservice::ClearDesk(db(), desk, {l}); break;
            case TAction::SplitLine: deskservice::SplitLine(db(), desk, l, 1, {l}); break;
            case TAction::Settle: deskservice::SettleOrder(db(), settlement(desk)); break;
            case TAction::Discount: deskservice::SettleOrder(db(), settlement(desk, pricing::TDiscount{95, {}, pricing::TRounding::None})); break;
            case TAction::BackOffice: {
                TDeskRecord d{0, QStringLiteral("新桌"), QStringLiteral("99"), 0, 0};
                catalogueservice::SaveDesk(db(), d, QStringLiteral("0"));
                break;
            }
            case TAction::Members: memberservice::SaveMember(db(), TMember{0, QStringLiteral("1380000%1").arg(round, 4, 10, QLatin1Char('0')), QStringLiteral("客"), 1000, {}, true}, kNow); break;
            case TAction::Report: shiftservice::StartShift(db(), QStringLiteral("某人"), TMoney(), kNow.addSecs(round)); break;
            default: return QStringLiteral("untested");
            }
        } catch (const ESettleError &e) {
            return e.message();
        } catch (const EOrderError &e) {
            return e.message();
        } catch (const EMemberError &e) {
            return e.message();
        } catch (const EShiftError &e) {
            return e.message();
        } catch (const ESQLiteException &e) {
            return e.message();
        }
        return QString();
    };
    if (c.action == TAction::Report)
        exec(QStringLiteral("DELETE FROM qor_shift"));
    EXPECT_EQ(attempt(), QString()) << "no accounts: as before";
    makeStaff();
    for (const auto &[who, allowed] : {std::pair{&owner, c.owner}, std::pair{&cashier, c.cashier}, std::pair{&waiter, c.waiter}}) {
        exec(QStringLiteral("UPDATE qor_shift SET stat = 1, endtime = '2026-12-18 18:00:00'"));
        people::signIn(*who);
        const QString result = attempt();
        if (allowed)
            EXPECT_EQ(result, QString()) << who->username.toStdString();
        else
            EXPECT_TRUE(result.contains(QStringLiteral("当前账号（%1）无权").arg(roleName(who->role)))) << who->username.toStdString() << " " << result.toStdString();
    }
    // Nobody signed in while accounts exist: nothing is done.
    people::signOut();
    EXPECT_TRUE(attempt().contains(QStringLiteral("请先登录")));
}

INSTANTIATE_TEST_SUITE_P(Actions, RoleTest,
                         ::testing::Values(TRoleCase{"OpenTable", TAction::OpenTable, true, true, true},
                                           TRoleCase{"Order", TAction::Order, true, true, true},
                                           TRoleCase{"MarkServed", TAction::MarkServed, true, true, true},
                                           TRoleCase{"ReturnLine", TAction::ReturnLine, true, true, false},
                                           TRoleCase{"ClearTable", TAction::ClearTable, true, true, false},
                                           TRoleCase{"SplitLine", TAction::SplitLine, true, true, false},
                                           TRoleCase{"Settle", TAction::Settle, true, true, false},
                                           TRoleCase{"Discount", TAction::Discount, true, true, false},
                                           TRoleCase{"Members", TAction::Members, true, true, false},
                                           TRoleCase{"Report", TAction::Report, true, true, false},
                                           TRoleCase{"BackOffice", TAction::BackOffice, true, false, false}),
                         [](const ::testing::TestParamInfo<TRoleCase> &i) { return std::string(i.param.name); });

// Who did it: the cashier on the order, the waiter on each line they confirmed.
TEST_F(PeopleTest, TheOrderAndItsLinesRecordWhoDidIt)
{
    makeStaff();
    people::signIn(waiter);
    TOrderManager m(db());
    m.SetDeskID(QStringLiteral("5"));
    TOrderItem item;
    item.caipinid = 1;
    item.title = QStringLiteral("鱼");
    item.Price = 19.99;
    item.Quantity = 2;
    m.AddOrUpdateOrderItem(item);
    m.MoveCartToConfirmed();
    EXPECT_EQ(joinRows(db(), QStringLiteral("SELECT staffid, staffname FROM qor_orders_detail"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("%1|小王").arg(waiter.id));
    people::signIn(cashier);
    const qint64 id = deskservice::SettleOrder(db(), settlement(5));
    EXPECT_EQ(joinRows(db(), QStringLiteral("SELECT cashierid, cashier, fwy FROM qor_orders WHERE id = %1").arg(id), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("%1|小李|").arg(cashier.id));
}

// A cashier's discount stops at the owner's limit; the owner's does not; a member's own discount is
// the member's whoever settles.
TEST_F(PeopleTest, ACashiersDiscountStopsAtTheOwnersLimit)
{
    makeStaff();
    TIniFile(inipath).write(QStringLiteral("Staff"), QStringLiteral("cashier_zhekou"), QStringLiteral("90"));
    TIniFile(inipath).write(QStringLiteral("Staff"), QStringLiteral("cashier_jianmian"), QStringLiteral("5"));
    line(5, 1, 100, 1);
    people::signIn(cashier);
    for (const auto &[discount, refusal] : {std::pair{pricing::TDiscount{80, {}, pricing::TRounding::None}, "收银员最低只能打90%（店长设置），请店长结算"},
                                            std::pair{pricing::TDiscount{100, TMoney::fromCents(501), pricing::TRounding::None},
                                                      "收银员最多只能减免￥5.00（店长设置），请店长结算"}}) {
        try {
            deskservice::SettleOrder(db(), settlement(5, discount));
            FAIL() << refusal;
        } catch (const ESettleError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(refusal));
        }
    }
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("0"));
    // A member at 80% settles at 80% with the cashier.
    people::signIn(owner);
    const TMember m = memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800001111"), QStringLiteral("张三"), 800, {}, true}, kNow);
    people::signIn(cashier);
    const qint64 id = deskservice::SettleOrder(db(), settlement(5, pricing::TDiscount{80, {}, pricing::TRounding::None}, 1, m.id));
    EXPECT_EQ(joinRows(db(), QStringLiteral("SELECT price, zkrate, memberid FROM qor_orders WHERE id = %1").arg(id), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("80|80|%1").arg(m.id));
}

// ---------------------------------------------------------------------------------------------
// Accounts and sign-in

TEST_F(PeopleTest, PasswordsAreArgon2idAndNeverKeptAsTyped)
{
    const QString h = people::hashPassword(QStringLiteral("秘密pass1"));
    EXPECT_TRUE(h.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(people::checkPassword(h, QStringLiteral("秘密pass1")));
    EXPECT_FALSE(people::checkPassword(h, QStringLiteral("秘密pass2")));
    EXPECT_NE(people::hashPassword(QStringLiteral("秘密pass1")), h); // salted
    makeStaff();
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_admin WHERE encmd5 LIKE '%boss123%' OR rndstr <> ''")), QStringLiteral("0"));
    EXPECT_EQ(col(QStringLiteral("SELECT tid FROM qor_admin WHERE username = 'boss'")), QStringLiteral("1")); // the first is an owner
}

TEST_F(PeopleTest, SignInLocksAfterFiveFailuresForAMinute)
{
    makeStaff();
    EXPECT_EQ(people::SignIn(db(), QStringLiteral("WAIT"), QStringLiteral("wait123"), kNow).id, waiter.id);
    auto refusal = [&](const QString &user, const QString &password, const QDateTime &at) {
        try {
            people::SignIn(db(), user, password, at);
            return QStringLiteral("signed in");
        } catch (const EStaffError &e) {
            return e.message();
        }
    };
    EXPECT_EQ(refusal(QStringLiteral("nobody"), QStringLiteral("x"), kNow), QStringLiteral("账号或密码错误"));
    for (int i = 1; i < people::kMaxFailures; ++i)
        EXPECT_EQ(refusal(QStringLiteral("wait"), QStringLiteral("wrong"), kNow), QStringLiteral("账号或密码错误")) << i;
    EXPECT_EQ(refusal(QStringLiteral("wait"), QStringLiteral("wrong"), kNow), QStringLiteral("密码错误次数过多，账号已锁定1分钟"));
    // Locked: even the right password is refused until the minute is over.
    EXPECT_EQ(refusal(QStringLiteral("wait"), QStringLiteral("wait123"), kNow.addSecs(30)), QStringLiteral("密码错误次数过多，账号已锁定，请30秒后再试"));
    EXPECT_EQ(refusal(QStringLiteral("wait"), QStringLiteral("wait123"), kNow.addSecs(61)), QStringLiteral("signed in"));
    // The other accounts were never locked.
    EXPECT_EQ(refusal(QStringLiteral("cash"), QStringLiteral("cash123"), kNow), QStringLiteral("signed in"));

    // An old value in encmd5 (an MD5 of another program) is never trusted, and answers as a wrong
    // password does, even with the password it was made from.
    exec(QStringLiteral("INSERT INTO qor_admin (username, rndstr, encmd5, truename, tid, isjob) VALUES ('old', 'ab', '0cc175b9c0f1b6a831c399e269772661', '旧', 1, 1)"));
    EXPECT_EQ(refusal(QStringLiteral("old"), QStringLiteral("a"), kNow), QStringLiteral("账号或密码错误"));
    // A disabled account cannot sign in, and one signed in loses its rights at once; it says so
    // only to the right password.
    people::signIn(owner);
    TStaff off = waiter;
    off.active = false;
    people::SaveStaff(db(), off, QString(), kNow);
    EXPECT_EQ(refusal(QStringLiteral("wait"), QStringLiteral("wrong"), kNow.addSecs(120)), QStringLiteral("账号或密码错误"));
    EXPECT_EQ(refusal(QStringLiteral("wait"), QStringLiteral("wait123"), kNow.addSecs(120)), QStringLiteral("该账号已停用"));
    people::signIn(waiter);
    EXPECT_EQ(people::Authorize(db(), TAction::OpenTable), QStringLiteral("当前账号已停用，请重新登录"));
}

TEST_F(PeopleTest, AccountsNeedAnOwnerAndUniqueNames)
{
    makeStaff();
    auto refusal = [&](TStaff s, const QString &password) {
        try {
            people::SaveStaff(db(), s, password, kNow);
            return QString();
        } catch (const EStaffError &e) {
            return e.message();
        }
    };
    people::signIn(cashier);
    EXPECT_EQ(refusal(TStaff{0, QStringLiteral("new"), {}, TRole::Waiter, true}, QStringLiteral("new-pass9")), QStringLiteral("当前账号（收银）无权管理账号"));
    people::signIn(owner);
    EXPECT_EQ(refusal(TStaff{0, QStringLiteral("CASH"), {}, TRole::Waiter, true}, QStringLiteral("new-pass9")), QStringLiteral("登录账号已存在"));
    EXPECT_EQ(refusal(TStaff{0, QStringLiteral("new"), {}, TRole::Waiter, true}, QStringLiteral("123")), QStringLiteral("密码至少6位"));
    EXPECT_EQ(refusal(TStaff{0, QStringLiteral("new"), {}, TRole::Waiter, true}, QString()), QStringLiteral("新账号必须设置密码"));
    TStaff demoted = owner;
    demoted.role = TRole::Cashier;
    EXPECT_EQ(refusal(demoted, QString()), QStringLiteral("至少要保留一个在职的店长账号"));
    EXPECT_EQ(col(QStringLiteral("SELECT tid FROM qor_admin WHERE id = %1").arg(owner.id)), QStringLiteral("1"));
}

// ---------------------------------------------------------------------------------------------
// Members

// A member at 88% with a balance: the discount takes the discountable dishes only, the bill is paid
// from the balance to the cent, the ledger keeps the top-up and the payment, the ticket's member.
TEST_F(PeopleTest, AMembersBillIsPaidFromTheBalanceToTheCent)
{
    const TMember m = memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800002222"), QStringLiteral("李四"), 880, {}, true}, kNow);
    EXPECT_EQ(memberservice::TopUp(db(), m.id, TMoney::fromCents(20000), 1, kNow), TMoney::fromCents(20000));
    line(5, 1, 19.99, 3); // 59.97 → 88%: 52.77 (7.20 off, half up)
    line(5, 2, 10, 2);    // 20.00, not discounted
    line(5, 1, 19.99, 1, 7); // returned: nothing
    const TSettlement s = settlement(5, pricing::TDiscount{88, {}, pricing::TRounding::None}, kPayMemberBalance, m.id);
    EXPECT_EQ(s.due.toString(), QStringLiteral("72.77"));
    const qint64 id = deskservice::SettleOrder(db(), s);
    ASSERT_GT(id, 0);
    EXPECT_EQ(memberservice::LoadMember(db(), m.id)->balance.toString(), QStringLiteral("127.23"));
    const QList<TMemberLog> log = memberservice::History(db(), m.id);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].amount.toString() + "|" + log[0].balance.toString() + "|" + QString::number(log[0].orderid), QStringLiteral("-72.77|127.23|%1").arg(id));
    EXPECT_EQ(log[1].amount.toString() + "|" + log[1].balance.toString() + "|" + log[1].reason, QStringLiteral("200.00|200.00|充值（微信支付）"));
    const std::optional<memberservice::TOrderMember> om = memberservice::OrderMember(db(), static_cast<int>(id));
    ASSERT_TRUE(om);
    EXPECT_EQ(om->truename, QStringLiteral("李四"));
    ASSERT_TRUE(om->balanceAfter);
    EXPECT_EQ(om->balanceAfter->toString(), QStringLiteral("127.23"));
    EXPECT_EQ(joinRows(db(), QStringLiteral("SELECT paytype, price FROM qor_orders"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("25|72.77"));
}

// A bill larger than the balance is refused and nothing is written: not the order, not the balance.
TEST_F(PeopleTest, OverspendingTheBalanceWritesNothing)
{
    const TMember m = memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800003333"), QStringLiteral("王五"), 1000, {}, true}, kNow);
    memberservice::TopUp(db(), m.id, TMoney::fromCents(5000), 7, kNow);
    line(5, 1, 19.99, 3); // 59.97
    try {
        deskservice::SettleOrder(db(), settlement(5, {}, kPayMemberBalance, m.id));
        FAIL() << "overspent";
    } catch (const ESettleError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("会员余额不足：余额￥50.00，应付￥59.97"));
    }
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("0"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders_detail WHERE issettle = 1")), QStringLiteral("0"));
    EXPECT_EQ(memberservice::LoadMember(db(), m.id)->balance.toString(), QStringLiteral("50.00"));
    EXPECT_EQ(memberservice::History(db(), m.id).size(), 1);
    EXPECT_THROW(memberservice::TopUp(db(), m.id, TMoney(), 7, kNow), EMemberError);
    EXPECT_EQ(memberservice::ParsePercent(QStringLiteral("88")), 880);
    EXPECT_EQ(memberservice::ParsePercent(QStringLiteral("88.5")), 0);
    EXPECT_EQ(memberservice::ParsePercent(QStringLiteral("0")), 0);
}

// Two tills settle two tables for one member whose balance covers only one bill: exactly one is
// paid, the other is told, and the balance never goes below zero.
TEST_F(PeopleTest, TwoTillsPayFromOneBalanceAndOnlyOneSucceeds)
{
    const TMember m = memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800004444"), QStringLiteral("赵六"), 1000, {}, true}, kNow);
    memberservice::TopUp(db(), m.id, TMoney::fromCents(3000), 7, kNow);
    exec(QStringLiteral("UPDATE qor_desk SET stat = 1 WHERE id = 6"));
    line(5, 2, 10, 2); // 20.00
    line(6, 2, 10, 2); // 20.00
    const TSettlement a = settlement(5, {}, kPayMemberBalance, m.id);
    const TSettlement b = settlement(6, {}, kPayMemberBalance, m.id);
    TProgramConnection other;
    other.UseDurableJournal();
    db().UseDurableJournal();
    int paid = 0;
    QString refused;
    for (const auto &[conn, s] : {std::pair{&db(), &a}, std::pair{static_cast<TSQLiteDatabase *>(&other), &b}}) {
        try {
            if (deskservice::SettleOrder(*conn, *s) > 0)
                ++paid;
        } catch (const ESettleError &e) {
            refused = e.message();
        }
    }
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(refused, QStringLiteral("会员余额不足：余额￥10.00，应付￥20.00"));
    EXPECT_EQ(memberservice::LoadMember(db(), m.id)->balance.toString(), QStringLiteral("10.00"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("1"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders_detail WHERE deskid = 6 AND issettle = 0")), QStringLiteral("1"));
}

} // namespace
