// The guests' orders and the kitchen screen's lines as services: the tables' codes and their
// generations, what a phone may ask for, the till's prices, accepting, changing and refusing, the
// kitchen's stations and 已出菜.
#include "web/kitchen_display.h"
#include "web/scan_codes.h"
#include "web/web_orders.h"

#include "common/time_and_numbers.h"
#include "people/staff_service.h"
#include "table/order_manager.h"
#include "table/table_service.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The fixture builds a fresh program database for each test, with two tables, a small menu and two
// notes, and fixes the time in `now`. A test mostly sends an order through submit(), which reads
// the table's current generation from its code. The order then waits in weborders::Pending until
// it is accepted, taken into the cart, refused, or closed because the table was cleared. The tests
// read the outcome back through the services and also straight from the tables with joinRows, so a
// service that reports one thing and stores another is noticed. The kitchen test goes on from
// accepted orders, since its screens list the tables' lines.
class WebOrdersTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        // A fatal failure here makes the framework skip the test's body, so no test runs on a
        // database without its tables.
        ASSERT_TRUE(createProgramSchema());
        db = openProgramDb();
        db->ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (5, '5号桌', '05', 0), (6, '6号桌', '06', 0)"));
        db->ExecSQL(QStringLiteral("INSERT INTO qor_caipin_class (id, title) VALUES (1, '热菜'), (2, '凉菜')"));
        // 1 a plain dish, 2 a dish with two specifications, 3 a cold dish, 4 taken off the menu.
        db->ExecSQL(QStringLiteral("INSERT INTO qor_caipin (id, title, price, cid, issku, deleted) VALUES (1, '宫保鸡丁', 29.8, 1, 0, 0), "
                                   "(2, '酸菜鱼', 0, 1, 1, 0), (3, '拍黄瓜', 12, 2, 0, 0), (4, '旧菜', 9, 1, 0, 1)"));
        // Dish 2 has price 0 of its own and issku 1: what it costs stands only in these rows,
        // 38.00 or 58.50.
        db->ExecSQL(QStringLiteral("INSERT INTO qor_caipin_sku (id, rootid, title, price, deleted) VALUES (21, 2, '小份', 38, 0), (22, 2, '大份', 58.5, 0)"));
        // 加蛋 for hot dishes only, 不要辣 for every dish.
        db->ExecSQL(QStringLiteral("INSERT INTO qor_note (id, title, price, cid) VALUES (1, '加蛋', 2, 1), (2, '不要辣', 0, 0)"));
        // The clock reads `now` at each call, so a test that moves the member moves the program's
        // time with it. The function holds this fixture's pointer and must not outlive it, hence
        // the reset in TearDown.
        setClock([this] { return now; });
    }
    void TearDown() override { setClock({}); }

    // Builds one line as a phone would send it. Spec 0 means no specification was chosen; noteIds
    // are rows of qor_note, while note is the guest's own text and carries no price.
    static TWebLineRequest line(int dish, int qty, int spec = 0, QList<int> notes = {}, QString note = {})
    {
        TWebLineRequest r;
        r.dishId = dish;
        r.quantity = qty;
        r.specId = spec;
        r.noteIds = notes;
        r.note = note;
        return r;
    }
    // Gets the generation as a phone's request would: it takes the table's code and lets the check
    // write the generation out. A failed check is recorded without stopping the test, and -1 is
    // returned unless the check wrote something else.
    int generation(int desk)
    {
        int gen = -1;
        EXPECT_TRUE(scancodes::TableTokenValid(*db, desk, scancodes::TableToken(*db, desk), &gen));
        return gen;
    }
    // The generation is read at the moment of the call, so the order belongs to the party sitting
    // there now, even after an earlier ClearDesk in the same test.
    qint64 submit(int desk, const QList<TWebLineRequest> &lines) { return weborders::Submit(*db, desk, generation(desk), lines, now); }

    std::unique_ptr<TDatabase> db;
    // A fixed evening hour, so the tests about minutes and about oldest first do not depend on
    // when they run.
    QDateTime now{QDate(2027, 1, 3), QTime(19, 0)};
};

TEST_F(WebOrdersTest, ATableCodeOrdersOnlyForItsTableUntilTheTableIsFreed)
{
    const QString five = scancodes::TableToken(*db, 5);
    EXPECT_EQ(five.size(), 16);
    EXPECT_EQ(scancodes::TableToken(*db, 5), five); // the same code until the table is freed
    EXPECT_TRUE(scancodes::TableTokenValid(*db, 5, five));
    EXPECT_FALSE(scancodes::TableTokenValid(*db, 6, five)); // another table's
    // Only the last character is changed, and to one that surely differs: a code ending in A gets
    // B, and any other gets A.
    EXPECT_FALSE(scancodes::TableTokenValid(*db, 5, five.left(15) + QLatin1Char(five.endsWith('A') ? 'B' : 'A')));
    // Table 99 is not among the tables set up, so a well-formed code must not help it.
    EXPECT_FALSE(scancodes::TableTokenValid(*db, 99, five));
    EXPECT_FALSE(scancodes::TableTokenValid(*db, 5, QString()));
    // The key is the shop's, kept in its database: the same token from another connection.
    EXPECT_EQ(scancodes::TableToken(*openProgramDb(), 5), five);

    // Cleared: yesterday's photo of the code orders nothing; the new code does.
    deskservice::ClearDesk(*db, 5, {});
    // The old code fails as soon as the table is cleared, before anybody has asked for a new one;
    // validity does not wait for the next TableToken call.
    EXPECT_FALSE(scancodes::TableTokenValid(*db, 5, five));
    const QString next = scancodes::TableToken(*db, 5);
    EXPECT_NE(next, five);
    EXPECT_TRUE(scancodes::TableTokenValid(*db, 5, next));
    EXPECT_TRUE(scancodes::TableTokenValid(*db, 6, scancodes::TableToken(*db, 6))); // the others keep theirs
}

TEST_F(WebOrdersTest, TheKitchenKeyIsShownOnceAndKeptOnlyAsItsHash)
{
    EXPECT_FALSE(scancodes::HasKitchenKey(*db));
    // Before a key exists no text may pass, so a missing stored value must not count as a match.
    EXPECT_FALSE(scancodes::KitchenKeyValid(*db, QStringLiteral("anything")));
    const QString key = scancodes::NewKitchenKey(*db);
    EXPECT_GE(key.size(), 20);
    EXPECT_TRUE(scancodes::KitchenKeyValid(*db, key));
    // One character more than the key must fail as well, which a comparison of the beginning alone
    // would let through.
    EXPECT_FALSE(scancodes::KitchenKeyValid(*db, key + QLatin1Char('x')));
    // Looks for the key anywhere inside the stored values, so it would also be found with other
    // text around it.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT count(*) FROM qor_web_key WHERE value LIKE '%") + key + QStringLiteral("%'")), QStringLiteral("0"));
    const QString again = scancodes::NewKitchenKey(*db);
    EXPECT_FALSE(scancodes::KitchenKeyValid(*db, key)); // the earlier key stops working
    EXPECT_TRUE(scancodes::KitchenKeyValid(*db, again));
}

// One refused body: name becomes the end of the test's name, so it must be unique and made of
// letters, digits or underscores; error is the exact message in UTF-8.
struct TBadBody {
    const char *name;
    QByteArray body;
    const char *error;
};

class WebOrderBodies : public ::testing::TestWithParam<TBadBody> {};

// ParseOrder needs only the bytes, so these cases run without a database. An exception of another
// type is not caught here and fails the test.
TEST_P(WebOrderBodies, AreRefusedWithTheGuestsWords)
{
    try {
        weborders::ParseOrder(GetParam().body);
        FAIL() << "accepted";
    } catch (const EWebOrderError &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(GetParam().error));
    }
}

// Builds an order body by repeating one line n times. lines(51) goes one over the limit of 50, and
// lines(1, ...) wraps a single odd line so that only this line is at fault.
QByteArray lines(int n, const QByteArray &one = R"({"dish":1,"qty":1})")
{
    QByteArrayList all;
    for (int i = 0; i < n; ++i)
        all << one;
    return "{\"lines\":[" + all.join(',') + "]}";
}

// Limits are tried just past their edge: 51 lines, quantities 0 and 100, a note of 41 characters,
// and 65537 bytes. The note's character takes three bytes in UTF-8. The body of spaces is no JSON
// either, yet the answer is about its length, so length is judged before form.
INSTANTIATE_TEST_SUITE_P(
    Web, WebOrderBodies,
    ::testing::Values(TBadBody{"NotJson", "lines=1", "订单格式不正确"}, TBadBody{"NoLines", R"({"lines":[]})", "请先选择菜品"},
                      TBadBody{"FiftyOneLines", lines(51), "一次最多点50项菜品"},
                      TBadBody{"NoQuantity", lines(1, R"({"dish":1,"qty":0})"), "每项菜品数量为1到99"},
                      TBadBody{"HundredOfOne", lines(1, R"({"dish":1,"qty":100})"), "每项菜品数量为1到99"},
                      TBadBody{"HalfADish", lines(1, R"({"dish":1,"qty":1.5})"), "每项菜品数量为1到99"},
                      TBadBody{"QuantityAsText", lines(1, R"({"dish":1,"qty":"2"})"), "每项菜品数量为1到99"},
                      TBadBody{"DishAsText", lines(1, R"({"dish":"1 OR 1=1","qty":1})"), "订单格式不正确"},
                      TBadBody{"LongNote", lines(1, R"({"dish":1,"qty":1,"note":")" + QString(41, QChar(0x8FA3)).toUtf8() + "\"}"), "备注最多40个字"},
                      TBadBody{"ControlInNote", lines(1, R"({"dish":1,"qty":1,"note":"a\u0007b"})"), "备注中有不能显示的字符"},
                      TBadBody{"NotesNotAList", lines(1, R"({"dish":1,"qty":1,"notes":"1"})"), "每项菜品最多选10个做法"},
                      TBadBody{"TooLong", QByteArray(64 * 1024 + 1, ' '), "订单内容过长"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WebOrdersTest, ThePhoneChoosesAndTheTillPrices)
{
    const qint64 id = submit(5, {line(1, 2, 0, {1, 2}, QStringLiteral("少盐")), line(2, 1, 22), line(3, 1, 0, {2})});
    const QList<TWebOrder> pending = weborders::Pending(*db, 5);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].id, id);
    ASSERT_EQ(pending[0].lines.size(), 3);
    EXPECT_EQ(pending[0].lines[0].unitPrice.cents(), 3180); // 29.80 + 加蛋 2.00
    // The guest's own text comes after the chosen notes, and a note that costs nothing is shown
    // without an amount.
    EXPECT_EQ(notesText(pending[0].lines[0].notes), QStringLiteral("加蛋+￥2.00、不要辣、少盐"));
    EXPECT_EQ(pending[0].lines[1].unitPrice.cents(), 5850); // the large specification's price
    EXPECT_EQ(pending[0].lines[1].spec, QStringLiteral("大份"));
    // 2 × 31.80 + 58.50 + 12.00 makes 134.10; the note 不要辣 on the cold dish adds nothing.
    EXPECT_EQ(pending[0].total().cents(), 3180 * 2 + 5850 + 1200);
    // The count is of portions, not of lines: 2 + 1 + 1 = 4 from three lines.
    EXPECT_EQ(weborders::PendingCounts(*db).value(5), 4);

    // What the menu does not offer is refused, whatever the phone sends.
    struct TRefusal {
        TWebLineRequest line;
        const char *error;
    };
    // Dish 4 is marked deleted and 99 never existed, and both get the same words. Dish 2 is sent
    // without the specification it needs. The last two fail on their notes: note 1 belongs to
    // category 1 while dish 3 is in category 2, and note 77 does not exist.
    const TRefusal refusals[] = {
        {line(4, 1), "有菜品已下架，请刷新菜单"},
        {line(99, 1), "有菜品已下架，请刷新菜单"},
        {line(2, 1), "请选择酸菜鱼的规格"},
        {line(1, 1, 21), "宫保鸡丁的规格已下架，请刷新菜单"}, // another dish's specification
        {line(3, 1, 0, {1}), "有做法已不提供，请刷新菜单"},    // a hot dishes' note on a cold one
        {line(1, 1, 0, {77}), "有做法已不提供，请刷新菜单"},
    };
    // Table 6 is used because table 5 already has an order waiting; the check after the loop can
    // then ask for an empty list.
    for (const TRefusal &r : refusals) {
        try {
            submit(6, {r.line});
            ADD_FAILURE() << r.error;
        } catch (const EWebOrderError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(r.error));
        }
    }
    EXPECT_TRUE(weborders::Pending(*db, 6).isEmpty());
}

TEST_F(WebOrdersTest, ATableOrdersAFewTimesAMinuteAtMost)
{
    // `now` stands still in this loop, so the orders share one moment and surely fall within one
    // minute.
    for (int i = 0; i < weborders::kOrdersPerMinute; ++i)
        submit(5, {line(1, 1)});
    try {
        submit(5, {line(1, 1)});
        FAIL() << "a sixth order in a minute";
    } catch (const EWebOrderError &e) {
        // The status is checked rather than the words: 429 is HTTP's answer for too many requests.
        EXPECT_EQ(e.status(), 429);
    }
    EXPECT_EQ(weborders::Pending(*db, 5).size(), weborders::kOrdersPerMinute); // the refused one left nothing
    submit(6, {line(1, 1)});                                                    // another table is not held up
    // 61 seconds puts the earlier orders more than a minute back, past the edge whichever way an
    // exact 60 would be counted.
    now = now.addSecs(61);
    submit(5, {line(1, 1)});
}

TEST_F(WebOrdersTest, AnAcceptedOrderOpensTheTableWithItsLinesAsTheTillWouldConfirmThem)
{
    const qint64 id = submit(5, {line(1, 2, 0, {1}), line(2, 1, 21)});
    // The price of the dish changed since: the bill takes the till's price now.
    db->ExecSQL(QStringLiteral("UPDATE qor_caipin SET price = 30 WHERE id = 1"));
    const TWebAccepted done = weborders::Accept(*db, id);
    EXPECT_EQ(done.deskId, 5);
    // The table was free, so this order opens it and is no addition.
    EXPECT_FALSE(done.added);
    ASSERT_EQ(done.lineIds.size(), 2);
    const TDeskLines open = deskservice::LoadLines(*db, 5);
    ASSERT_EQ(open.lines.size(), 2);
    // 30.00 from the new price plus 2.00 for 加蛋. The order had been taken at 31.80, so an Accept
    // that reused the waiting order's price would fail here.
    EXPECT_EQ(open.lines[0].unitPrice.cents(), 3200);
    EXPECT_EQ(notesText(open.lines[0].notes), QStringLiteral("加蛋+￥2.00"));
    EXPECT_EQ(open.total.cents(), 3200 * 2 + 3800);
    // Accepting also sets the table in use and stores its total: 2 × 32.00 + 38.00 = 102.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT stat, price FROM qor_desk WHERE id = 5")), QStringLiteral("1:102"));
    EXPECT_TRUE(weborders::Pending(*db).isEmpty());
    // Accepted twice (two tills at once): the second is told, nothing is doubled.
    EXPECT_THROW(weborders::Accept(*db, id), EWebOrderError);
    EXPECT_EQ(deskservice::LoadLines(*db, 5).lines.size(), 2);

    // The next one is an addition to the table's bill, one confirmation later.
    const TWebAccepted more = weborders::Accept(*db, submit(5, {line(3, 1)}));
    EXPECT_TRUE(more.added);
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT DISTINCT batch FROM qor_orders_detail WHERE deskid = 5 ORDER BY batch")), QStringLiteral("1,2"));
}

TEST_F(WebOrdersTest, AnOrderWithADishGoneStaysForTheWaiterToChangeOrRefuse)
{
    const qint64 id = submit(5, {line(1, 1), line(3, 2, 0, {2})});
    db->ExecSQL(QStringLiteral("UPDATE qor_caipin SET deleted = 1 WHERE id = 1"));
    try {
        weborders::Accept(*db, id);
        FAIL() << "accepted with a dish off the menu";
    } catch (const EWebOrderError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("扫码订单中有已下架的菜品：宫保鸡丁，请修改后下单或拒绝"));
    }
    // Dish 3 is still on the menu, yet it was not added either: an order is accepted whole or not
    // at all.
    EXPECT_TRUE(deskservice::LoadLines(*db, 5).lines.isEmpty());
    ASSERT_EQ(weborders::Pending(*db, 5).size(), 1);

    // Into the cart: the guests' quantity joins what the table's cart has of the same dish made the
    // same way; the order is handled.
    db->ExecSQL(QStringLiteral("INSERT INTO qor_cart (deskid, caipinid, quantity, skuid, addtime, notekey) VALUES (5, 3, 1, 0, 1, ?)"),
                {notesKey({TLineNote{QStringLiteral("不要辣"), TMoney()}})});
    EXPECT_EQ(weborders::TakeIntoCart(*db, id), 5);
    // Dish 3 had 1 in the cart and gains 2, making 3. The dish off the menu comes along too with
    // its 1, so the waiter can see what has to change.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT caipinid, quantity FROM qor_cart WHERE deskid = 5 AND quantity > 0 ORDER BY caipinid")),
              QStringLiteral("1:1,3:3"));
    EXPECT_TRUE(weborders::Pending(*db, 5).isEmpty());
    // An order taken into the cart is already handled, so it can no longer be refused.
    EXPECT_THROW(weborders::Refuse(*db, id, QStringLiteral("x")), EWebOrderError);

    const qint64 other = submit(6, {line(3, 1)});
    weborders::Refuse(*db, other, QStringLiteral("今天没有黄瓜了"));
    // OfParty also returns handled orders, which is how the guests learn that theirs was refused
    // and why. Table 6 has not been cleared, so its generation is still the order's.
    const QList<TWebOrder> party = weborders::OfParty(*db, 6, generation(6));
    ASSERT_EQ(party.size(), 1);
    EXPECT_EQ(party[0].stat, TWebOrderStat::Refused);
    EXPECT_EQ(party[0].reason, QStringLiteral("今天没有黄瓜了"));
}

TEST_F(WebOrdersTest, WhatNobodyTookIsNotForTheNextPartyButMovesWithThisOne)
{
    submit(5, {line(1, 1)});
    // No order was accepted, so nothing has opened the table yet; it is set in use by hand before
    // the move.
    db->ExecSQL(QStringLiteral("UPDATE qor_desk SET stat = 1 WHERE id = 5"));
    deskservice::MoveDesk(*db, 5, 6, {});
    // The waiting order follows the party: table 6 now has it, and table 5 no longer appears at
    // all.
    EXPECT_EQ(weborders::PendingCounts(*db), (QHash<int, int>{{6, 1}}));
    weborders::Call(*db, 6, now);
    EXPECT_EQ(weborders::Calls(*db).value(6), now.toSecsSinceEpoch());
    deskservice::ClearDesk(*db, 6, {});
    EXPECT_TRUE(weborders::PendingCounts(*db).isEmpty());
    EXPECT_TRUE(weborders::Calls(*db).isEmpty()); // the call is answered with the table freed
    // The order is not deleted when the table is cleared; it is closed with a reason that the
    // program supplies itself.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT stat, reason FROM qor_web_order")), QStringLiteral("2:桌位已空闲"));
}

TEST_F(WebOrdersTest, TheGuestsScreenActsInItsRoleNotWithTheCashiersAccount)
{
    // With an account in qor_admin, accepting needs somebody signed in; the other tests in this
    // fixture have no accounts and accept without.
    db->ExecSQL(QStringLiteral("INSERT INTO qor_admin (id, username, truename, tid, isjob) VALUES (1, 'wang', '王', 3, 1)"));
    const qint64 id = submit(5, {line(1, 1)});
    EXPECT_THROW(weborders::Accept(*db, id), EWebOrderError); // accounts in use, nobody signed in
    {
        // The role lasts as long as this object. The braces end it before the check below, so it
        // cannot spill over to whoever uses the till next.
        people::TActingDevice guests(QStringLiteral("扫码点餐"), TRole::Waiter);
        weborders::Accept(*db, id);
    }
    EXPECT_FALSE(people::signedIn().has_value()); // and gone again
    // The lines carry the device's name with staff id 0, so they are not put down to the account
    // wang.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT staffid, staffname FROM qor_orders_detail")), QStringLiteral("0:扫码点餐"));
}

TEST_F(WebOrdersTest, EachKitchenScreenShowsItsStationsWaitingLinesAndBumpsThem)
{
    db->ExecSQL(QStringLiteral("INSERT INTO qor_station (id, title) VALUES (1, '凉菜间')"));
    // Only the cold dishes get a station. The hot category keeps none, so its lines are found
    // under station 0.
    db->ExecSQL(QStringLiteral("UPDATE qor_caipin_class SET stationid = 1 WHERE id = 2"));
    weborders::Accept(*db, submit(5, {line(1, 2, 0, {1}), line(3, 1)}));
    // A minute between the two orders gives them different times, without which oldest first would
    // prove little.
    now = now.addSecs(60);
    weborders::Accept(*db, submit(6, {line(3, 2)}));

    const QList<TKitchenLine> cold = kitchendisplay::OpenLines(*db, 1);
    ASSERT_EQ(cold.size(), 2);
    EXPECT_EQ(cold[0].desk, QStringLiteral("5号桌")); // oldest first
    EXPECT_EQ(cold[1].desk, QStringLiteral("6号桌"));
    EXPECT_EQ(cold[1].quantity, 2);
    const QList<TKitchenLine> hot = kitchendisplay::OpenLines(*db, 0); // the categories of no station
    ASSERT_EQ(hot.size(), 1);
    EXPECT_EQ(notesText(hot[0].notes), QStringLiteral("加蛋+￥2.00"));
    // Without a station the list covers the whole kitchen: two lines of table 5 and one of table
    // 6.
    EXPECT_EQ(kitchendisplay::OpenLines(*db, std::nullopt).size(), 3);
    EXPECT_EQ(kitchendisplay::StationTitle(*db, 1), QStringLiteral("凉菜间"));
    EXPECT_TRUE(kitchendisplay::StationTitle(*db, 9).isEmpty());

    // A whole ticket and a line of another table at once; one served meanwhile at the till is
    // left as it is.
    deskservice::UpdateLineStatuses(*db, 5, {hot[0].id}, TLineStat::Served);
    // Three ids go in and 2 comes back: the hot line was already served at the till and is not
    // counted again.
    EXPECT_EQ(kitchendisplay::MarkServed(*db, {cold[0].id, cold[1].id, hot[0].id}), 2);
    EXPECT_TRUE(kitchendisplay::OpenLines(*db, std::nullopt).isEmpty());
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT DISTINCT stat FROM qor_orders_detail")), QStringLiteral("3"));
    // Table 5 keeps 2 × 31.80 + 12.00 = 75.60 and table 6 keeps 2 × 12.00 = 24.00; serving changes
    // a line's state, not the bill.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT price FROM qor_desk WHERE id IN (5, 6) ORDER BY id")), QStringLiteral("75.6,24")); // totals kept
}

} // namespace
