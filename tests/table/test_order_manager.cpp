/*
 * Drives TOrderManager against a database on a fixed clock, following a table's dishes from the
 * cart (qor_cart) to the confirmed lines (qor_orders_detail). Tests put dishes in through the
 * manager or insert confirmed rows directly by SQL, then compare what the manager holds in memory
 * with what the tables hold. The two can drift apart: rows written by SQL or by a second manager
 * reach the first one only when it reloads. That gap is what the tests of two terminals, of
 * withdrawn dishes and of a locked database rely on.
 */
#include "table/order_manager.h"
#include "data/schema.h"
#include "common/time_and_numbers.h"
#include "common/paths.h"
#include "data/database.h"
#include "testsupport.h"

#include <memory>

namespace {

// The clock stands still at this instant, so the addtime values written during a test can be
// compared exactly, to the millisecond.
const qint64 kNowMs = 1714539909123;

// GoogleTest builds a new fixture for each test, so carts, lines and collected messages do not
// carry over from one test to the next.
class OrderManagerTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        // A fatal failure here ends SetUp and GoogleTest then skips the test body, so no test runs
        // with db or orders still null.
        ASSERT_TRUE(createProgramSchema());
        db = openProgramDb();
        db->ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title) VALUES (7, 'A7')"));
        // Dish 1 is sold plainly with skuid 0. Dish 2 is sold by specification: the rows 11 and 12
        // below point back to it through rootid.
        db->ExecSQL(QStringLiteral("INSERT INTO qor_caipin (id, title, price, issku) VALUES (1, '宫保鸡丁', 29.8, 0), (2, '水煮肉片', 38.8, 1)"));
        db->ExecSQL(QStringLiteral("INSERT INTO qor_caipin_sku (id, title, price, rootid) VALUES (11, '小份', 28, 2), (12, '大份', 48, 2)"));
        setClock([] { return QDateTime::fromMSecsSinceEpoch(kNowMs); });
        orders = std::make_unique<TOrderManager>(*db);
        // Notices that are not thrown as errors arrive here, so a test can check their text
        // without a window.
        orders->OnMessage = [this](const QString &m) { messages << m; };
        orders->SetDeskID(QStringLiteral("7"));
    }
    // The clock is set outside the fixture, so it is put back here or the frozen time would leak
    // into later tests.
    void TearDown() override { setClock({}); }

    // Builds a cart line in memory only; nothing is stored until it is passed to
    // AddOrUpdateOrderItem. A skuid of 0 means the dish has no specification, which also leaves
    // sku empty and SpecSelected false.
    static TOrderItem line(int caipinid, double q, double price, int skuid = 0, const QString &title = QStringLiteral("宫保鸡丁"))
    {
        TOrderItem i;
        i.caipinid = caipinid;
        i.Quantity = q;
        i.Price = TMoney::fromYuan(price);
        i.skuid = skuid;
        i.SpecSelected = skuid > 0;
        i.title = title;
        // section keeps what follows the first bracket, "大份)", and chopped(1) drops the closing
        // bracket.
        if (skuid > 0) // "水煮肉片 (大份)" ordered as 大份
            i.sku = title.section(QLatin1Char('('), 1).chopped(1);
        return i;
    }
    QString col(const QString &sql) { return db->GetTable(sql).FieldAsString(0); }
    // Writes a confirmed row behind the manager's back, so LoadConfirmedItems must run before the
    // manager sees it. The status is added to addtime, which gives rows of different statuses
    // different times: 0, 3 and 7 land 0, 3 and 7 ms after kNowMs. The stored price is the uncut
    // product of unit price and quantity.
    void addConfirmed(const QString &title, double oneprice, double quantity, int stat)
    {
        db->ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat, addtime) "
                                   "VALUES (7, 1, '%1', %2, %3, %2 * %3, %4, %5)")
                        .arg(title)
                        .arg(oneprice)
                        .arg(quantity)
                        .arg(stat)
                        .arg(kNowMs + stat));
    }

    // orders is built on *db, so db is declared first and therefore destroyed last.
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TOrderManager> orders;
    QStringList messages;
};

// Two terminals show the same table's cart; the first confirms it. The second is refused (its cart is
// no longer the table's), shown the cart as it now stands, and the kitchen gets the dishes once.
TEST_F(OrderManagerTest, ACartConfirmedOnAnotherTerminalIsNotConfirmedTwice)
{
    orders->AddOrUpdateOrderItem(line(1, 2, 29.8));
    TProgramConnection otherDb;
    // A manager with its own connection stands in for the second terminal: it shares the tables
    // with orders but not the cart in memory.
    TOrderManager other(otherDb);
    other.SetDeskID(QStringLiteral("7"));
    ASSERT_EQ(other.GetCartItemCount(), 1);
    other.MoveCartToConfirmed();
    try {
        // orders still holds two portions in memory, while the confirmation by other has already
        // emptied the stored cart.
        orders->MoveCartToConfirmed();
        FAIL() << "confirmed twice";
    } catch (const EOrderError &e) {
        EXPECT_EQ(e.message(), kCartChanged);
    }
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT count(*), sum(quantity) FROM qor_orders_detail WHERE deskid = 7"), QStringLiteral(","), QStringLiteral(":")), QStringLiteral("1:2"));
    EXPECT_EQ(orders->GetCartItemCount(), 0); // reloaded: the cart is empty now

    // A cart changed on the other terminal (one more portion) is refused too, then confirmed as it is.
    orders->AddOrUpdateOrderItem(line(1, 1, 29.8));
    other.LoadCartItems();
    // The quantity given replaces the stored one instead of being added to it: the row goes from 1
    // to 3, not to 4.
    other.AddOrUpdateOrderItem(line(1, 3, 29.8));
    EXPECT_THROW(orders->MoveCartToConfirmed(), EOrderError);
    ASSERT_EQ(orders->GetCartItemCount(), 1);
    EXPECT_DOUBLE_EQ(orders->CartItems().first().Quantity, 3);
    // The refusal above already reloaded the cart, so the second attempt matches the table and
    // passes. Two rows now hold 2 + 3 = 5 portions.
    orders->MoveCartToConfirmed();
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT count(*), sum(quantity) FROM qor_orders_detail WHERE deskid = 7"), QStringLiteral(","), QStringLiteral(":")), QStringLiteral("2:5"));
}

// A removed line stays in qor_cart with quantity 0, and adding the dish again must reuse that row.
// A second row for the same dish would make count(*) 2.
TEST_F(OrderManagerTest, AddRemoveAddAgainKeepsOneCartRow)
{
    orders->AddOrUpdateOrderItem(line(1, 2, 29.8));
    orders->RemoveOrderItem(1, 0);
    EXPECT_EQ(orders->GetCartItemCount(), 0);
    orders->AddOrUpdateOrderItem(line(1, 5, 29.8));
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT count(*), sum(quantity), max(addtime) FROM qor_cart"), QStringLiteral(","), QStringLiteral(":")),
              QStringLiteral("1:5:%1").arg(kNowMs));
    orders->LoadCartItems();
    ASSERT_EQ(orders->GetCartItemCount(), 1);
    EXPECT_DOUBLE_EQ(orders->CartItems().first().Quantity, 5);
    EXPECT_EQ(orders->CartItems().first().title, QStringLiteral("宫保鸡丁"));
}

// A dish or specification taken off the menu after it went into the cart is shown as 已下架,
// counts in no total and cannot be confirmed; once removed, the rest confirms.
TEST_F(OrderManagerTest, LinesTakenOffTheMenuAreNeitherCountedNorSold)
{
    orders->AddOrUpdateOrderItem(line(2, 1, 48, 12, QStringLiteral("水煮肉片 (大份)")));
    orders->AddOrUpdateOrderItem(line(1, 2, 29.8));
    // Only the specification is withdrawn; dish 2 itself stays on the menu, and that is enough to
    // make the line unavailable.
    db->ExecSQL(QStringLiteral("UPDATE qor_caipin_sku SET deleted=1 WHERE id=12"));
    orders->LoadCartItems();
    ASSERT_EQ(orders->GetCartItemCount(), 2);
    const TOrderItem &gone = orders->CartItems().first();
    EXPECT_TRUE(gone.Unavailable);
    EXPECT_EQ(gone.skuid, 12); // the row the user removes
    EXPECT_EQ(gone.AmountText(), QStringLiteral("x 1 (已下架)"));
    // Only the two portions of dish 1 count: 2 × 29.80 = 59.60. The withdrawn 48.00 is left out.
    EXPECT_EQ(orders->CalculateCartTotal().cents(), 5960);
    try {
        orders->MoveCartToConfirmed();
        FAIL();
    } catch (const EOrderError &e) {
        // The message names the dish without its specification, although the line was added as
        // 水煮肉片 (大份).
        EXPECT_EQ(e.message(), QStringLiteral("购物车中有已下架的菜品，请先删除：水煮肉片"));
    }
    EXPECT_EQ(db->GetTable(QStringLiteral("SELECT count(*) FROM qor_orders_detail")).FieldAsInteger(0), 0);

    db->ExecSQL(QStringLiteral("UPDATE qor_caipin SET deleted=1 WHERE id=1")); // the dish itself goes too
    orders->LoadCartItems();
    EXPECT_TRUE(orders->CartItems()[1].Unavailable);
    EXPECT_EQ(orders->CalculateCartTotal().cents(), 0);
    // Withdrawn lines are still removed by dish and skuid, so a cart blocked by them can be
    // cleared.
    orders->RemoveOrderItem(2, 12);
    orders->RemoveOrderItem(1, 0);
    db->ExecSQL(QStringLiteral("UPDATE qor_caipin SET deleted=0 WHERE id=1"));
    orders->AddOrUpdateOrderItem(line(1, 1, 29.8));
    orders->LoadCartItems();
    orders->MoveCartToConfirmed();
    EXPECT_EQ(db->GetTable(QStringLiteral("SELECT count(*) FROM qor_orders_detail")).FieldAsInteger(0), 1);
}

// Lines confirmed together get addtime values 0, 10 and 20 ms after the clock's time, so their
// cart order can be recovered from the time alone.
TEST_F(OrderManagerTest, ConfirmationKeepsCartOrderTenMillisecondsApart)
{
    orders->AddOrUpdateOrderItem(line(2, 1, 48, 12, QStringLiteral("水煮肉片 (大份)")));
    orders->AddOrUpdateOrderItem(line(1, 2, 29.8));
    orders->AddOrUpdateOrderItem(line(2, 1.5, 28, 11, QStringLiteral("水煮肉片 (小份)")));
    orders->MoveCartToConfirmed();
    EXPECT_EQ(orders->GetCartItemCount(), 0);
    // A sum over no rows would be NULL in SQL; the 0 shows that the emptied cart rows remain.
    EXPECT_EQ(col(QStringLiteral("SELECT sum(quantity) FROM qor_cart WHERE deskid=7")), QStringLiteral("0"));
    // oneprice is the unit price and price the line's amount: 2 × 29.8 = 59.6 and 1.5 × 28 = 42.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT title, addtime, oneprice, price, sku, skuid, stat, issettle, rootid FROM qor_orders_detail ORDER BY id"), QStringLiteral(";"), QStringLiteral("|")),
              QStringLiteral("水煮肉片 (大份)|%1|48|48|大份|12|0|0|0;宫保鸡丁|%2|29.8|59.6||0|0|0|0;水煮肉片 (小份)|%3|28|42|小份|11|0|0|0")
                  .arg(kNowMs)
                  .arg(kNowMs + 10)
                  .arg(kNowMs + 20));
    ASSERT_EQ(orders->GetConfirmedItemCount(), 3);
    EXPECT_EQ(orders->ConfirmedItems()[1].title, QStringLiteral("宫保鸡丁"));
    EXPECT_GT(orders->ConfirmedItems()[1].DetailID, 0);
    EXPECT_FALSE(db->InTransaction());
}

// Returned lines (7) stay in the list but leave the quantity and the display total: 3 + 1 = 4
// portions and 6.99 + 26.80 = 33.79. CalculateConfirmedTotal still includes them: 33.79 + 92.00 =
// 125.79.
TEST_F(OrderManagerTest, TotalsCountsAndDisplayTexts)
{
    addConfirmed(QStringLiteral("毛血旺"), 2.335, 3, 0);  // shows 2.33 x 3
    addConfirmed(QStringLiteral("回锅肉"), 26.8, 1, 3);
    addConfirmed(QStringLiteral("香辣虾"), 46, 2, 7);     // returned
    addConfirmed(QStringLiteral("土豆丝"), 13.5, 1, 8);   // deleted: not loaded
    orders->LoadConfirmedItems();
    ASSERT_EQ(orders->GetConfirmedItemCount(), 3);
    const TOrderItem &first = orders->ConfirmedItems()[0];
    EXPECT_EQ(first.Price.cents(), 233);
    EXPECT_EQ(first.DisplayText(), QStringLiteral("毛血旺 x 3 ￥6.99"));
    EXPECT_EQ(first.DisplayTextWithStatus(), QStringLiteral("毛血旺 x 3 ￥6.99 (待制作)"));
    EXPECT_EQ(orders->ConfirmedItems()[2].DisplayTextWithStatus(), QStringLiteral("香辣虾 x 2 ￥92.00 (已退菜)"));
    EXPECT_DOUBLE_EQ(orders->GetConfirmedTotalQuantity(), 4);
    EXPECT_EQ(orders->CalculateConfirmedDisplayTotal().cents(), 3379);
    // The table's total follows the display total, so a returned dish is not charged to it.
    EXPECT_EQ(orders->UpdateDeskTotalPrice().cents(), 3379);
    EXPECT_EQ(orders->CalculateConfirmedTotal().cents(), 12579);

    orders->AddOrUpdateOrderItem(line(1, 1.5, 29.8));
    EXPECT_EQ(orders->CartItems().first().DisplayText(), QStringLiteral("宫保鸡丁 x 1.5 ￥44.70"));
    EXPECT_EQ(orders->CalculateCartTotal().cents(), 4470);
    EXPECT_DOUBLE_EQ(orders->GetCartTotalQuantity(), 1.5);

    EXPECT_EQ((TSpecItem{1, QStringLiteral("大份"), TMoney::fromCents(4800)}).DisplayText(), QStringLiteral("大份 (￥48.00)"));
    TDishItem dish{2, QStringLiteral("水煮肉片"), TMoney::fromCents(3880), {}, 0, 0, true,
                   {{11, QStringLiteral("小份"), TMoney::fromCents(2800)}, {12, QStringLiteral("大份"), TMoney::fromCents(4800)}}, {}};
    EXPECT_EQ(dish.GetSpecPrice(12).cents(), 4800);
    // An unknown specification falls back to the dish's own price, 38.80.
    EXPECT_EQ(dish.GetSpecPrice(99).cents(), 3880);
    EXPECT_EQ(dish.GetDefaultSpec().skuid, 11);
    dish.Specs.clear();
    // With no specifications left, the default is a stand-alone entry with skuid 0 and the dish's
    // price, so callers need no special case.
    EXPECT_EQ(dish.GetDefaultSpec().skuid, 0);
    EXPECT_EQ(dish.GetDefaultSpec().Price.cents(), 3880);
}

// The order of the two steps decides the cent. Rounding 0.125 × 1 directly would give 13 cents,
// while cutting the unit price first gives 12.
TEST_F(OrderManagerTest, DisplayTotalCutsTheUnitAndRoundsTheLineHalfUp)
{
    addConfirmed(QStringLiteral("a"), 0.125, 1, 0); // 0.125 is exact in binary: 12.5 cents
    orders->LoadConfirmedItems();
    // The unit price is cut to 0.12 first, so the bill is 0.12.
    EXPECT_EQ(orders->CalculateConfirmedDisplayTotal().cents(), 12);
    // 0.25 has no part of a cent to cut, so only the line's rounding is at work here; 0.25 × 0.5
    // is exactly 0.125 in binary.
    db->ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET oneprice = 0.25, quantity = 0.5"));
    orders->LoadConfirmedItems();
    EXPECT_EQ(orders->CalculateConfirmedDisplayTotal().cents(), 13); // 12.5 cents up to 13
}

TEST_F(OrderManagerTest, DishQuantitySumsEverySpecification)
{
    orders->AddOrUpdateOrderItem(line(2, 2, 28, 11));
    orders->AddOrUpdateOrderItem(line(2, 1, 48, 12));
    orders->AddOrUpdateOrderItem(line(1, 4, 29.8));
    EXPECT_DOUBLE_EQ(orders->GetDishQuantity(2), 3);
    EXPECT_DOUBLE_EQ(orders->GetDishQuantity(1), 4);
    EXPECT_DOUBLE_EQ(orders->GetDishQuantity(99), 0);
    EXPECT_TRUE(orders->CheckCartItemExists(2, 12));
    orders->RemoveOrderItem(2, 12);
    // CheckCartItemExists answers for the row, not for a quantity above zero; GetDishQuantity is
    // the one that tells whether portions are left.
    EXPECT_TRUE(orders->CheckCartItemExists(2, 12)); // kept with quantity 0
    EXPECT_DOUBLE_EQ(orders->GetDishQuantity(2), 2);
}

// With nothing selected, the update reports through OnMessage instead of throwing, changes no row
// and leaves no transaction open.
TEST_F(OrderManagerTest, BatchStatusWithAndWithoutSelection)
{
    addConfirmed(QStringLiteral("a"), 1, 1, 0);
    addConfirmed(QStringLiteral("b"), 1, 1, 3);
    orders->LoadConfirmedItems();
    orders->BatchUpdateOrderStatus(TLineStat::Served);
    EXPECT_EQ(messages, QStringList{QStringLiteral("请先选择要操作的菜品！")});
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT stat FROM qor_orders_detail ORDER BY id")), QStringLiteral("0,3"));
    EXPECT_FALSE(db->InTransaction());

    // The selection lives only in the loaded items, so the reload after a successful update clears
    // it.
    orders->ConfirmedItems()[0].Selected = true;
    orders->ConfirmedItems()[1].Selected = true;
    orders->BatchUpdateOrderStatus(TLineStat::Returned);
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT stat FROM qor_orders_detail ORDER BY id")), QStringLiteral("7,7"));
    EXPECT_FALSE(orders->ConfirmedItems()[0].Selected); // reloaded

    orders->AddOrUpdateOrderItem(line(1, 1, 29.8));
    EXPECT_NO_THROW(orders->MoveCartToConfirmed()); // nothing was left open
}

TEST_F(OrderManagerTest, FailuresRollBackAndCarryTheirPrefix)
{
    try {
        orders->MoveCartToConfirmed();
        FAIL();
    } catch (const EOrderError &e) {
        // An empty cart is refused with the bare message; the prefix 确认订单失败 appears below, where
        // the database refuses the write.
        EXPECT_EQ(e.message(), QStringLiteral("购物车中没有菜品！"));
    }

    orders->AddOrUpdateOrderItem(line(1, 2, 29.8));
    orders->AddOrUpdateOrderItem(line(2, 1, 48, 12));
    addConfirmed(QStringLiteral("a"), 1, 1, 0);
    orders->LoadConfirmedItems();
    // Selected in advance, so that the batch update gets past its selection check and really meets
    // the lock.
    orders->ConfirmedItems()[0].Selected = true;
    {
        TProgramConnection other;
        other.BeginTransaction(); // another window holds the write lock
        // The refusals themselves, without the waits (only while the turn is held: on a shared
        // server a commit may wait a moment for others' announcements, which no wait of 0 allows).
        db->SetBusyTimeout(0);
        try {
            orders->MoveCartToConfirmed();
            FAIL();
        } catch (const EOrderError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("确认订单失败: 数据库正忙，请稍后再试"));
        }
        EXPECT_FALSE(db->InTransaction());
        try {
            orders->BatchUpdateOrderStatus(TLineStat::Served);
            FAIL();
        } catch (const EOrderError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("批量更新状态失败: "))) << e.message().toStdString();
        }
        // A single cart write is refused as well. Its quantity of 3 must reach neither the table
        // nor the cart in memory, which the checks after this block confirm.
        EXPECT_THROW(orders->AddOrUpdateOrderItem(line(1, 3, 29.8)), EOrderError);
        other.Rollback();
        db->SetBusyTimeout(5000);
    }
    // The one row is the line inserted by addConfirmed; the failed confirmation added none.
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders_detail")), QStringLiteral("1"));
    EXPECT_EQ(col(QStringLiteral("SELECT sum(quantity) FROM qor_cart")), QStringLiteral("3")); // the cart is intact
    EXPECT_EQ(orders->GetCartItemCount(), 2);
    EXPECT_DOUBLE_EQ(orders->CartItems().first().Quantity, 2); // a failed write leaves memory as it was
    // The same cart confirms without being reloaded once the lock is gone: its two lines join the
    // one already there.
    orders->MoveCartToConfirmed();
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders_detail")), QStringLiteral("3"));
}

// The confirmed row belongs to table 7. A manager that was never given a table must load nothing
// and total 0, not pick up another table's lines.
TEST_F(OrderManagerTest, NoTableNoLines)
{
    addConfirmed(QStringLiteral("a"), 1, 1, 0);
    TOrderManager none(*db);
    none.LoadCartItems();
    none.LoadConfirmedItems();
    EXPECT_EQ(none.GetConfirmedItemCount(), 0);
    EXPECT_EQ(none.UpdateDeskTotalPrice().cents(), 0);
}

} // namespace
