// Notes and modifiers (做法): told apart in the cart, kept with the line through confirm, 拆分数量,
// 拆单 and 反结账, their prices to the cent through the bill, and the presets' rules.
#include "table/line_notes.h"
#include "table/order_manager.h"
#include "table/table_service.h"
#include "printing/tickets.h"
#include "printing/kitchen_stations.h"
#include "data/schema.h"
#include "common/time_and_numbers.h"
#include "data/database.h"
#include "testsupport.h"

#include <memory>

namespace {

const TLineNote kEgg{QStringLiteral("加蛋"), TMoney::fromCents(200)};
const TLineNote kNotSpicy{QStringLiteral("不要辣"), TMoney()};
const TLineNote kMeat{QStringLiteral("加肉"), TMoney::fromCents(550)};

TEST(LineNotes, TextAndKeyRoundTrip)
{
    EXPECT_EQ(notesText({kNotSpicy, kEgg}), QStringLiteral("不要辣、加蛋+￥2.00"));
    EXPECT_EQ(notesPrice({kNotSpicy, kEgg, kMeat}).cents(), 750);
    EXPECT_TRUE(notesKey({}).isEmpty());
    const TLineNotes odd{{QStringLiteral("少盐,\"微辣\"]"), TMoney::fromCents(1)}, kEgg};
    EXPECT_EQ(notesOfKey(notesKey(odd)), odd);
    EXPECT_NE(notesKey({kEgg, kNotSpicy}), notesKey({kEgg})); // other notes: another line
    EXPECT_TRUE(notesOfKey(QStringLiteral("not json")).isEmpty());
    EXPECT_EQ(linenotes::NoteRefusal(QStringLiteral(" "), TMoney()), QStringLiteral("请填写做法名称"));
    EXPECT_EQ(linenotes::NoteRefusal(QString(41, QChar(0x8FA3)), TMoney()), QStringLiteral("做法最多40个字"));
    EXPECT_EQ(linenotes::NoteRefusal(QStringLiteral("加蛋"), TMoney::fromCents(-1)), QStringLiteral("加价不能小于0"));
    EXPECT_TRUE(linenotes::NoteRefusal(QString(40, QChar(0x8FA3)), TMoney()).isEmpty());
}

class LineNotesTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        ASSERT_TRUE(createProgramSchema());
        db = openProgramDb();
        db->ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (7, 'A7', '07', 1)"));
        // Dish 1 takes discounts, dish 2 does not.
        db->ExecSQL(QStringLiteral("INSERT INTO qor_caipin (id, title, price, iszk, cid) VALUES (1, '宫保鸡丁', 29.8, 1, 3), (2, '酒', 10, 0, 4)"));
        setClock([] { return QDateTime(QDate(2024, 5, 1), QTime(19, 0)); });
        orders = std::make_unique<TOrderManager>(*db);
        orders->SetDeskID(QStringLiteral("7"));
    }
    void TearDown() override { setClock({}); }

    void add(int dish, double quantity, const TLineNotes &notes = {})
    {
        TOrderItem i;
        i.caipinid = dish;
        i.title = dish == 1 ? QStringLiteral("宫保鸡丁") : QStringLiteral("酒");
        i.Price = dish == 1 ? TMoney::fromCents(2980) : TMoney::fromCents(1000);
        i.Quantity = quantity;
        orders->AddOrUpdateOrderItem(i);
        if (!notes.isEmpty())
            orders->SetCartLineNotes(orders->FindOrderItemIndex(dish, 0), notes);
    }
    QString cart()
    {
        orders->LoadCartItems(); // as another window would read it
        QStringList out;
        for (const TOrderItem &i : orders->CartItems())
            out << i.DisplayText();
        return out.join(QLatin1Char('|'));
    }
    QList<int> open()
    {
        QList<int> ids;
        for (const TDeskLine &l : deskservice::LoadLines(*db, 7).lines)
            ids << l.id;
        return ids;
    }

    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TOrderManager> orders;
};

TEST_F(LineNotesTest, TheCartTellsLinesApartByTheirNotesAndMergesTheSame)
{
    add(1, 2, {kNotSpicy, kEgg});
    add(1, 1);
    EXPECT_EQ(cart(), QStringLiteral("宫保鸡丁（不要辣、加蛋+￥2.00） x 2 ￥63.60|宫保鸡丁 x 1 ￥29.80"));
    // The plain line made the same way joins the other.
    orders->SetCartLineNotes(orders->FindOrderItemIndex(1, 0), {kNotSpicy, kEgg});
    EXPECT_EQ(cart(), QStringLiteral("宫保鸡丁（不要辣、加蛋+￥2.00） x 3 ￥95.40"));
    // Back to plain: the modifier's price comes off.
    orders->SetCartLineNotes(orders->FindOrderItemIndex(1, 0, notesKey({kNotSpicy, kEgg})), {});
    EXPECT_EQ(cart(), QStringLiteral("宫保鸡丁 x 3 ￥89.40"));
    orders->RemoveOrderItem(1, 0);
    EXPECT_EQ(cart(), QString());
    EXPECT_THROW(orders->SetCartLineNotes(0, {{QString(), TMoney()}}), EOrderError);
}

TEST_F(LineNotesTest, ConfirmedLinesKeepTheirNotesAndPricesToTheCent)
{
    add(1, 2, {kNotSpicy, kEgg});
    add(1, 1);
    add(2, 1, {{QStringLiteral("加冰"), TMoney::fromCents(100)}});
    orders->ConfirmCart();
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT title, oneprice, quantity, price FROM qor_orders_detail ORDER BY id")),
              QStringLiteral("宫保鸡丁:31.8:2:63.6,宫保鸡丁:29.8:1:29.8,酒:11:1:11"));
    const QList<TDeskLine> lines = deskservice::LoadLines(*db, 7).lines;
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].notes, (TLineNotes{kNotSpicy, kEgg}));
    EXPECT_TRUE(lines[1].notes.isEmpty());
    EXPECT_EQ(formatRow(*db, QStringLiteral("%.2f"), QStringLiteral("SELECT price FROM qor_desk WHERE id = 7")), QStringLiteral("104.40"));

    // 做法 of a confirmed line: 加蛋 becomes 加肉, the price follows; the table's total too.
    deskservice::SetLineNotes(*db, 7, lines[0].id, {kNotSpicy, kMeat});
    EXPECT_EQ(formatRow(*db, QStringLiteral("%.2f|%.2f"), QStringLiteral("SELECT oneprice, price FROM qor_orders_detail WHERE id = %1").arg(lines[0].id)),
              QStringLiteral("35.30|70.60"));
    EXPECT_EQ(formatRow(*db, QStringLiteral("%.2f"), QStringLiteral("SELECT price FROM qor_desk WHERE id = 7")), QStringLiteral("111.40"));
    EXPECT_THROW(deskservice::SetLineNotes(*db, 7, 999, {kEgg}), ESettleError);

    // The kitchen and the customer see how each is made.
    const QList<TTicketLine> ticket = LoadOpenTicketLines(*db, 7);
    ASSERT_EQ(ticket.size(), 3);
    EXPECT_EQ(ticket[0].notes, QStringLiteral("不要辣、加肉+￥5.50"));
    EXPECT_TRUE(BuildKitchenTicket({}, QStringLiteral("07"), ticket, nowLocal()).contains(QStringLiteral("不要辣、加肉+￥5.50")));
    EXPECT_TRUE(BuildCustomerTicket({}, QStringLiteral("07"), ticket, nowLocal()).contains(QStringLiteral("加冰+￥1.00")));

    // 拆分数量: the new line is made the same way.
    const int split = deskservice::SplitLine(*db, 7, lines[0].id, 1, open());
    EXPECT_EQ(linenotes::OfLines(*db, {split}).value(split), (TLineNotes{kNotSpicy, kMeat}));

    // The table's confirmations are numbered: the kitchen's tickets say 第2单 for the second.
    add(2, 1);
    orders->ConfirmCart();
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT batch FROM qor_orders_detail ORDER BY id")), QStringLiteral("1,1,1,1,2")); // the split one too
    const int last = deskservice::LoadLines(*db, 7).lines.last().id;
    EXPECT_EQ(kitchen::ConfirmationOf(*db, {last}), 2);
    TStationHeader h;
    h.heading = QStringLiteral("加菜");
    h.sequence = 2;
    EXPECT_TRUE(kitchen::BuildStationTicket({}, h, QStringLiteral("酒水"), {}).contains(QStringLiteral("第2单")));
}

// A modifier is discounted like its dish: 88 on 宫保鸡丁 with 加肉, none on the drink with 加冰;
// settled in two parts, then reopened with the notes on the table again.
TEST_F(LineNotesTest, ModifiersGoThroughTheBillLikeTheirDish)
{
    add(1, 2, {kMeat});
    add(2, 1, {{QStringLiteral("加冰"), TMoney::fromCents(100)}});
    orders->ConfirmCart();
    const QList<TDeskLine> lines = deskservice::LoadLines(*db, 7).lines;
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].discountable);
    EXPECT_FALSE(lines[1].discountable);

    // The drink alone first (拆单), then the rest at 88: 70.60 × 88% = 62.13 (8.47 off).
    auto settle = [&](const QList<int> &ids, int percent) {
        TSettlement s;
        s.deskId = 7;
        s.bh = QStringLiteral("07");
        s.now = QStringLiteral("2024-05-01 19:00:00");
        s.lineIds = ids;
        s.shownLineIds = open();
        TMoney total, discountable;
        for (const TDeskLine &l : deskservice::LoadLines(*db, 7).lines)
            if (ids.contains(l.id)) {
                total += l.subtotal;
                if (l.discountable)
                    discountable += l.subtotal;
            }
        s.total = total;
        s.discount.percent = percent;
        s.due = pricing::discounted(total, discountable, s.discount).due;
        s.paytype = TPayType::Cash;
        s.shishou = s.due;
        return deskservice::SettleOrder(*db, s);
    };
    ASSERT_EQ(settle({lines[1].id}, 100), 1);
    ASSERT_EQ(settle({lines[0].id}, 88), 2);
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT id, allprice, zkprice, price FROM qor_orders ORDER BY id")), QStringLiteral("1:11:0:11,2:70.6:8.47:62.13"));
    // The settled order's receipt still says how its dish was made.
    EXPECT_EQ(LoadOrderTicketLines(*db, 2).value(0).notes, QStringLiteral("加肉+￥5.50"));

    // 反结账: the copies on the table carry the notes, the price stays the line's.
    ASSERT_EQ(deskservice::ReopenOrder(*db, 2, QStringLiteral("结错"), QDateTime(QDate(2024, 5, 1), QTime(20, 0))), 7);
    const QList<TDeskLine> back = deskservice::LoadLines(*db, 7).lines;
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].notes, (TLineNotes{kMeat}));
    EXPECT_EQ(back[0].subtotal.cents(), 7060);
}

// 换台 and 并台 take the lines as they are: their notes and prices go with them.
TEST_F(LineNotesTest, MovedAndMergedLinesKeepTheirNotes)
{
    db->ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (8, 'A8', '08', 0), (9, 'A9', '09', 1)"));
    add(1, 1, {kEgg});
    orders->ConfirmCart();
    const int line = deskservice::LoadLines(*db, 7).lines.value(0).id;
    deskservice::MoveDesk(*db, 7, 8, open());
    ASSERT_EQ(deskservice::LoadLines(*db, 8).lines.size(), 1);
    EXPECT_EQ(deskservice::LoadLines(*db, 8).lines[0].notes, (TLineNotes{kEgg}));
    deskservice::MergeDesk(*db, 9, 8, {}); // as table 9's window shows it: no lines yet
    const QList<TDeskLine> merged = deskservice::LoadLines(*db, 9).lines;
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].id, line);
    EXPECT_EQ(merged[0].notes, (TLineNotes{kEgg}));
    EXPECT_EQ(merged[0].subtotal.cents(), 3180);
}

// 并台 with both carts holding the same dish made the same way: one line of the sum, and a row the
// table emptied earlier does not come back beside it.
TEST_F(LineNotesTest, MergedCartsKeepOneLineForADishMadeOneWay)
{
    db->ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (9, 'A9', '09', 1)"));
    add(1, 2, {kEgg});
    add(2, 1);
    orders->RemoveOrderItem(2, 0); // an emptied row of table 7
    TOrderManager other(*db);
    other.SetDeskID(QStringLiteral("9"));
    for (const auto &[dish, quantity] : {std::pair{1, 1.0}, std::pair{2, 3.0}}) {
        TOrderItem i;
        i.caipinid = dish;
        i.title = dish == 1 ? QStringLiteral("宫保鸡丁") : QStringLiteral("酒");
        i.Price = TMoney::fromCents(dish == 1 ? 2980 : 1000);
        i.Quantity = quantity;
        other.AddOrUpdateOrderItem(i);
    }
    other.SetCartLineNotes(other.FindOrderItemIndex(1, 0), {kEgg});
    deskservice::MergeDesk(*db, 7, 9, {});
    EXPECT_EQ(cart(), QStringLiteral("宫保鸡丁（加蛋+￥2.00） x 3 ￥95.40|酒 x 3 ￥30.00"));
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT count(*) FROM qor_cart WHERE deskid = 9")), QStringLiteral("0"));
    add(2, 4); // a "+" writes the one row
    EXPECT_EQ(cart(), QStringLiteral("宫保鸡丁（加蛋+￥2.00） x 3 ￥95.40|酒 x 4 ￥40.00"));
}

TEST_F(LineNotesTest, PresetsAreOfferedByCategoryAndRefusedWithTheirReason)
{
    linenotes::SavePreset(*db, {0, QStringLiteral("打包"), TMoney(), 0, 1});
    linenotes::SavePreset(*db, {0, QStringLiteral("加蛋"), TMoney::fromCents(200), 3, 1});
    linenotes::SavePreset(*db, {0, QStringLiteral("加冰"), TMoney::fromCents(100), 4, 1});
    auto titles = [&](int category) {
        QStringList out;
        for (const TNotePreset &p : linenotes::Presets(*db, category))
            out << p.title;
        return out.join(QLatin1Char(','));
    };
    EXPECT_EQ(titles(3), QStringLiteral("加蛋,打包")); // the category's own first, then the shop's
    EXPECT_EQ(titles(5), QStringLiteral("打包"));
    EXPECT_EQ(titles(-1), QStringLiteral("打包,加蛋,加冰"));
    EXPECT_THROW(linenotes::SavePreset(*db, {0, QStringLiteral(" "), TMoney(), 0, 0}), ELineNoteError);
    TNotePreset egg = linenotes::Presets(*db, 3).first();
    egg.price = TMoney::fromCents(300);
    linenotes::SavePreset(*db, egg);
    EXPECT_EQ(linenotes::Presets(*db, 3).first().price.cents(), 300);
    linenotes::DeletePreset(*db, egg.id);
    EXPECT_EQ(titles(3), QStringLiteral("打包"));
}

} // namespace
