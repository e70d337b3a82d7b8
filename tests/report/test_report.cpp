#include "reportfixture.h"

#include "people/member_service.h"
#include "history/order_service.h"
#include "common/paths.h"
#include "report/report_service.h"
#include "report/shift_service.h"

#include <gtest/gtest.h>

namespace {

const QTime kFour(4, 0);

QString cents(TMoney m)
{
    return m.toString();
}

class ReportTest : public TReportFixture {};

// Every figure of the business day of 2026-12-18 (boundary 04:00), worked out by hand: the order
// at 03:59:59 belongs to the day before, the one at 02:00 the next morning to this day, the one at
// 04:00:00 the next morning to the next day; the reversed and the deleted order are left out.
TEST_F(ReportTest, TheBusinessDayAddsUpToTheCent)
{
    const TReport r = reportservice::BuildReport(programDb(), reportservice::periodBetween(QDate(2026, 12, 18), QDate(2026, 12, 18), kFour), kFour);
    EXPECT_EQ(r.period.caption, QStringLiteral("2026-12-18"));
    EXPECT_EQ(r.orders, 8);
    EXPECT_EQ(r.guests, 10);
    EXPECT_EQ(cents(r.gross), QStringLiteral("183.50"));
    EXPECT_EQ(cents(r.percentOff), QStringLiteral("34.72"));
    EXPECT_EQ(cents(r.amountOff), QStringLiteral("1.50"));
    EXPECT_EQ(cents(r.roundingOff), QStringLiteral("0.08"));
    EXPECT_EQ(cents(r.discounts()), QStringLiteral("36.30"));
    EXPECT_EQ(cents(r.net), QStringLiteral("147.20"));
    EXPECT_EQ(cents(r.perOrder()), QStringLiteral("18.40"));
    EXPECT_EQ(cents(r.perGuest()), QStringLiteral("14.72"));
    EXPECT_EQ(r.reversedOrders, 1);
    EXPECT_EQ(r.deletedOrders, 1);

    QStringList pay;
    for (const TPayFigure &p : r.byPay)
        pay << QStringLiteral("%1 %2 %3 %4 %5").arg(p.name).arg(p.orders).arg(cents(p.amount), cents(p.received), cents(p.change));
    EXPECT_EQ(pay, (QStringList{"微信支付 1 49.20 49.20 0.00", "支付宝 1 5.00 5.00 0.00", "银行卡 1 28.00 30.00 2.00", "现金 1 50.00 100.00 50.00",
                                "充值卡 1 5.00 5.00 0.00", "余额扣款 1 5.00 5.00 0.00", "免单 1 0.00 0.00 0.00", "其它 1 5.00 5.00 0.00",
                                "会员余额 0 0.00 0.00 0.00"}));

    QStringList dishes;
    TMoney dishTotal;
    for (const TDishFigure &d : r.byDish) {
        dishes << QStringLiteral("%1|%2|%3|%4|%5").arg(d.title, d.category, reportservice::quantityText(d.quantity), cents(d.amount),
                                                       reportservice::quantityText(d.returned));
        dishTotal += d.amount;
    }
    EXPECT_EQ(dishes, (QStringList{"鱼香肉丝|热菜|4|112.00|0", "宫保鸡丁|热菜|1|32.50|0", "可乐|饮品|6|30.00|1", "旧菜|未分类|1.5|5.00|0",
                                   "茶水费|桌位费|2|4.00|0"}));
    EXPECT_EQ(dishTotal, r.gross); // the lines make the bills before their discounts

    QStringList categories;
    for (const TCategoryFigure &c : r.byCategory)
        categories << QStringLiteral("%1|%2|%3|%4").arg(c.title, reportservice::quantityText(c.quantity), cents(c.amount), reportservice::quantityText(c.returned));
    EXPECT_EQ(categories, (QStringList{"热菜|5|144.50|0", "饮品|6|30.00|1", "未分类|1.5|5.00|0", "桌位费|2|4.00|0"}));

    ASSERT_EQ(r.byHour.size(), 24);
    EXPECT_EQ(r.byHour.first().hour, 4); // the day starts at its boundary
    EXPECT_EQ(r.byHour.last().hour, 3);
    QStringList hours;
    for (const THourFigure &h : r.byHour)
        if (h.orders)
            hours << QStringLiteral("%1:%2:%3").arg(h.hour).arg(h.orders).arg(cents(h.amount));
    EXPECT_EQ(hours, (QStringList{"4:1:49.20", "12:1:50.00", "15:4:15.00", "23:1:5.00", "2:1:28.00"}));
    ASSERT_EQ(r.byDay.size(), 1);
    EXPECT_EQ(r.byDay[0].orders, 8);
    EXPECT_EQ(cents(r.byDay[0].amount), QStringLiteral("147.20"));
}

struct TPeriodCase {
    const char *name;
    QTime boundary;
    QDate first, last;
    int orders;
    const char *net;
    QStringList days; // business day: orders, amount
};

class ReportPeriodTest : public TReportFixture, public ::testing::WithParamInterface<TPeriodCase> {};

// The same orders over other periods and day boundaries; the report agrees with the order history,
// which shows the amount of every order that is not deleted, reversed ones marked.
TEST_P(ReportPeriodTest, CountsTheOrdersOfItsDaysAndAgreesWithTheHistory)
{
    const TPeriodCase &c = GetParam();
    const TReportPeriod period = reportservice::periodBetween(c.first, c.last, c.boundary);
    const TReport r = reportservice::BuildReport(programDb(), period, c.boundary);
    EXPECT_EQ(r.orders, c.orders);
    EXPECT_EQ(cents(r.net), QString::fromUtf8(c.net));
    QStringList days;
    TMoney byDays;
    for (const TDayFigure &d : r.byDay) {
        days << QStringLiteral("%1:%2:%3").arg(d.day.toString(QStringLiteral("MM-dd"))).arg(d.orders).arg(cents(d.amount));
        byDays += d.amount;
    }
    EXPECT_EQ(days, c.days);
    EXPECT_EQ(byDays, r.net);

    TMoney history;
    int listed = 0;
    TQueryResult ids = programDb().GetTable(QStringLiteral("SELECT id FROM qor_orders WHERE deleted = 0"));
    for (; !ids.Eof(); ids.Next()) {
        const std::optional<TOrderRecord> o = orderservice::LoadOrder(programDb(), static_cast<int>(ids.FieldAsInteger(0)));
        ASSERT_TRUE(o);
        const QDateTime at = QDateTime::fromString(o->addtime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!o->reversed && at >= period.from && at < period.to) {
            history += o->price;
            ++listed;
        }
    }
    EXPECT_EQ(history, r.net);
    EXPECT_EQ(listed, r.orders);
}

INSTANTIATE_TEST_SUITE_P(
    Periods, ReportPeriodTest,
    ::testing::Values(TPeriodCase{"MidnightBoundary", QTime(0, 0), QDate(2026, 12, 18), QDate(2026, 12, 18), 8, "129.20", {"12-18:8:129.20"}},
                      TPeriodCase{"ThreeDaysAtFour", kFour, QDate(2026, 12, 17), QDate(2026, 12, 19), 10, "167.20",
                                  {"12-17:1:10.00", "12-18:8:147.20", "12-19:1:10.00"}},
                      TPeriodCase{"DatesTurnedRound", kFour, QDate(2026, 12, 19), QDate(2026, 12, 17), 10, "167.20",
                                  {"12-17:1:10.00", "12-18:8:147.20", "12-19:1:10.00"}},
                      TPeriodCase{"NoOrders", kFour, QDate(2026, 11, 1), QDate(2026, 11, 2), 0, "0.00", {"11-01:0:0.00", "11-02:0:0.00"}}),
    [](const ::testing::TestParamInfo<TPeriodCase> &i) { return std::string(i.param.name); });

struct TNamedPeriod {
    const char *name;
    TPeriodKind kind;
    QDateTime now;
    QTime boundary;
    QDate first, last;
};

class NamedPeriodTest : public ::testing::TestWithParam<TNamedPeriod> {};

// 今天, 昨天, 本周 (Monday to Sunday), 本月, by the business day: at 02:30 with the boundary at
// 04:00 it is still the day before.
TEST_P(NamedPeriodTest, FollowsTheBusinessDay)
{
    const TNamedPeriod &c = GetParam();
    const TReportPeriod p = reportservice::periodOf(c.kind, c.now, c.boundary);
    EXPECT_EQ(p.firstDay, c.first);
    EXPECT_EQ(p.lastDay, c.last);
    EXPECT_EQ(p.from, QDateTime(c.first, c.boundary));
    EXPECT_EQ(p.to, QDateTime(c.last.addDays(1), c.boundary));
}

const QDateTime kEarly(QDate(2026, 12, 18), QTime(2, 30)); // a Friday
INSTANTIATE_TEST_SUITE_P(
    Kinds, NamedPeriodTest,
    ::testing::Values(TNamedPeriod{"TodayAtMidnight", TPeriodKind::Today, kEarly, QTime(0, 0), QDate(2026, 12, 18), QDate(2026, 12, 18)},
                      TNamedPeriod{"TodayBeforeTheBoundary", TPeriodKind::Today, kEarly, kFour, QDate(2026, 12, 17), QDate(2026, 12, 17)},
                      TNamedPeriod{"Yesterday", TPeriodKind::Yesterday, kEarly, kFour, QDate(2026, 12, 16), QDate(2026, 12, 16)},
                      TNamedPeriod{"ThisWeek", TPeriodKind::ThisWeek, kEarly, QTime(0, 0), QDate(2026, 12, 14), QDate(2026, 12, 20)},
                      TNamedPeriod{"ThisMonth", TPeriodKind::ThisMonth, kEarly, QTime(0, 0), QDate(2026, 12, 1), QDate(2026, 12, 31)},
                      TNamedPeriod{"ThisMonthOnTheFirstBeforeTheBoundary", TPeriodKind::ThisMonth, QDateTime(QDate(2027, 1, 1), QTime(1, 0)), kFour,
                                   QDate(2026, 12, 1), QDate(2026, 12, 31)}),
    [](const ::testing::TestParamInfo<TNamedPeriod> &i) { return std::string(i.param.name); });

// One cashier's orders: only the ones that account settled.
TEST_F(ReportTest, ACashiersOrdersOnly)
{
    programDb().ExecSQL(QStringLiteral("UPDATE qor_orders SET cashierid = 9 WHERE id IN (3, 5, 7)"));
    TReportPeriod period = reportservice::periodBetween(QDate(2026, 12, 18), QDate(2026, 12, 18), kFour);
    period.cashierId = 9;
    const TReport r = reportservice::BuildReport(programDb(), period, kFour);
    EXPECT_EQ(r.orders, 2);
    EXPECT_EQ(cents(r.net), QStringLiteral("78.00"));
    EXPECT_EQ(r.reversedOrders, 1);
    EXPECT_EQ(r.byDish.size(), 4); // 宫保鸡丁, 可乐, 茶水费 (order 3), 鱼香肉丝 (order 5)
}

// The CSV opens in a spreadsheet with its Chinese text (UTF-8 with a byte order mark), every name
// kept whole however it is written, and a name is never taken for a formula.
TEST_F(ReportTest, TheCsvKeepsEveryNameAndFigure)
{
    programDb().ExecSQL(QStringLiteral("UPDATE qor_caipin SET title = '可乐, \"大杯\"' WHERE id = 2"));
    programDb().ExecSQL(QStringLiteral("UPDATE qor_caipin SET title = '=1+2' WHERE id = 3"));
    const TReport r = reportservice::BuildReport(programDb(), reportservice::periodBetween(QDate(2026, 12, 18), QDate(2026, 12, 18), kFour), kFour);
    const QByteArray csv = reportservice::ReportCsv(r);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[0], QStringLiteral("营业报表,2026-12-18"));
    EXPECT_TRUE(lines.contains(QStringLiteral("实收(净额),147.20")));
    EXPECT_TRUE(lines.contains(QStringLiteral("现金,1,50.00,100.00,50.00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\"可乐, \"\"大杯\"\"\",饮品,6,30.00,1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("'=1+2,热菜,1,32.50,0")));
    EXPECT_TRUE(lines.contains(QStringLiteral("04:00-05:00,1,49.20")));
    EXPECT_TRUE(lines.contains(QStringLiteral("2026-12-18,8,147.20")));
}

// A file of the earlier schema gets the shift table and the report's index at start and keeps its
// orders, which the report then reads.
TEST_F(ReportTest, AnEarlierFileGetsTheShiftsAndKeepsItsOrders)
{
    SKIP_ON_SERVER("an earlier file");
    TDatabase &db = programDb();
    db.ExecSQL(QStringLiteral("DROP TABLE qor_shift"));
    db.ExecSQL(QStringLiteral("DROP TABLE qor_member_log"));
    db.ExecSQL(QStringLiteral("DROP INDEX orders_detail_report"));
    db.ExecSQL(QStringLiteral("PRAGMA user_version = 3"));
    ASSERT_TRUE(AutoCreateTable(db, nullptr));
    EXPECT_EQ(SchemaVersion(db), CurrentSchemaVersion());
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('qor_shift', 'qor_member_log', 'orders_detail_report', 'shift_stat')"))
                  .FieldAsInteger(0),
              4);
    const TReport r = reportservice::BuildReport(db, reportservice::periodBetween(QDate(2026, 12, 18), QDate(2026, 12, 18), kFour), kFour);
    EXPECT_EQ(cents(r.net), QStringLiteral("147.20"));
    EXPECT_FALSE(shiftservice::OpenShift(db));
}

// ---------------------------------------------------------------------------------------------
// 交班

class ShiftTest : public TReportFixture {};

// A shift over the afternoon of 2026-12-18: its orders by payment method, and the cash the drawer
// should hold: the float, plus what the cash orders received, less the change given back (the
// bank card's change comes out of the drawer too).
TEST_F(ShiftTest, TheHandoverCountsTheDrawer)
{
    TDatabase &db = programDb();
    EXPECT_FALSE(shiftservice::OpenShift(db));
    const TShift started = shiftservice::StartShift(db, QStringLiteral(" 张三 "), TMoney::fromCents(20000), QDateTime(QDate(2026, 12, 18), QTime(12, 0)));
    EXPECT_EQ(started.truename, QStringLiteral("张三"));
    const std::optional<TShift> open = shiftservice::OpenShift(db);
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->open());

    // Until 02:00 the next morning: orders 3, 4, 5, 9–12 (7 reversed, 8 deleted).
    const QDateTime end(QDate(2026, 12, 19), QTime(2, 0));
    const TShift sofar = shiftservice::ShiftFigures(db, *open, end);
    EXPECT_EQ(sofar.orders, 7);
    EXPECT_EQ(cents(sofar.net), QStringLiteral("98.00"));
    EXPECT_EQ(cents(sofar.xianjin), QStringLiteral("100.00"));
    EXPECT_EQ(cents(sofar.zhaoling), QStringLiteral("52.00"));
    EXPECT_EQ(cents(sofar.yingyou), QStringLiteral("248.00"));

    const TShift done = shiftservice::EndShift(db, open->id, TMoney::fromCents(24550), end);
    EXPECT_EQ(cents(done.chae()), QStringLiteral("-2.50"));
    EXPECT_FALSE(shiftservice::OpenShift(db));
    const QList<TShift> list = shiftservice::ListShifts(db);
    ASSERT_EQ(list.size(), 1);
    const TShift &kept = list[0];
    EXPECT_EQ(kept.end, end);
    EXPECT_EQ(kept.orders, 7);
    EXPECT_EQ(cents(kept.net), QStringLiteral("98.00"));
    EXPECT_EQ(cents(kept.yingyou), QStringLiteral("248.00"));
    EXPECT_EQ(cents(kept.shidian), QStringLiteral("245.50"));
    EXPECT_EQ(cents(kept.chae()), QStringLiteral("-2.50"));
    QStringList pay;
    for (const TPayFigure &p : kept.byPay)
        pay << QStringLiteral("%1 %2 %3").arg(p.name).arg(p.orders).arg(cents(p.amount));
    EXPECT_EQ(pay, (QStringList{"支付宝 1 5.00", "银行卡 1 28.00", "现金 1 50.00", "充值卡 1 5.00", "余额扣款 1 5.00", "免单 1 0.00", "其它 1 5.00"}));
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT chae FROM qor_shift")).FieldAsDouble(0), -2.5);

    // The next shift starting in the second of the handover begins after it: the order settled at
    // 02:00:00 is counted once.
    const TShift next = shiftservice::StartShift(db, QStringLiteral("李四"), TMoney(), end);
    EXPECT_EQ(next.start, end.addSecs(1));
    EXPECT_EQ(shiftservice::ShiftFigures(db, next, QDateTime(QDate(2026, 12, 19), QTime(3, 0))).orders, 0);
}

// Every movement of cash in the drawer: a member's cash top-up is in it, a top-up by WeChat is not,
// and the cash given back for a bill of an earlier shift reversed in this one has left it. The
// report shows the top-ups by method as their own figure, never as takings.
TEST_F(ShiftTest, TopUpsAndRefundsAreInTheDrawer)
{
    TDatabase &db = programDb();
    const QDate day(2026, 12, 20);
    const TMember m = memberservice::SaveMember(db, TMember{0, QStringLiteral("13800001234"), QStringLiteral("冯二"), 1000, {}, true}, QDateTime(day, QTime(9, 0)));
    memberservice::TopUp(db, m.id, TMoney::fromCents(10000), TPayType::Cash, QDateTime(day, QTime(9, 30))); // before the shift
    const TShift open = shiftservice::StartShift(db, QStringLiteral("张三"), TMoney::fromCents(10000), QDateTime(day, QTime(10, 0)));
    memberservice::TopUp(db, m.id, TMoney::fromCents(50000), TPayType::Cash, QDateTime(day, QTime(11, 0)));
    memberservice::TopUp(db, m.id, TMoney::fromCents(30000), TPayType::WeChat, QDateTime(day, QTime(11, 30)));
    // Order 1 (cash 10.00, settled on the 18th) is reversed during the shift: 10.00 goes back in cash.
    db.ExecSQL(QStringLiteral("UPDATE qor_orders SET reversed = 1, reversetime = ? WHERE id = 1"), {QDateTime(day, QTime(12, 0)).toSecsSinceEpoch()});
    // Order 7 (WeChat, reversed long before the shift): nothing.
    const QDateTime end(day, QTime(14, 0));
    const TShift figures = shiftservice::ShiftFigures(db, open, end);
    EXPECT_EQ(figures.orders, 0);
    EXPECT_EQ(cents(figures.topUpCash), QStringLiteral("500.00"));
    EXPECT_EQ(cents(figures.refundCash), QStringLiteral("10.00"));
    EXPECT_EQ(cents(figures.yingyou), QStringLiteral("590.00")); // 100 + 500 − 10
    const TShift done = shiftservice::EndShift(db, open.id, TMoney::fromCents(59000), end);
    EXPECT_EQ(cents(done.chae()), QStringLiteral("0.00"));
    const TShift kept = shiftservice::ListShifts(db).first();
    EXPECT_EQ(cents(kept.topUpCash) + "|" + cents(kept.refundCash) + "|" + cents(kept.yingyou), QStringLiteral("500.00|10.00|590.00"));
    QStringList topUps;
    for (const memberservice::TTopUpFigure &t : kept.topUps)
        topUps << QStringLiteral("%1 %2 %3").arg(payValue(t.paytype)).arg(t.count).arg(cents(t.amount));
    EXPECT_EQ(topUps, (QStringList{"1 1 300.00", "7 1 500.00"}));

    // The day's report: the three top-ups by method, apart from the takings (none that day).
    const TReport r = reportservice::BuildReport(db, reportservice::periodBetween(day, day, kFour), kFour);
    EXPECT_EQ(cents(r.net), QStringLiteral("0.00"));
    QStringList byMethod;
    for (const memberservice::TTopUpFigure &t : r.topUps)
        byMethod << QStringLiteral("%1 %2 %3").arg(payValue(t.paytype)).arg(t.count).arg(cents(t.amount));
    EXPECT_EQ(byMethod, (QStringList{"1 1 300.00", "7 2 600.00"}));
    EXPECT_EQ(cents(r.topUpTotal()), QStringLiteral("900.00"));
    EXPECT_TRUE(QString::fromUtf8(reportservice::ReportCsv(r)).contains(QStringLiteral("充值合计,,900.00")));
}

struct TShiftRefusal {
    const char *name;
    const char *truename;
    qint64 floatCents;
    bool anotherOpen;
    const char *message;
};

class ShiftRefusalTest : public TReportFixture, public ::testing::WithParamInterface<TShiftRefusal> {};

TEST_P(ShiftRefusalTest, StartsNothing)
{
    const TShiftRefusal &c = GetParam();
    TDatabase &db = programDb();
    const QDateTime now(QDate(2026, 12, 18), QTime(9, 0));
    if (c.anotherOpen)
        shiftservice::StartShift(db, QStringLiteral("王五"), TMoney(), now);
    try {
        shiftservice::StartShift(db, QString::fromUtf8(c.truename), TMoney::fromCents(c.floatCents), now);
        FAIL() << "started";
    } catch (const EShiftError &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
    }
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT count(*) FROM qor_shift")).FieldAsInteger(0), c.anotherOpen ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Refusals, ShiftRefusalTest,
                         ::testing::Values(TShiftRefusal{"NoName", "  ", 0, false, "请填写收银员姓名"},
                                           TShiftRefusal{"NegativeFloat", "张三", -1, false, "备用金不能小于0"},
                                           TShiftRefusal{"AnotherOpen", "张三", 0, true, "还有未交班的班次，请先交班"},
                                           TShiftRefusal{"LongName", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三", 0, false, "收银员姓名最多32个字符"},
                                           TShiftRefusal{"FloatBeyondTheField", "张三", 1000000000000, false, "备用金最多￥99999999.99"}),
                         [](const ::testing::TestParamInfo<TShiftRefusal> &i) { return std::string(i.param.name); });

// Two tills hand over the same shift: the second is told the first was there before it, and the
// stored handover is the first one's.
TEST_F(ShiftTest, OnlyOneTillHandsAShiftOver)
{
    TDatabase &a = programDb();
    TProgramConnection b;
    const QDateTime start(QDate(2026, 12, 18), QTime(12, 0));
    const TShift s = shiftservice::StartShift(a, QStringLiteral("张三"), TMoney::fromCents(10000), start);
    const std::optional<TShift> seenByB = shiftservice::OpenShift(b);
    ASSERT_TRUE(seenByB);
    shiftservice::EndShift(a, s.id, TMoney::fromCents(15000), start.addSecs(3600));
    try {
        shiftservice::EndShift(b, seenByB->id, TMoney::fromCents(99900), start.addSecs(7200));
        FAIL() << "handed over twice";
    } catch (const EShiftError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("该班次已交班（可能已在其他终端交班），请刷新后重试"));
    }
    EXPECT_EQ(a.GetTable(QStringLiteral("SELECT shidian FROM qor_shift")).FieldAsDouble(0), 150.0);
}

} // namespace
