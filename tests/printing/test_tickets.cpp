/*
 * Checks the text of tickets as they are built from database rows, before any printing. The
 * fixture fills a fresh program database with one order and six detail lines; a test loads lines
 * for an open table or a settled order, passes them with the shop settings and a fixed time to a
 * builder, and compares the resulting JSON layout. Because the rows are shared by the tests,
 * changing one amount or state shifts the totals expected in several of them.
 */
#include "data/schema.h"
#include "printing/tickets_print.h"
#include "common/paths.h"
#include "data/database.h"
#include "testsupport.h"
#include "printing/tickets.h"

#include <QJsonDocument>

namespace {

// The seconds are not zero on purpose: 13:05:09 must appear as 13:05 on a ticket, so the date row
// stops at the minute.
const QDateTime kNow(QDate(2024, 5, 1), QTime(13, 5, 9));

class TicketTest : public TProgramFolderTest {
protected:
    // The order matters: the base class sets up first, then the schema is created, and only then
    // can rows be inserted. A failed ASSERT here makes googletest skip the test body, so no test
    // runs on missing tables.
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        ASSERT_TRUE(createProgramSchema());
        TProgramConnection db;
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (id, bh, deleted) VALUES (9, 'A9', 0)"));
        // Values follow the column list of the INSERT below. Stat 7 (香辣虾, 已结退菜) prints with isdel
        // "1" and stays out of the total, and stat 8 (土豆丝) is left off the ticket. The two rows
        // with rootid 9 and issettle 1 show up in the reprint of order 9, not on open table 5. The
        // duck's name holds quotes and ends in a backslash, so it breaks the JSON unless the
        // builder escapes it.
        const char *lines[] = {"(5, '宫保鸡丁', 2, 29.8, 59.6, 0, 0, 0)", "(5, '半只\"烤\"鸭\\', 1, 88.8, 88.8, 3, 0, 0)",
                               "(5, '香辣虾', 1, 46, 46, 7, 0, 0)",      "(5, '土豆丝', 1, 13.5, 13.5, 8, 0, 0)",
                               "(5, '已结的菜', 1, 10, 10, 0, 9, 1)",     "(5, '已结退菜', 1, 5, 5, 7, 9, 1)"};
        for (const char *l : lines)
            db.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, title, quantity, oneprice, price, stat, rootid, issettle) VALUES ") +
                       QString::fromUtf8(l));
        // The blanks around the name tell two builders apart: the customer ticket trims them, the
        // test ticket prints the name as typed.
        s.shopname = QStringLiteral(" 老王饭店 ");
        s.title = QStringLiteral("结账单");
        s.zwhmc = QStringLiteral("桌位号：");
        s.address = QStringLiteral("幸福路1号<br>二楼");
        s.tel = QStringLiteral("0571-1234");
    }
    // The layout as the engine reads it, compared with the expected rows written as JSON.
    static void expectLayout(const QString &layout, const char *expected)
    {
        // Reading with the engine's own parser first proves that the layout can be printed, not
        // just that it is valid JSON.
        QList<QList<QJsonObject>> rows;
        ASSERT_TRUE(ReadLayout(layout, rows)) << layout.toStdString();
        // Comparing parsed documents ignores spacing and key order, but not row order or value
        // types: isdel "0" as text differs from 0 as a number. The isArray check catches a typing
        // mistake in the expected text itself.
        const QJsonDocument want = QJsonDocument::fromJson(QByteArray(expected));
        ASSERT_TRUE(want.isArray()) << expected;
        EXPECT_EQ(QJsonDocument::fromJson(layout.toUtf8()), want) << layout.toStdString();
    }

    TTicketSettings s;
};

// The caption before the table number carries one colon, typed with one or not.
TEST_F(TicketTest, TheTableLabelHasOneColon)
{
    // Full-width colon, no colon, ASCII colon and surrounding blanks must all end as the same
    // 桌位号：05.
    for (const char *caption : {"桌位号：", "桌位号", "桌位号:", " 桌位号： "}) {
        s.zwhmc = QString::fromUtf8(caption);
        for (const QString &layout : {BuildCustomerTicket(s, QStringLiteral("05"), LoadOpenTicketLines(programDb(), 5), kNow),
                                      BuildKitchenTicket(s, QStringLiteral("05"), LoadOpenTicketLines(programDb(), 5), kNow)})
            EXPECT_TRUE(layout.contains(QStringLiteral("\"桌位号：05\""))) << caption << layout.toStdString();
    }
}

TEST_F(TicketTest, CustomerTicketOfTheOpenTable)
{
    // The printed table name "05" and the table id 5 are separate arguments. The total is 59.60 +
    // 88.80 = 148.40; the 46.00 of 香辣虾 is printed but not added.
    expectLayout(BuildCustomerTicket(s, QStringLiteral("05"), LoadOpenTicketLines(programDb(), 5), kNow), R"([
        [{"title":"老王饭店","size":12,"iscenter":1}],
        [{"title":"结账单","iscenter":1}],
        [{"title":"日期：2024-05-01 13:05"}],
        [{"title":"桌位号：05"}],
        [{"title":"菜品名称"},{"title":"数量"},{"title":"小计"}],
        [{"title":"---","isline":1}],
        [{"title":"宫保鸡丁","isdel":"0"},{"title":"2","isdel":"0"},{"title":"59.60","isdel":"0"}],
        [{"title":"半只\"烤\"鸭\\","isdel":"0"},{"title":"1","isdel":"0"},{"title":"88.80","isdel":"0"}],
        [{"title":"香辣虾","isdel":"1"},{"title":"1","isdel":"1"},{"title":"46.00","isdel":"1"}],
        [{"title":"---","isline":1}],
        [{"title":"合计：￥148.40"}],
        [{"title":"---","isline":1}],
        [{"title":"地址：幸福路1号<br>二楼","iskg":1}],
        [{"title":"电话：0571-1234"}]])");
}

TEST_F(TicketTest, CustomerTicketWithoutAddressAndReprint)
{
    // Only the address row may disappear; the telephone row and the separator above it stay.
    s.xpisaddress = false;
    s.xptitle = false; // only the test ticket follows these two
    s.xpiscenter = false;
    // The reprint takes its heading from the order's bh, A9, and its lines from rootid 9. The
    // total is 10.00, since the struck line of 5.00 does not count.
    const QString text = BuildCustomerTicket(s, LoadOrderBh(programDb(), 9), LoadOrderTicketLines(programDb(), 9), kNow);
    expectLayout(text, R"([
        [{"title":"老王饭店","size":12,"iscenter":1}],
        [{"title":"结账单","iscenter":1}],
        [{"title":"日期：2024-05-01 13:05"}],
        [{"title":"桌位号：A9"}],
        [{"title":"菜品名称"},{"title":"数量"},{"title":"小计"}],
        [{"title":"---","isline":1}],
        [{"title":"已结的菜","isdel":"0"},{"title":"1","isdel":"0"},{"title":"10.00","isdel":"0"}],
        [{"title":"已结退菜","isdel":"1"},{"title":"1","isdel":"1"},{"title":"5.00","isdel":"1"}],
        [{"title":"---","isline":1}],
        [{"title":"合计：￥10.00"}],
        [{"title":"---","isline":1}],
        [{"title":"电话：0571-1234"}]])");
}

TEST_F(TicketTest, KitchenTicket)
{
    // The kitchen gets the same dishes and strike marks as the customer, but no shop name, prices
    // or total.
    expectLayout(BuildKitchenTicket(s, QStringLiteral("05"), LoadOpenTicketLines(programDb(), 5), kNow), R"([
        [{"title":"日期：2024-05-01 13:05"}],
        [{"title":"桌位号：05"}],
        [{"title":"菜品名称和做法"},{"title":"数量"}],
        [{"title":"---","isline":1}],
        [{"title":"宫保鸡丁","isdel":"0"},{"title":"2","isdel":"0"}],
        [{"title":"半只\"烤\"鸭\\","isdel":"0"},{"title":"1","isdel":"0"}],
        [{"title":"香辣虾","isdel":"1"},{"title":"1","isdel":"1"}]])");
}

TEST_F(TicketTest, TestTickets)
{
    // Here the switch does have an effect: the title row turns to iscenter 0 while the shop name
    // stays centred.
    s.xpiscenter = false;
    expectLayout(BuildCustomerTestTicket(s, kNow), R"([
        [{"title":" 老王饭店 ","size":13,"iscenter":1}],
        [{"title":"结账单","iscenter":0}],
        [{"title":"日期：2024-05-01 13:05"}],
        [{"title":"桌号：大厅01"}],
        [{"title":"---","isline":1}],
        [{"title":"菜品名称"},{"title":"数量"},{"title":"小计"}],
        [{"title":"鱼香茄子"},{"title":"1"},{"title":"39.01"}],
        [{"title":"腌笃鲜"},{"title":"2"},{"title":"76.40"}],
        [{"title":"红烧肉"},{"title":"3"},{"title":"111.15"}],
        [{"title":"砂锅鱼头"},{"title":"4"},{"title":"144.12"}],
        [{"title":"---","isline":1}],
        [{"title":"合计：￥370.32"}],
        [{"title":"优惠：￥70.32"}],
        [{"title":"实付：￥300.00"}],
        [{"title":"---","isline":1}],
        [{"title":"地址：幸福路1号<br>二楼","iskg":1}],
        [{"title":"电话：0571-1234"}]])");
    s.xptitle = false;
    EXPECT_FALSE(BuildCustomerTestTicket(s, kNow).contains(QStringLiteral("结账单")));
    expectLayout(BuildKitchenTestTicket(kNow), R"([
        [{"title":"日期：2024-05-01 13:05"}],
        [{"title":"桌号：大厅01"}],
        [{"title":"菜品名称和做法"},{"title":"数量"}],
        [{"title":"鱼香茄子"},{"title":"1"}],
        [{"title":"腌笃鲜"},{"title":"12"}],
        [{"title":"红烧肉"},{"title":"33"}],
        [{"title":"砂锅鱼头"},{"title":"20"}]])");
}

TEST_F(TicketTest, NoLinesStillPrintsTheFixedRows)
{
    const QString text = BuildCustomerTicket(s, QStringLiteral("07"), LoadOpenTicketLines(programDb(), 7), kNow);
    QList<QList<QJsonObject>> rows;
    ASSERT_TRUE(ReadLayout(text, rows));
    // Eleven rows remain without dishes: name, title, date, table, column heads, separator,
    // separator, total, separator, address and telephone. The total is therefore at index 7, right
    // after the two separators that would enclose the dishes.
    EXPECT_EQ(rows.size(), 11);
    EXPECT_EQ(rows[7].first().value(QStringLiteral("title")).toString(), QStringLiteral("合计：￥0.00"));
}

} // namespace

namespace {

// A bill paid from a member's balance: the receipt names the member by the last four digits of
// the mobile number and says what is left on the card.
TEST_F(TicketTest, AMembersReceiptNamesThemAndTheBalanceLeft)
{
    // The member's balance and the log entry for order 9 carry the same 399.33, so keep the two in
    // step when changing the figures.
    programDb().ExecSQL(QStringLiteral("INSERT INTO qor_member (id, mobile, truename, zekou, balance) VALUES (3, '13912345678', '周女士', 880, 399.33)"));
    programDb().ExecSQL(QStringLiteral("UPDATE qor_orders SET memberid = 3, paytype = 25, price = 10, allprice = 10, shishou = 10, ordid = '1' WHERE id = 9"));
    programDb().ExecSQL(QStringLiteral("INSERT INTO qor_member_log (memberid, amount, balance, orderid) VALUES (3, -10, 399.33, 9)"));
    const TPaidOrder paid = LoadPaidOrder(programDb(), 9);
    EXPECT_EQ(paid.member, QStringLiteral("周女士（尾号5678）"));
    EXPECT_EQ(paid.memberBalance, QStringLiteral("399.33"));
    const QString text = BuildCustomerTicket(s, QStringLiteral("A9"), LoadOrderTicketLines(programDb(), 9), kNow, &paid);
    EXPECT_TRUE(text.contains(QStringLiteral(R"({"title":"支付方式：会员余额"})"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(R"([{"title":"会员：周女士（尾号5678）"}],[{"title":"会员余额：￥399.33"}])"))) << text.toStdString();
    // The full number must not be printed, only its last four digits.
    EXPECT_FALSE(text.contains(QStringLiteral("13912345678")));
    // An order of no member says nothing of one.
    programDb().ExecSQL(QStringLiteral("UPDATE qor_orders SET memberid = 0 WHERE id = 9"));
    const TPaidOrder none = LoadPaidOrder(programDb(), 9);
    // The colon in the searched text matters: paytype is still 25, and its caption 会员余额 also
    // begins with 会员 but is not a member row.
    EXPECT_FALSE(BuildCustomerTicket(s, QStringLiteral("A9"), {}, kNow, &none).contains(QStringLiteral("会员：")));
}

} // namespace
