// Staff accounts and members on their services: who may do what, passwords, lockout, and bills
// paid from a member's balance to the cent.
#include "table/table_service.h"
#include "table/order_manager.h"
#include "data/schema.h"
#include "people/admin_service.h"
#include "data/backup.h"
#include "history/order_service.h"
#include "report/report_service.h"
#include "catalogue/catalogue_service.h"
#include "people/member_service.h"
#include "common/time_and_numbers.h"
#include "common/paths.h"
#include "data/settings_file.h"
#include "report/shift_service.h"
#include "data/database.h"
#include "people/staff_service.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The tests pass this as the current time, so that lockouts, shifts and ledger entries do not
// depend on when they run; later moments are written as kNow.addSecs.
const QDateTime kNow(QDate(2026, 12, 18), QTime(19, 0));

// Gives each test its own tables with two dishes and two dining tables, and nobody signed in. The
// helpers write order lines, create the three accounts and build a settlement; a test that needs
// accounts has to call makeStaff itself.
class PeopleTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        // The signed-in person is held by people and not by the database, so a new program folder
        // does not reset it.
        people::signOut();
        ASSERT_TRUE(AutoCreateTable(db(), nullptr));
        // Dish 1 takes discounts, dish 2 (drinks) does not.
        exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, iszk) VALUES (1, '鱼', 19.99, 1), (2, '酒', 10, 0)"));
        // Table 5 is occupied by two guests and can be settled at once; table 6 is free until a
        // test changes its stat.
        exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, nums, sort) VALUES (5, '桌位05', '05', 1, 2, 1), (6, '桌位06', '06', 0, 0, 2)"));
    }
    // Signs out even after a failed assertion, so that the next test does not run with this one's
    // rights.
    void TearDown() override { people::signOut(); }
    TDatabase &db() { return programDb(); }
    void exec(const QString &sql) { db().ExecSQL(sql); }
    // Returns the first field of the first row as text, which is why counts and prices are
    // compared with strings such as "0".
    QString col(const QString &sql) { return db().GetTable(sql).FieldAsString(0); }
    // Writes an order line straight into the table, past the order service: no role is checked and
    // no staff member is recorded. The unit price may differ from the menu, as with the 100.00
    // fish further down.
    int line(int desk, int dish, double unit, double quantity, int stat = 0)
    {
        db().ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {qint64(desk), qint64(dish), dish == 1 ? QStringLiteral("鱼") : QStringLiteral("酒"), unit, quantity, unit * quantity, qint64(stat)});
        // Has to follow the insert directly on the same connection, because another insert would
        // change the last row id.
        return static_cast<int>(db().GetLastInsertRowID());
    }
    // The owner (the first account), a cashier and a waiter.
    void makeStaff()
    {
        // Asked for as a waiter, yet the first account becomes an owner whatever role is given;
        // the password test checks this through tid.
        owner = people::SaveStaff(db(), TStaff{0, QStringLiteral("boss"), QStringLiteral("老板"), TRole::Waiter, true}, QStringLiteral("boss123"), kNow);
        // Once an account exists, only an owner may add others, so the boss must be signed in for
        // the next two.
        people::signIn(owner);
        cashier = people::SaveStaff(db(), TStaff{0, QStringLiteral("cash"), QStringLiteral("小李"), TRole::Cashier, true}, QStringLiteral("cash123"), kNow);
        waiter = people::SaveStaff(db(), TStaff{0, QStringLiteral("wait"), QStringLiteral("小王"), TRole::Waiter, true}, QStringLiteral("wait123"), kNow);
        // Leaves nobody signed in: with accounts present the services then refuse to act until the
        // test signs someone in.
        people::signOut();
    }
    // The table's bill as the window would settle it, with a discount and a payment method.
    TSettlement settlement(int desk, pricing::TDiscount discount = {}, TPayType paytype = TPayType::WeChat, int memberId = 0)
    {
        TSettlement s;
        s.deskId = desk;
        s.bh = QStringLiteral("05");
        s.now = QStringLiteral("2026-12-18 19:00:00");
        TMoney total, discountable;
        // Reads the lines as they are now, so it must be called after the lines were added and
        // again when they change.
        for (const TDeskLine &l : deskservice::LoadLines(db(), desk).lines) {
            // A returned line is still part of the settlement, but adds nothing to either sum.
            s.lineIds << l.id;
            if (l.stat != TLineStat::Returned) {
                total += l.subtotal;
                // The discount applies to this second sum only. With 59.97 of fish and 20.00 of
                // wine at 88%, the wine stays at 20.00.
                if (l.discountable)
                    discountable += l.subtotal;
            }
        }
        s.total = total;
        s.discount = discount;
        // Uses the program's own pricing function, so the amount due agrees with what the service
        // works out from the same discount.
        s.due = pricing::discounted(total, discountable, discount).due;
        s.paytype = paytype;
        // The amount received is exactly the amount due; a test that changes due afterwards must
        // set this again.
        s.shishou = s.due;
        s.memberId = memberId;
        return s;
    }

    // Filled by makeStaff with the saved records, including their ids; before that they are
    // default values.
    TStaff owner, cashier, waiter;
};

// ---------------------------------------------------------------------------------------------
// Roles

struct TRoleCase {
    const char *name;
    TAction action;
    // Whether each role may do the action. The same three values are compared with roleAllows and
    // with what the service really does.
    bool owner, cashier, waiter;
};

// Takes the tables and helpers of PeopleTest and gets its row through WithParamInterface, because
// the base is already a test fixture.
class RoleTest : public PeopleTest, public ::testing::WithParamInterface<TRoleCase> {};

// Each role × action at the service: the action itself is called as that person, and is done or
// refused with the reason; without any account everything is allowed as before.
TEST_P(RoleTest, TheServiceDoesOrRefusesAsTheRoleAllows)
{
    // The permission table is checked by itself first, so a wrong entry there shows up separately
    // from a service that does not ask it.
    const TRoleCase &c = GetParam();
    EXPECT_EQ(roleAllows(TRole::Owner, c.action), c.owner);
    EXPECT_EQ(roleAllows(TRole::Cashier, c.action), c.cashier);
    EXPECT_EQ(roleAllows(TRole::Waiter, c.action), c.waiter);

    // One call of the service that needs the action, on a fresh table each time.
    int round = 0;
    // Carries out the row's action once as whoever is signed in. Returns an empty string when it
    // was done and the text of the refusal when it was not.
    auto attempt = [&]() -> QString {
        // Counts the calls within one test. Table numbers, mobile numbers, usernames and times are
        // made from it, so a later call does not collide with what an earlier one left behind.
        ++round;
        const int desk = 1000 - round; // below the tables the back office adds
        exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (%1, 'T', '%1', 1)").arg(desk));
        // Two portions, so that SplitLine can take one and leave one.
        const int l = line(desk, 1, 10, 2);
        try {
            switch (c.action) {
            case TAction::OpenTable: deskservice::SetStat(db(), desk, TDeskStat::Occupied); break;
            // The permission is needed to confirm an order, so the case goes the whole way from
            // the cart to confirmed lines.
            case TAction::Order: {
                TOrderManager m(db());
                m.SetDeskID(QString::number(desk));
                TOrderItem item;
                item.caipinid = 1;
                item.title = QStringLiteral("鱼");
                item.Price = TMoney::fromCents(1999);
                item.Quantity = 1;
                m.AddOrUpdateOrderItem(item);
                m.MoveCartToConfirmed();
                break;
            }
            case TAction::MarkServed: deskservice::UpdateLineStatuses(db(), desk, {l}, TLineStat::Served); break;
            case TAction::ReturnLine: deskservice::UpdateLineStatuses(db(), desk, {l}, TLineStat::Returned); break;
            case TAction::ClearTable: deskservice::ClearDesk(db(), desk, {l}); break;
            case TAction::SplitLine: deskservice::SplitLine(db(), desk, l, 1, {l}); break;
            case TAction::Settle: deskservice::SettleOrder(db(), settlement(desk)); break;
            // 95% lies above the cashier's lowest 90%, so the result depends on the role and not
            // on the discount limit.
            case TAction::Discount: deskservice::SettleOrder(db(), settlement(desk, pricing::TDiscount{95, {}, pricing::TRounding::None})); break;
            case TAction::BackOffice: {
                TDeskRecord d{0, QStringLiteral("新桌"), QStringLiteral("99"), 0, 0};
                catalogueservice::SaveDesk(db(), d, QStringLiteral("0"));
                break;
            }
            // The discount is 1000, which is 100%, so saving this member needs Members only. The
            // padded counter completes an eleven-digit number: 1380000 and 0001.
            case TAction::Members: memberservice::SaveMember(db(), TMember{0, QStringLiteral("1380000%1").arg(round, 4, 10, QLatin1Char('0')), QStringLiteral("客"), 1000, {}, true}, kNow); break;
            // Reports and shifts stand under the same action. Someone without it is stopped at the
            // first call and does not reach the shift.
            case TAction::Report:
                reportservice::BuildReport(db(), reportservice::periodOf(TPeriodKind::Today, kNow, QTime(0, 0)), QTime(0, 0));
                shiftservice::StartShift(db(), QStringLiteral("某人"), TMoney(), kNow.addSecs(round));
                break;
            case TAction::MoveTable: {
                // The destination is a second new table with stat 0, since the party can move only
                // to a free one.
                exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (%1, 'F', 'F%1', 0)").arg(2000 + round));
                deskservice::MoveDesk(db(), desk, 2000 + round, {l});
                break;
            }
            case TAction::Reopen: {
                // Settled by the owner, reopened by the person under test.
                const std::optional<TStaff> who = people::signedIn();
                // With no accounts, or with nobody signed in, there is no one to switch from, and
                // the order is settled in that same state.
                if (who)
                    people::signIn(owner);
                const qint64 order = deskservice::SettleOrder(db(), settlement(desk));
                // The person under test must be back before ReopenOrder, or the owner's rights
                // would be the ones tested.
                if (who)
                    people::signIn(*who);
                deskservice::ReopenOrder(db(), static_cast<int>(order), QStringLiteral("收错"), kNow);
                break;
            }
            // Whether order 1 exists does not matter: the results are dropped, and only a refusal
            // would be reported.
            case TAction::History:
                orderservice::LoadOrder(db(), 1);
                orderservice::LoadOrderLines(db(), 1);
                break;
            case TAction::Staff:
                people::SaveStaff(db(), TStaff{0, QStringLiteral("new%1").arg(round), QStringLiteral("新人"), TRole::Waiter, true}, QStringLiteral("kitchen-7"), kNow);
                break;
            // No order has this id, so the call asks for the permission without removing anything.
            case TAction::DeleteOrder: catalogueservice::DeleteRow(db(), QStringLiteral("qor_orders"), 999999, true); break;
            case TAction::SampleData: admin::DeleteSampleData(db()); break;
            // Two services write settings under this one action: the shop's fields and the hour at
            // which the business day begins.
            case TAction::Settings:
                admin::SaveSettings(db(), QStringLiteral("SettingEdit"), {qMakePair(QStringLiteral("lab_shopname"), QStringLiteral("老王饭店"))});
                reportservice::saveDayBoundary(db(), QTime(4, 0));
                break;
            case TAction::DiscountLimit: people::saveDiscountLimit(db(), TDiscountLimit{85, TMoney::fromCents(1000)}); break;
            // 500 is 50%, below the cashier's lowest 90%. That is what sets this case apart from
            // Members, where the discount is 100%.
            case TAction::MemberDiscount:
                memberservice::SaveMember(db(), TMember{0, QStringLiteral("1390000%1").arg(round, 4, 10, QLatin1Char('0')), QStringLiteral("熟客"), 500, {}, true}, kNow);
                break;
            // Each call moves the time on by a minute, so the backups of one test do not share a
            // time.
            case TAction::Backup: admin::BackUpNow(db(), path(QStringLiteral("backups")), kNow.addSecs(60 * round), 30); break;
            // Takes a backup into a folder of its own and restores it at once. As it was taken
            // just before, the accounts that the rest of the test signs in with are still there
            // afterwards.
            case TAction::Restore: {
                const QString file = backup::BackUp(db(), path(QStringLiteral("taken")), kNow.addSecs(60 * round), 30);
                admin::Restore(db(), file, path(QStringLiteral("backups")), kNow.addSecs(60 * round));
                break;
            }
            case TAction::Migrate: {
                // Remembers the server entry so that it can be put back after the call; the test
                // must go on with the database it started with.
                const QString before = TIniFile(inipath).value(QStringLiteral("Database"), QStringLiteral("server")).value_or(QString());
                admin::UseServerFromNextStart(db(), QStringLiteral("postgresql://qorpos@localhost:5432/qorpos"));
                TIniFile(inipath).write(QStringLiteral("Database"), QStringLiteral("server"), before);
                break;
            }
            // An action without a case gives a text that is neither empty nor a refusal, so its
            // row fails for allowed and refused roles alike.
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
        } catch (const EDatabaseError &e) {
            return e.message();
        } catch (const EMessageError &e) {
            // Staff refusals have no handler of their own and arrive here as EMessageError, which
            // therefore stands after the more specific types.
            return e.message();
        }
        return QString();
    };
    if (db().IsServer() && (c.action == TAction::Backup || c.action == TAction::Restore))
        GTEST_SKIP() << "a server's backups are the server's";
    // Starting a shift is part of the Report case, so it begins with none on record.
    if (c.action == TAction::Report)
        exec(QStringLiteral("DELETE FROM qor_shift"));
    // For Staff the call without accounts would itself create the first account and make it the
    // owner; the boss created by makeStaff would then be refused, as nobody is signed in.
    if (c.action != TAction::Staff) { // without accounts, the first one made is the owner's
        EXPECT_EQ(attempt(), QString()) << "no accounts: as before";
    }
    makeStaff();
    // Pairs each account with its expected result. Pointers are used because the staff records are
    // members of the fixture, already filled by makeStaff.
    for (const auto &[who, allowed] : {std::pair{&owner, c.owner}, std::pair{&cashier, c.cashier}, std::pair{&waiter, c.waiter}}) {
        // Closes a shift that the previous person's attempt started, which would otherwise still
        // be running when the next one starts theirs.
        exec(QStringLiteral("UPDATE qor_shift SET stat = 1, endtime = '2026-12-18 18:00:00'"));
        people::signIn(*who);
        const QString result = attempt();
        // A refusal has to name the role of the person signed in, such as 收银 for the cashier. An
        // unrelated error therefore does not pass for a missing permission.
        if (allowed)
            EXPECT_EQ(result, QString()) << who->username.toStdString();
        else
            EXPECT_TRUE(result.contains(QStringLiteral("当前账号（%1）无权").arg(roleName(who->role)))) << who->username.toStdString() << " " << result.toStdString();
    }
    // Nobody signed in while accounts exist: nothing is done.
    people::signOut();
    EXPECT_TRUE(attempt().contains(QStringLiteral("请先登录")));
}

// The rights are nested: what a waiter may do a cashier may too, and what a cashier may do the
// owner may too. The waiter has 4 of the 23 actions, the cashier 13 and the owner all of them.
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
                                           TRoleCase{"BackOffice", TAction::BackOffice, true, false, false},
                                           TRoleCase{"MoveTable", TAction::MoveTable, true, true, true},
                                           TRoleCase{"Reopen", TAction::Reopen, true, true, false},
                                           TRoleCase{"History", TAction::History, true, true, false},
                                           TRoleCase{"Staff", TAction::Staff, true, false, false},
                                           TRoleCase{"DeleteOrder", TAction::DeleteOrder, true, false, false},
                                           TRoleCase{"SampleData", TAction::SampleData, true, false, false},
                                           TRoleCase{"Settings", TAction::Settings, true, false, false},
                                           TRoleCase{"DiscountLimit", TAction::DiscountLimit, true, false, false},
                                           TRoleCase{"MemberDiscount", TAction::MemberDiscount, true, false, false},
                                           TRoleCase{"Backup", TAction::Backup, true, false, false},
                                           TRoleCase{"Restore", TAction::Restore, true, false, false},
                                           TRoleCase{"Migrate", TAction::Migrate, true, false, false}),
                         [](const ::testing::TestParamInfo<TRoleCase> &i) { return std::string(i.param.name); });

// Every action the permission table names is tried through its service above.
TEST(PermissionTable, EveryActionIsInTheRoleTest)
{
    // Equals the number of rows above. A new action changes the size and fails here until it gets
    // a row, a case in attempt and this count.
    EXPECT_EQ(allActions().size(), 23);
    for (TAction a : allActions())
        EXPECT_FALSE(actionName(a).isEmpty());
}

// Who did it: the cashier on the order, the waiter on each line they confirmed.
TEST_F(PeopleTest, TheOrderAndItsLinesRecordWhoDidIt)
{
    makeStaff();
    // The waiter takes the order and the cashier settles it, so that the two records can be told
    // apart.
    people::signIn(waiter);
    TOrderManager m(db());
    m.SetDeskID(QStringLiteral("5"));
    TOrderItem item;
    item.caipinid = 1;
    item.title = QStringLiteral("鱼");
    item.Price = TMoney::fromCents(1999);
    item.Quantity = 2;
    m.AddOrUpdateOrderItem(item);
    m.MoveCartToConfirmed();
    // The expected text is the single row with its fields joined by a bar: the order of two
    // portions stays one line and carries the waiter's id and real name.
    EXPECT_EQ(joinRows(db(), QStringLiteral("SELECT staffid, staffname FROM qor_orders_detail"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("%1|小王").arg(waiter.id));
    people::signIn(cashier);
    const qint64 id = deskservice::SettleOrder(db(), settlement(5));
    // The text ends in a bar because fwy, the last field, is empty: the settlement names nobody
    // there, and the waiter of the lines is not copied to the order.
    EXPECT_EQ(joinRows(db(), QStringLiteral("SELECT cashierid, cashier, fwy FROM qor_orders WHERE id = %1").arg(id), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("%1|小李|").arg(cashier.id));
}

// A cashier's discount stops at the owner's limit; the owner's does not; a member's own discount is
// the member's whoever settles.
TEST_F(PeopleTest, ACashiersDiscountStopsAtTheOwnersLimit)
{
    makeStaff();
    // Writes the limits straight into the settings file, so no owner has to be signed in. 90 is
    // the lowest percentage a cashier may charge, and the 5 below is the most yuan they may take
    // off.
    TIniFile(inipath).write(QStringLiteral("Staff"), QStringLiteral("cashier_zhekou"), QStringLiteral("90"));
    TIniFile(inipath).write(QStringLiteral("Staff"), QStringLiteral("cashier_jianmian"), QStringLiteral("5"));
    line(5, 1, 100, 1);
    people::signIn(cashier);
    // Each pair breaks one limit only: 80% with nothing taken off, then the full 100% with 5.01
    // off, one cent more than allowed.
    for (const auto &[discount, refusal] : {std::pair{pricing::TDiscount{80, {}, pricing::TRounding::None}, "收银员最低只能打90%（店长设置），请店长结算"},
                                            std::pair{pricing::TDiscount{100, TMoney::fromCents(501), pricing::TRounding::None},
                                                      "收银员最多只能减免￥5.00（店长设置），请店长结算"}}) {
        try {
            deskservice::SettleOrder(db(), settlement(5, discount));
            // Reached only when the settlement went through; it then shows the refusal that was
            // expected.
            FAIL() << refusal;
        } catch (const ESettleError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(refusal));
        }
    }
    // Both refusals left the line unsettled, so the same table can be settled for the member
    // below.
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("0"));
    // A member at 80% settles at 80% with the cashier.
    people::signIn(owner);
    // Member discounts are kept in tenths of a percent: 800 is 80%. The owner makes this member
    // because 80% is below what a cashier may set.
    const TMember m = memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800001111"), QStringLiteral("张三"), 800, {}, true}, kNow);
    people::signIn(cashier);
    // The same 80% that was refused above passes now, because the settlement names a member who
    // has it: 100.00 becomes 80.
    const qint64 id = deskservice::SettleOrder(db(), settlement(5, pricing::TDiscount{80, {}, pricing::TRounding::None}, TPayType::WeChat, m.id));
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
    // Because of the salt two hashes of one password differ, so a stored password can be checked
    // through checkPassword but not by comparing hashes.
    EXPECT_NE(people::hashPassword(QStringLiteral("秘密pass1")), h); // salted
    makeStaff();
    // Looks for the typed password inside the stored value, and also checks that the separate salt
    // column stays empty, as the Argon2 string holds its own salt.
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_admin WHERE encmd5 LIKE '%boss123%' OR rndstr <> ''")), QStringLiteral("0"));
    EXPECT_EQ(col(QStringLiteral("SELECT tid FROM qor_admin WHERE username = 'boss'")), QStringLiteral("1")); // the first is an owner
}

TEST_F(PeopleTest, SignInLocksAfterFiveFailuresForAMinute)
{
    makeStaff();
    // The account was saved as "wait", so this shows that usernames are matched without regard to
    // case.
    EXPECT_EQ(people::SignIn(db(), QStringLiteral("WAIT"), QStringLiteral("wait123"), kNow).id, waiter.id);
    // Tries to sign in at the given moment and returns the refusal, or "signed in" when there was
    // none; the moment lets the test pass over the lock without waiting.
    auto refusal = [&](const QString &user, const QString &password, const QDateTime &at) {
        try {
            people::SignIn(db(), user, password, at);
            return QStringLiteral("signed in");
        } catch (const EStaffError &e) {
            return e.message();
        }
    };
    // An unknown name gets the same words as a wrong password, so the answer does not tell which
    // names exist.
    EXPECT_EQ(refusal(QStringLiteral("nobody"), QStringLiteral("x"), kNow), QStringLiteral("账号或密码错误"));
    // Runs one time fewer than the limit: failures 1 to 4 read as plain wrong passwords, and the
    // fifth, below, sets the lock and says so.
    for (int i = 1; i < people::kMaxFailures; ++i)
        EXPECT_EQ(refusal(QStringLiteral("wait"), QStringLiteral("wrong"), kNow), QStringLiteral("账号或密码错误")) << i;
    EXPECT_EQ(refusal(QStringLiteral("wait"), QStringLiteral("wrong"), kNow), QStringLiteral("密码错误次数过多，账号已锁定1分钟"));
    // Locked: even the right password is refused until the minute is over.
    EXPECT_EQ(refusal(QStringLiteral("wait"), QStringLiteral("wait123"), kNow.addSecs(30)), QStringLiteral("密码错误次数过多，账号已锁定，请30秒后再试"));
    // The lock was set at kNow and lasts 60 seconds, so 61 is past it; at 30 the message above
    // counted the 30 still to go.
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
    // An empty password on an existing account keeps the stored one. The check with wait123 below
    // depends on that.
    people::SaveStaff(db(), off, QString(), kNow);
    // Two minutes on, so that the earlier lock plays no part in the answer.
    EXPECT_EQ(refusal(QStringLiteral("wait"), QStringLiteral("wrong"), kNow.addSecs(120)), QStringLiteral("账号或密码错误"));
    EXPECT_EQ(refusal(QStringLiteral("wait"), QStringLiteral("wait123"), kNow.addSecs(120)), QStringLiteral("该账号已停用"));
    // Signs in the old copy, in which the waiter is still active. Authorize must therefore ask the
    // database about the account and not rely on the copy held in memory.
    people::signIn(waiter);
    EXPECT_EQ(people::Authorize(db(), TAction::OpenTable), QStringLiteral("当前账号已停用，请重新登录"));
}

TEST_F(PeopleTest, AccountsNeedAnOwnerAndUniqueNames)
{
    makeStaff();
    // Saves the account and returns the refusal, or an empty string when it was saved.
    auto refusal = [&](TStaff s, const QString &password) {
        try {
            people::SaveStaff(db(), s, password, kNow);
            return QString();
        } catch (const EStaffError &e) {
            return e.message();
        }
    };
    people::signIn(cashier);
    // The role is checked while the other values are acceptable, so the message can only be about
    // the cashier's rights.
    EXPECT_EQ(refusal(TStaff{0, QStringLiteral("new"), {}, TRole::Waiter, true}, QStringLiteral("new-pass9")), QStringLiteral("当前账号（收银）无权管理账号"));
    people::signIn(owner);
    // Uniqueness ignores case just as sign-in does; otherwise "CASH" and "cash" would both answer
    // to the same typed name.
    EXPECT_EQ(refusal(TStaff{0, QStringLiteral("CASH"), {}, TRole::Waiter, true}, QStringLiteral("new-pass9")), QStringLiteral("登录账号已存在"));
    EXPECT_EQ(refusal(TStaff{0, QStringLiteral("new"), {}, TRole::Waiter, true}, QStringLiteral("123")), QStringLiteral("密码至少6位"));
    // Id 0 means a new account, which has no stored password to keep, so an empty one is refused
    // here although it is accepted for an existing account.
    EXPECT_EQ(refusal(TStaff{0, QStringLiteral("new"), {}, TRole::Waiter, true}, QString()), QStringLiteral("新账号必须设置密码"));
    // A copy with the same id, so saving it would change the only owner into a cashier and leave
    // nobody able to manage accounts.
    TStaff demoted = owner;
    demoted.role = TRole::Cashier;
    EXPECT_EQ(refusal(demoted, QString()), QStringLiteral("至少要保留一个在职的店长账号"));
    // The refused change must not have been written: tid 1 is still the owner.
    EXPECT_EQ(col(QStringLiteral("SELECT tid FROM qor_admin WHERE id = %1").arg(owner.id)), QStringLiteral("1"));
}

// ---------------------------------------------------------------------------------------------
// Members

// A member at 88% with a balance: the discount takes the discountable dishes only, the bill is paid
// from the balance to the cent, the ledger keeps the top-up and the payment, the ticket's member.
TEST_F(PeopleTest, AMembersBillIsPaidFromTheBalanceToTheCent)
{
    const TMember m = memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800002222"), QStringLiteral("李四"), 880, {}, true}, kNow);
    // TopUp returns the new balance and not the amount paid in; on a fresh member the two are
    // equal.
    EXPECT_EQ(memberservice::TopUp(db(), m.id, TMoney::fromCents(20000), TPayType::WeChat, kNow), TMoney::fromCents(20000));
    line(5, 1, 19.99, 3); // 59.97 → 88%: 52.77 (7.20 off, half up)
    line(5, 2, 10, 2);    // 20.00, not discounted
    line(5, 1, 19.99, 1, 7); // returned: nothing
    const TSettlement s = settlement(5, pricing::TDiscount{88, {}, pricing::TRounding::None}, TPayType::MemberBalance, m.id);
    // Checked before settling, so that a pricing error is not taken for an error in the payment:
    // 52.77 and 20.00 make 72.77.
    EXPECT_EQ(s.due.toString(), QStringLiteral("72.77"));
    const qint64 id = deskservice::SettleOrder(db(), s);
    ASSERT_GT(id, 0);
    // 200.00 less 72.77.
    EXPECT_EQ(memberservice::LoadMember(db(), m.id)->balance.toString(), QStringLiteral("127.23"));
    const QList<TMemberLog> log = memberservice::History(db(), m.id);
    // History gives the newest entry first: index 0 is the payment and index 1 the top-up. The
    // size is asserted because both are read by index.
    ASSERT_EQ(log.size(), 2);
    // Payments stand in the ledger as negative amounts and carry the order's id, which ties each
    // one to its bill.
    EXPECT_EQ(log[0].amount.toString() + "|" + log[0].balance.toString() + "|" + QString::number(log[0].orderid), QStringLiteral("-72.77|127.23|%1").arg(id));
    EXPECT_EQ(log[1].amount.toString() + "|" + log[1].balance.toString() + "|" + log[1].reason, QStringLiteral("200.00|200.00|充值（微信支付）"));
    const std::optional<memberservice::TOrderMember> om = memberservice::OrderMember(db(), static_cast<int>(id));
    ASSERT_TRUE(om);
    EXPECT_EQ(om->truename, QStringLiteral("李四"));
    // The balance after the bill is optional, so its presence has to be settled before it is read.
    ASSERT_TRUE(om->balanceAfter);
    EXPECT_EQ(om->balanceAfter->toString(), QStringLiteral("127.23"));
    // The order keeps the amount after the discount, and 25 is the stored value for payment from a
    // member's balance.
    EXPECT_EQ(joinRows(db(), QStringLiteral("SELECT paytype, price FROM qor_orders"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("25|72.77"));
}

// A bill larger than the balance is refused and nothing is written: not the order, not the balance.
TEST_F(PeopleTest, OverspendingTheBalanceWritesNothing)
{
    const TMember m = memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800003333"), QStringLiteral("王五"), 1000, {}, true}, kNow);
    memberservice::TopUp(db(), m.id, TMoney::fromCents(5000), TPayType::Cash, kNow);
    // 59.97 against a balance of 50.00, so the payment would be 9.97 short.
    line(5, 1, 19.99, 3); // 59.97
    try {
        deskservice::SettleOrder(db(), settlement(5, {}, TPayType::MemberBalance, m.id));
        FAIL() << "overspent";
    } catch (const ESettleError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("会员余额不足：余额￥50.00，应付￥59.97"));
    }
    // These four checks cover what a settlement writes: the order, the settled mark on its lines,
    // the member's balance and the ledger, which still has only the top-up.
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("0"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders_detail WHERE issettle = 1")), QStringLiteral("0"));
    EXPECT_EQ(memberservice::LoadMember(db(), m.id)->balance.toString(), QStringLiteral("50.00"));
    EXPECT_EQ(memberservice::History(db(), m.id).size(), 1);
    // A top-up of zero is refused and does not become an empty ledger entry.
    EXPECT_THROW(memberservice::TopUp(db(), m.id, TMoney(), TPayType::Cash, kNow), EMemberError);
    // Percentages are typed as whole numbers and returned in tenths of a percent. A fraction or 0
    // gives 0, which stands for input that is not accepted.
    EXPECT_EQ(memberservice::ParsePercent(QStringLiteral("88")), 880);
    EXPECT_EQ(memberservice::ParsePercent(QStringLiteral("88.5")), 0);
    EXPECT_EQ(memberservice::ParsePercent(QStringLiteral("0")), 0);
    // A NUL in the search would end LIKE's pattern and list everyone: nothing holds one.
    EXPECT_EQ(memberservice::ListMembers(db(), QStringLiteral("3333")).size(), 1);
    EXPECT_TRUE(memberservice::ListMembers(db(), QString(QChar(0)) + QStringLiteral("x")).isEmpty());
}

// Two tills settle two tables for one member whose balance covers only one bill: exactly one is
// paid, the other is told, and the balance never goes below zero.
TEST_F(PeopleTest, TwoTillsPayFromOneBalanceAndOnlyOneSucceeds)
{
    const TMember m = memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800004444"), QStringLiteral("赵六"), 1000, {}, true}, kNow);
    memberservice::TopUp(db(), m.id, TMoney::fromCents(3000), TPayType::Cash, kNow);
    // Table 6 starts free and must be occupied before its bill can be settled.
    exec(QStringLiteral("UPDATE qor_desk SET stat = 1 WHERE id = 6"));
    line(5, 2, 10, 2); // 20.00
    line(6, 2, 10, 2); // 20.00
    // Both settlements are prepared before either is paid, as on two tills that already show their
    // bills. Neither of them can know the other's payment.
    const TSettlement a = settlement(5, {}, TPayType::MemberBalance, m.id);
    const TSettlement b = settlement(6, {}, TPayType::MemberBalance, m.id);
    // A second connection to the same database stands for the other till.
    TProgramConnection other;
    other.UseDurableJournal();
    db().UseDurableJournal();
    int paid = 0;
    QString refused;
    // The two payments run one after the other. The second, on its own connection, must see the
    // 10.00 left by the first and not the 30.00 from when its bill was made. The cast gives both
    // pairs the same type, which the braced list needs.
    for (const auto &[conn, s] : {std::pair{&db(), &a}, std::pair{static_cast<TDatabase *>(&other), &b}}) {
        try {
            // A settlement that went through returns the order's id, which is above zero.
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
    // The refused table keeps its line open, so the party there can still pay in another way.
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders_detail WHERE deskid = 6 AND issettle = 0")), QStringLiteral("1"));
}

// ---------------------------------------------------------------------------------------------
// Reversals of bills paid from a member's balance

// The ledger is the balance: for every member the changes add up to the balance, and each line's
// balance is the running sum.
void expectLedgerIsTheBalance(TDatabase &db)
{
    for (const TMember &m : memberservice::ListMembers(db)) {
        QList<TMemberLog> log = memberservice::History(db, m.id);
        std::reverse(log.begin(), log.end()); // oldest first
        // Starts at zero, so the ledger has to explain the whole balance from the first top-up on.
        TMoney running;
        for (const TMemberLog &l : log) {
            running += l.amount;
            EXPECT_EQ(l.balance, running) << m.mobile.toStdString() << " " << l.reason.toStdString();
        }
        // Also covers members without entries: their balance must then be zero.
        EXPECT_EQ(running, m.balance) << m.mobile.toStdString();
    }
}

// One sequence of payments and reversals. The steps are given the running fixture, so that a row
// can call its helpers and keep the order ids it gets back.
struct TRefundCase {
    const char *name;
    // The steps on table 5 (fish 19.99 × 3, wine 10 × 1) for the member at 90% with 500.00; returns
    // what the member's balance should then be, in cents.
    std::function<qint64(class RefundTest &)> steps;
    int refundLines; // "反结账（订单N）" lines in the ledger
};

// Starts each sequence with the same member and the same two open lines. The helpers are public
// because the rows are lambdas outside the class.
class RefundTest : public PeopleTest, public ::testing::WithParamInterface<TRefundCase> {
public:
    using PeopleTest::db;
    void SetUp() override
    {
        PeopleTest::SetUp();
        // 900 is 90%, exactly the cashier's lowest, and no accounts exist here, so roles play no
        // part in these sequences.
        member = memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800005555"), QStringLiteral("钱七"), 900, {}, true}, kNow);
        memberservice::TopUp(db(), member.id, TMoney::fromCents(50000), TPayType::Cash, kNow);
        // The ids of the first two lines, used to pay them separately. A reversal puts copies on
        // the table, so these ids are of use only before it.
        fish = line(5, 1, 19.99, 3);
        wine = line(5, 2, 10, 1);
    }
    // The whole bill, or the lines given (拆单), paid by the method: from the balance at the
    // member's 90%, else at full price.
    qint64 pay(TPayType paytype, QList<int> only = {})
    {
        // Only a payment from the balance names the member and takes the 90%; other methods pay
        // the full price without a member.
        const bool balance = paytype == TPayType::MemberBalance;
        TSettlement s = settlement(5, balance ? pricing::TDiscount{90, {}, pricing::TRounding::None} : pricing::TDiscount{}, paytype, balance ? member.id : 0);
        if (!only.isEmpty()) {
            // The full list must be copied before it is narrowed: shownLineIds tells the service
            // which lines the bill was chosen from, lineIds which of them are paid now.
            s.shownLineIds = s.lineIds;
            s.lineIds = only;
            // settlement() added up the whole table, so a part of it needs its own two sums. The
            // fish alone gives 59.97, and 53.97 at 90%.
            TMoney total, discountable;
            for (const TDeskLine &l : deskservice::LoadLines(db(), 5).lines)
                if (only.contains(l.id)) {
                    total += l.subtotal;
                    if (l.discountable)
                        discountable += l.subtotal;
                }
            s.total = total;
            s.due = pricing::discounted(total, discountable, s.discount).due;
        }
        // Has to follow the new due; for a part of the bill the received amount would otherwise
        // still be that of the whole table.
        s.shishou = s.due;
        return deskservice::SettleOrder(db(), s);
    }
    // Reverses an order and returns the note about money given back to a member. It is empty when
    // the order was not paid from a balance.
    QString reverse(qint64 order)
    {
        QString note;
        deskservice::ReopenOrder(db(), static_cast<int>(order), QStringLiteral("收错"), kNow, &note);
        return note;
    }
    QList<int> open() const
    {
        QList<int> ids;
        for (const TDeskLine &l : deskservice::LoadLines(const_cast<RefundTest *>(this)->db(), 5).lines)
            ids << l.id;
        return ids;
    }
    TMember member;
    int fish = 0, wine = 0;
};

// 90% of the fish (59.97 → 53.97, cents off half up) and the wine, which takes no discount: 63.97.
constexpr qint64 kBill = 6397;

TEST_P(RefundTest, TheBalanceComesBackOnceAndTheLedgerAddsUp)
{
    // The steps check their own stages and return the final balance in cents, which is compared
    // with the stored one below.
    const qint64 expected = GetParam().steps(*this);
    EXPECT_EQ(memberservice::LoadMember(db(), member.id)->balance.cents(), expected);
    // Counts the refund entries by the beginning of their reason, so the order number in it does
    // not matter. A refund written twice would show here.
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_member_log WHERE reason LIKE '反结账（订单%'")), QString::number(GetParam().refundLines));
    // Run after each sequence, because a balance can come out right while the entries that lead to
    // it do not.
    expectLedgerIsTheBalance(db());
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, RefundTest,
    ::testing::Values(
        TRefundCase{"PayReverse",
                    [](RefundTest &t) {
                        const qint64 order = t.pay(TPayType::MemberBalance);
                        // 500.00 less 63.97 is 436.03.
                        EXPECT_EQ(memberservice::LoadMember(t.db(), t.member.id)->balance.cents(), 50000 - kBill);
                        EXPECT_EQ(t.reverse(order), QStringLiteral("会员钱七的￥63.97已退回余额（余额￥500.00）"));
                        // Once: the order cannot be reversed again, and nothing more goes back.
                        EXPECT_THROW(t.reverse(order), ESettleError);
                        // Calls the refund directly, past ReopenOrder's own refusal: an order
                        // whose money has gone back yields no value and changes nothing.
                        EXPECT_FALSE(memberservice::RefundOrder(t.db(), static_cast<int>(order), kNow).has_value());
                        return qint64(50000);
                    },
                    1},
        TRefundCase{"PayReverseSettleAgainInCash",
                    [](RefundTest &t) {
                        t.reverse(t.pay(TPayType::MemberBalance));
                        // The reversal has put the lines back on the table, so the same dishes can
                        // be settled again without new ones being added.
                        const qint64 cash = t.pay(TPayType::Cash);
                        // The copy settled in cash refunds nothing when it is reversed in turn.
                        EXPECT_EQ(t.reverse(cash), QString());
                        return qint64(50000);
                    },
                    1},
        TRefundCase{"PayReversePayAgainReverseAgain",
                    [](RefundTest &t) {
                        t.reverse(t.pay(TPayType::MemberBalance));
                        // The second bill is a new order with its own payment, so it can be
                        // refunded although the first already was: hence two refund lines for this
                        // row.
                        const qint64 second = t.pay(TPayType::MemberBalance);
                        EXPECT_EQ(memberservice::LoadMember(t.db(), t.member.id)->balance.cents(), 50000 - kBill);
                        t.reverse(second);
                        return qint64(50000);
                    },
                    2},
        TRefundCase{"SplitOnePartFromTheBalanceReverseIt",
                    [](RefundTest &t) {
                        // The fish from the balance (53.97), the wine in cash; only the fish's part comes back.
                        const qint64 fishPart = t.pay(TPayType::MemberBalance, {t.fish});
                        // With no ids given, pay takes what is still open, and after the fish was
                        // paid that is the wine alone.
                        const qint64 winePart = t.pay(TPayType::Cash);
                        EXPECT_EQ(memberservice::LoadMember(t.db(), t.member.id)->balance.cents(), 50000 - 5397);
                        EXPECT_EQ(t.reverse(winePart), QString());
                        // Reversing a part paid in cash must leave the member's balance alone,
                        // although the other part of the same table came from it.
                        EXPECT_EQ(memberservice::LoadMember(t.db(), t.member.id)->balance.cents(), 50000 - 5397);
                        // The table has the wine again; settle it before the fish's part may come back.
                        t.pay(TPayType::Cash);
                        // Gives back the 53.97 that was paid for the fish, not the price before
                        // the discount.
                        EXPECT_EQ(t.reverse(fishPart), QStringLiteral("会员钱七的￥53.97已退回余额（余额￥500.00）"));
                        return qint64(50000);
                    },
                    1},
        TRefundCase{"ReverseKeepsMoneyOfOtherBills",
                    [](RefundTest &t) {
                        // Two bills from the balance; reversing the first gives back the first only.
                        const qint64 first = t.pay(TPayType::MemberBalance, {t.wine});
                        // Pays the fish that is left, 53.97, which must stay paid when the wine's
                        // order is reversed.
                        t.pay(TPayType::MemberBalance);
                        t.reverse(first);
                        // The wine's 10.00 goes out and comes back, so only the fish's 53.97 is
                        // missing from the 500.00.
                        return qint64(50000 - 5397);
                    },
                    1}),
    [](const ::testing::TestParamInfo<TRefundCase> &i) { return std::string(i.param.name); });

// The example of the evening: 500.00 at 90%, 19.99 × 3 paid 53.97 → 446.03; reversed, 500.00.
TEST_F(PeopleTest, AReversalGivesTheMembersMoneyBackInTheSameUnit)
{
    const TMember m = memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800006666"), QStringLiteral("孙八"), 900, {}, true}, kNow);
    memberservice::TopUp(db(), m.id, TMoney::fromCents(50000), TPayType::Cash, kNow);
    exec(QStringLiteral("UPDATE qor_caipin SET price = 19.99"));
    line(5, 1, 19.99, 3);
    // 59.97 at 90%: 53.97.
    const qint64 id = deskservice::SettleOrder(db(), settlement(5, pricing::TDiscount{90, {}, pricing::TRounding::None}, TPayType::MemberBalance, m.id));
    EXPECT_EQ(memberservice::LoadMember(db(), m.id)->balance.toString(), QStringLiteral("446.03"));
    // The reversal fails whole when the table is in use: no refund either.
    exec(QStringLiteral("UPDATE qor_desk SET stat = 1 WHERE id = 5"));
    // The refund and the return of the lines belong together: when the table cannot take the
    // lines, the money must not move either.
    EXPECT_THROW(deskservice::ReopenOrder(db(), static_cast<int>(id), QStringLiteral("错"), kNow), ESettleError);
    EXPECT_EQ(memberservice::LoadMember(db(), m.id)->balance.toString(), QStringLiteral("446.03"));
    exec(QStringLiteral("UPDATE qor_desk SET stat = 0 WHERE id = 5"));
    deskservice::ReopenOrder(db(), static_cast<int>(id), QStringLiteral("错"), kNow);
    EXPECT_EQ(memberservice::LoadMember(db(), m.id)->balance.toString(), QStringLiteral("500.00"));
    const QList<TMemberLog> log = memberservice::History(db(), m.id);
    // Top-up, payment and refund. The failed attempt left no entry.
    ASSERT_EQ(log.size(), 3);
    // The pattern has %1 twice and arg replaces both, so the order number in the reason and the
    // entry's order id must agree.
    EXPECT_EQ(log[0].reason + "|" + log[0].amount.toString() + "|" + QString::number(log[0].orderid), QStringLiteral("反结账（订单%1）|53.97|%1").arg(id));
}

// ---------------------------------------------------------------------------------------------
// Sign-in from several tills at once, and the owner's way back in

// One till of the sign-in test: waits for the start signal, then guesses wrong as fast as it can
// and tries the right password last; says how many guesses were checked against the password and
// whether the right one got in.
TEST(SignInChild, GuessesAtOnce)
{
    // Three parts joined by bars: the program folder, the username, and how many wrong guesses to
    // make.
    const QStringList job = qEnvironmentVariable("QORPOS_GUESS").split(QLatin1Char('|'));
    // In an ordinary run the variable is not set and the test skips itself; it does its work only
    // in the processes started by the next test.
    if (job.size() != 3)
        GTEST_SKIP() << "run by PeopleTest.GuessesFromTwoProcessesAtOnceStopAtFive";
    // Has to come before the connection, so that this process opens the parent's database and not
    // one of its own.
    setProgramFolder(job[0]);
    TProgramConnection db;
    db.UseDurableJournal();
    // Waits for the file that the parent creates, so both processes begin guessing at nearly the
    // same moment.
    while (!QFileInfo::exists(job[0] + QStringLiteral("/go")))
        QThread::msleep(1);
    // The guess that sets the lock is counted as checked: its message announces the lock but names
    // no remaining seconds.
    int checked = 0, in = 0;
    // The last round is included, so 10 wrong guesses are followed by an eleventh try with the
    // right password.
    for (int i = 0; i <= job[2].toInt(); ++i) {
        const bool last = i == job[2].toInt();
        try {
            people::SignIn(db, job[1], last ? QStringLiteral("wait123") : QStringLiteral("guess%1").arg(i), kNow);
            ++in;
        } catch (const EStaffError &e) {
            // A guess refused by the lock before its password was looked at says how long to wait.
            if (!e.message().contains(QStringLiteral("秒后再试")))
                ++checked;
        }
    }
    // The parent reads this from the output, where it stands among the test framework's own lines.
    std::printf("checked=%d in=%d\n", checked, in);
    std::fflush(stdout);
}

TEST_F(PeopleTest, GuessesFromTwoProcessesAtOnceStopAtFive)
{
    makeStaff();
    // A QProcess cannot be copied, so the list holds shared pointers to them.
    QList<std::shared_ptr<QProcess>> tills;
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_shared<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QORPOS_GUESS"), FDir.path() + QStringLiteral("|wait|10"));
        p->setProcessEnvironment(env);
        // Starts this same test program again with a filter, so that the child runs only the
        // guessing test.
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SignInChild.GuessesAtOnce")});
        ASSERT_TRUE(p->waitForStarted());
        tills << p;
    }
    QThread::msleep(300); // both are up and waiting
    QFile go(path(QStringLiteral("go")));
    // The file only has to exist; its contents are not read.
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    int checked = 0, in = 0;
    for (const auto &p : tills) {
        // Also limits the whole exchange: a child that hangs fails the test after a minute instead
        // of blocking it.
        ASSERT_TRUE(p->waitForFinished(60000));
        const QString said = QString::fromLocal8Bit(p->readAllStandardOutput());
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("checked=(\\d+) in=(\\d+)")).match(said);
        ASSERT_TRUE(m.hasMatch()) << said.toStdString();
        checked += m.captured(1).toInt();
        in += m.captured(2).toInt();
    }
    // The failures must be counted in the shared database in one step with the check. Two tills
    // that each kept their own count could look at up to ten guesses.
    EXPECT_EQ(checked, people::kMaxFailures); // 22 attempts, five looked at
    EXPECT_EQ(in, 0);                         // the right password came after the lock
    EXPECT_THROW(people::SignIn(db(), QStringLiteral("wait"), QStringLiteral("wait123"), kNow.addSecs(30)), EStaffError);
    // The lock ends for the right password after the minute, whichever process caused it.
    EXPECT_EQ(people::SignIn(db(), QStringLiteral("wait"), QStringLiteral("wait123"), kNow.addSecs(61)).id, waiter.id);
}

// Unknown, disabled and foreign accounts answer as a wrong password does; only the right password
// learns that an account is disabled.
TEST_F(PeopleTest, EveryWrongAnswerReadsTheSame)
{
    makeStaff();
    exec(QStringLiteral("INSERT INTO qor_admin (username, rndstr, encmd5, truename, tid, isjob) VALUES ('old', 'ab', '0cc175b9c0f1b6a831c399e269772661', '旧', 3, 1)"));
    people::signIn(owner);
    TStaff off = cashier;
    // The cashier is disabled with the password left as it was, which the last check of this test
    // needs.
    off.active = false;
    people::SaveStaff(db(), off, QString(), kNow);
    people::signOut();
    auto answer = [&](const char *user, const char *password) {
        try {
            people::SignIn(db(), QString::fromUtf8(user), QString::fromUtf8(password), kNow);
            return QStringLiteral("signed in");
        } catch (const EStaffError &e) {
            return e.message();
        }
    };
    // In turn an unknown name, a wrong password, a disabled account with a wrong password, and an
    // account whose stored value is no Argon2 string.
    for (const auto &[user, password] : {std::pair{"nobody", "x"}, std::pair{"wait", "wrong"}, std::pair{"cash", "wrong"}, std::pair{"old", "a"}})
        EXPECT_EQ(answer(user, password), QStringLiteral("账号或密码错误")) << user;
    EXPECT_EQ(answer("cash", "cash123"), QStringLiteral("该账号已停用"));
}

// An owner whose stored password is not one of ours: the sign-in offers a new owner, and only then.
TEST_F(PeopleTest, AnOwnerWhoCannotSignInIsMadeAgain)
{
    makeStaff();
    EXPECT_TRUE(people::OwnerCanSignIn(db()));
    // While an owner can still sign in, nobody may make another this way, however good the name
    // and password are.
    EXPECT_THROW(people::RecoverOwner(db(), QStringLiteral("boss2"), QString(), QStringLiteral("grill-house-9"), kNow), EStaffError);
    // Replaces the stored password of each owner, so that none of them can sign in any longer.
    exec(QStringLiteral("UPDATE qor_admin SET encmd5 = '0cc175b9c0f1b6a831c399e269772661' WHERE tid = 1"));
    EXPECT_FALSE(people::OwnerCanSignIn(db()));
    try {
        // The way back in has the same password rules as an ordinary account, and a refused
        // password does not use up the chance: the next call succeeds.
        people::RecoverOwner(db(), QStringLiteral("boss2"), QString(), QStringLiteral("123456"), kNow);
        FAIL() << "a common password";
    } catch (const EStaffError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("密码不能是连续的数字或字母"));
    }
    const TStaff again = people::RecoverOwner(db(), QStringLiteral("boss2"), QString(), QStringLiteral("grill-house-9"), kNow);
    EXPECT_EQ(again.role, TRole::Owner);
    EXPECT_EQ(people::SignIn(db(), QStringLiteral("boss2"), QStringLiteral("grill-house-9"), kNow).id, again.id);
    EXPECT_TRUE(people::OwnerCanSignIn(db()));
    // The new owner closes the way again, so a second recovery is refused although the old owner's
    // password is still unusable.
    EXPECT_THROW(people::RecoverOwner(db(), QStringLiteral("boss3"), QString(), QStringLiteral("grill-house-9"), kNow), EStaffError);
}

// ---------------------------------------------------------------------------------------------
// Bounds of the people's and members' fields

struct TBoundCase {
    const char *name;
    // The call that should be accepted or refused, given the test's own database.
    std::function<void(TDatabase &)> attempt;
    const char *refusal; // nullptr: accepted
};

class BoundTest : public PeopleTest, public ::testing::WithParamInterface<TBoundCase> {};

TEST_P(BoundTest, EachFieldSaysWhyItIsRefused)
{
    // The first member of a fresh database gets id 1, which the rows use for top-ups and edits. No
    // account exists, so no row can fail for lack of rights.
    memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800007777"), QStringLiteral("周九"), 1000, {}, true}, kNow);
    QString said;
    try {
        GetParam().attempt(db());
    } catch (const EMessageError &e) {
        // Staff and member refusals both derive from EMessageError, so one handler serves both
        // kinds of row.
        said = e.message();
    }
    // An accepted value has to leave the text empty, so an unexpected refusal shows its own words
    // in the failure.
    EXPECT_EQ(said, GetParam().refusal ? QString::fromUtf8(GetParam().refusal) : QString());
}

// Builds a new account with an acceptable real name, so that each row spoils just the one field it
// is about.
TStaff named(const QString &user, const QString &name = QStringLiteral("某人"))
{
    return TStaff{0, user, name, TRole::Owner, true};
}

// Lengths and amounts are tried on both sides of the limit: 32 characters pass and 33 do not, and
// 9999999999 cents is exactly 99999999.99. A password is refused when it only resembles the
// username, as laowang1 does laowang.
INSTANTIATE_TEST_SUITE_P(
    Fields, BoundTest,
    ::testing::Values(
        TBoundCase{"TopUpAtTheLimit", [](TDatabase &db) { memberservice::TopUp(db, 1, TMoney::fromCents(9999999999), TPayType::Cash, kNow); }, nullptr},
        TBoundCase{"TopUpBeyond", [](TDatabase &db) { memberservice::TopUp(db, 1, TMoney::fromCents(100000000000000), TPayType::Cash, kNow); },
                   "充值金额最多￥99999999.99"},
        TBoundCase{"BalanceBeyond",
                   [](TDatabase &db) {
                       memberservice::TopUp(db, 1, TMoney::fromCents(9999999999), TPayType::Cash, kNow);
                       // One cent is a fine top-up by itself; it is refused because the balance
                       // already stands at the limit.
                       memberservice::TopUp(db, 1, TMoney::fromCents(1), TPayType::Cash, kNow);
                   },
                   "充值后余额不能超过￥99999999.99"},
        TBoundCase{"MemberName32", [](TDatabase &db) { memberservice::SaveMember(db, TMember{1, QStringLiteral("13800007777"), QString(32, QChar(0x5F20)), 1000, {}, true}, kNow); }, nullptr},
        TBoundCase{"MemberName33", [](TDatabase &db) { memberservice::SaveMember(db, TMember{1, QStringLiteral("13800007777"), QString(33, QChar(0x5F20)), 1000, {}, true}, kNow); },
                   "会员姓名最多32个字符"},
        TBoundCase{"MemberName100000", [](TDatabase &db) { memberservice::SaveMember(db, TMember{1, QStringLiteral("13800007777"), QString(100000, QLatin1Char('a')), 1000, {}, true}, kNow); },
                   "会员姓名最多32个字符"},
        TBoundCase{"Username33", [](TDatabase &db) { people::SaveStaff(db, named(QString(33, QLatin1Char('u'))), QStringLiteral("grill-house-9"), kNow); },
                   "登录账号最多32个字符"},
        TBoundCase{"StaffName33", [](TDatabase &db) { people::SaveStaff(db, named(QStringLiteral("boss"), QString(33, QChar(0x674E))), QStringLiteral("grill-house-9"), kNow); },
                   "姓名最多32个字符"},
        TBoundCase{"Password123456", [](TDatabase &db) { people::SaveStaff(db, named(QStringLiteral("boss")), QStringLiteral("123456"), kNow); },
                   "密码不能是连续的数字或字母"},
        TBoundCase{"PasswordCommon", [](TDatabase &db) { people::SaveStaff(db, named(QStringLiteral("boss")), QStringLiteral("Password"), kNow); },
                   "密码太常见，请换一个不易猜到的密码"},
        TBoundCase{"PasswordOneKey", [](TDatabase &db) { people::SaveStaff(db, named(QStringLiteral("boss")), QStringLiteral("888888888"), kNow); },
                   "密码不能全是同一个字符"},
        TBoundCase{"PasswordTheUsername", [](TDatabase &db) { people::SaveStaff(db, named(QStringLiteral("laowang")), QStringLiteral("laowang1"), kNow); },
                   "密码不能与登录账号相同或相近"},
        TBoundCase{"PasswordShort", [](TDatabase &db) { people::SaveStaff(db, named(QStringLiteral("boss")), QStringLiteral("a1b2c"), kNow); }, "密码至少6位"},
        TBoundCase{"PasswordFine", [](TDatabase &db) { people::SaveStaff(db, named(QStringLiteral("boss")), QStringLiteral("red-lantern-88"), kNow); }, nullptr}),
    [](const ::testing::TestParamInfo<TBoundCase> &i) { return std::string(i.param.name); });

// A cashier cannot pass the owner's limit through a member: a member below it is the owner's to
// make, and one that no owner set is refused at the settlement too.
TEST_F(PeopleTest, ACashierCannotPassTheLimitThroughAMember)
{
    makeStaff();
    line(5, 1, 100, 1);
    people::signIn(cashier);
    try {
        // 10 is 1%. No limit has been saved here, so the cashier is held to the built-in 90%.
        memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800008888"), QStringLiteral("吴十"), 10, {}, true}, kNow);
        FAIL() << "1% by a cashier";
    } catch (const EMemberError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("当前账号（收银）无权设置低于收银权限的会员折扣：收银员最低折扣为90%，更低的会员折扣请店长设置"));
    }
    // At the limit a cashier may; the owner may go lower, and the cashier may keep it when editing.
    const TMember atLimit = memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800008888"), QStringLiteral("吴十"), 900, {}, true}, kNow);
    people::signIn(owner);
    TMember low = memberservice::SaveMember(db(), TMember{0, QStringLiteral("13800009999"), QStringLiteral("郑一"), 10, {}, true}, kNow);
    // Remembers that an owner chose this discount. The settlement relies on it when a cashier uses
    // a discount below the limit.
    EXPECT_TRUE(low.discountByOwner);
    people::signIn(cashier);
    // Only the name changes. The cashier may save the record because the low discount is the one
    // already stored.
    low.truename = QStringLiteral("郑一一");
    EXPECT_TRUE(memberservice::SaveMember(db(), low, kNow).discountByOwner);
    // 90% needs no owner, so a member saved at the limit by a cashier is not marked.
    EXPECT_FALSE(atLimit.discountByOwner);
    // A member row at 1% that no owner set (an earlier version's) does not settle with a cashier.
    exec(QStringLiteral("UPDATE qor_member SET zekou = 10, discount_set_by_owner = 0 WHERE id = %1").arg(atLimit.id));
    try {
        deskservice::SettleOrder(db(), settlement(5, pricing::TDiscount{1, {}, pricing::TRounding::None}, TPayType::WeChat, atLimit.id));
        FAIL() << "100.00 for 1.00";
    } catch (const ESettleError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("会员折扣1%低于收银员最低折扣90%，且不是店长设置的，请店长确认会员折扣或结算"));
    }
    // Checked before the next settlement uses the same table, which is possible only because the
    // refusal left the line open.
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("0"));
    // The owner's 1% member settles with the cashier at 1%.
    const qint64 id = deskservice::SettleOrder(db(), settlement(5, pricing::TDiscount{1, {}, pricing::TRounding::None}, TPayType::WeChat, low.id));
    // Both members are at 1% here, so the owner's mark alone decides: 100.00 is settled for 1.00.
    EXPECT_EQ(col(QStringLiteral("SELECT price FROM qor_orders WHERE id = %1").arg(id)), QStringLiteral("1"));
}

// ---------------------------------------------------------------------------------------------
// 删除体验数据

// Only what is still a sample goes for good: a renamed sample is the restaurant's own now, and a
// table or dish an order, a line or a cart names is kept for the history, off the floor and menu.
TEST_F(PeopleTest, DeletingTheSamplesKeepsWhatTheRestaurantUses)
{
    // The fixture's own tables and dishes would mix with the samples and their ids, so they are
    // removed first.
    exec(QStringLiteral("DELETE FROM qor_desk"));
    exec(QStringLiteral("DELETE FROM qor_caipin"));
    ASSERT_EQ(AddTestData(db(), [] { return true; }), QStringLiteral("测试数据添加完成！"));
    exec(QStringLiteral("INSERT INTO qor_desk (title, istest) VALUES ('自建', 0)"));
    exec(QStringLiteral("UPDATE qor_desk SET title = '包间A' WHERE bh = '01'"));  // renamed
    exec(QStringLiteral("UPDATE qor_caipin SET title = '招牌鸡' WHERE id = 1"));  // renamed
    // The sample tables are looked up by their number, because their ids need not begin at 1.
    const qint64 desk2 = db().GetTable(QStringLiteral("SELECT id FROM qor_desk WHERE bh = '02'")).FieldAsInteger(0);
    const qint64 desk3 = db().GetTable(QStringLiteral("SELECT id FROM qor_desk WHERE bh = '03'")).FieldAsInteger(0);
    // Table 02 is now named by an order and dish 2 by its line below. Both must stay in the
    // database for the history, though no longer on offer.
    exec(QStringLiteral("INSERT INTO qor_orders (title, deskid, price, deleted, addtime) VALUES ('结算订单', %1, 10, 0, '2026-12-18 12:00:00')").arg(desk2));
    exec(QStringLiteral("INSERT INTO qor_orders_detail (title, caipinid, deskid, price, issettle, rootid) VALUES ('盐菜回锅肉', 2, %1, 26.8, 1, 1)").arg(desk2));
    exec(QStringLiteral("UPDATE qor_desk SET stat = 1 WHERE id = %1").arg(desk3)); // a party at it
    // Dish 3 is only in a cart, which is enough to keep it from being deleted for good.
    exec(QStringLiteral("INSERT INTO qor_cart (caipinid, deskid, quantity) VALUES (3, %1, 1)").arg(desk3));
    // Dish 4 is not used anywhere and will go, so this variant shows whether what belongs to a
    // dish goes with it.
    exec(QStringLiteral("INSERT INTO qor_caipin_sku (rootid, title, price, deleted) VALUES (4, '大份', 50, 0)"));

    const admin::TSampleCleanup done = admin::DeleteSampleData(db());
    // The groups add up to the samples: 17 + 1 + 1 + 1 tables and 17 + 1 + 2 dishes make 20 of
    // each. The restaurant's own table is in none of them.
    EXPECT_EQ(done.summary(), QStringLiteral("已删除体验桌位17个、体验菜品17个；改过名称的1个桌位、1个菜品已作为您自己的数据保留；订单中用到的1个桌位、2个菜品已停用（订单记录保留）；正在用餐的1个桌位保留"));
    // A 1 after the colon means kept but out of use. Table 03 keeps its 0 because guests are
    // sitting at it.
    EXPECT_EQ(joinRows(db(), QStringLiteral("SELECT title || ':' || deleted FROM qor_desk ORDER BY id")), QStringLiteral("包间A:0,桌位02:1,桌位03:0,自建:0"));
    EXPECT_EQ(joinRows(db(), QStringLiteral("SELECT title || ':' || deleted FROM qor_caipin ORDER BY id")), QStringLiteral("招牌鸡:0,盐菜回锅肉:1,水煮肉片(中份):1"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_caipin_sku")), QStringLiteral("0")); // its dish went
    // The two counts are joined as text, so "00" means none among the tables and none among the
    // dishes. The kept samples must have lost their mark as well.
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_desk WHERE istest = 1")) + col(QStringLiteral("SELECT count(*) FROM qor_caipin WHERE istest = 1")),
              QStringLiteral("00")); // nothing is left to offer
    EXPECT_EQ(col(QStringLiteral("SELECT title FROM qor_orders_detail")), QStringLiteral("盐菜回锅肉")); // the bill keeps its line
}

} // namespace
