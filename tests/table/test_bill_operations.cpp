// 拆单, 折扣, 反结账, 换台 and 并台 on the service: every amount to the cent, each operation whole or
// not at all, refused with its reason.
#include "table/table_service.h"
#include "common/change_notifier.h"
#include "data/schema.h"
#include "common/paths.h"
#include "data/database.h"
#include "testsupport.h"

#include <functional>
#include <memory>

namespace {

// The clock handed to ReopenOrder. It falls on the same day as kSettledAt, so an order made by
// settlement() counts as today's, while one stamped 2024-04-30 23:59:59 does not.
const QDateTime kToday(QDate(2024, 5, 1), QTime(20, 0));
const QString kSettledAt = QStringLiteral("2024-05-01 13:05:09");

// Works on a small floor: tables 5 and 7 are occupied, table 6 is free. Tests add open lines with
// line(), build the window's request with settlement(), and compare snapshot() before and after a
// refused operation to show that no row moved.
class BillOperationsTest : public TProgramFolderTest {
protected:
    // The base SetUp comes first because it points the program's paths at this test's own folder;
    // the schema and the connection are then made there. A failed assertion here ends the setup,
    // and gtest then skips the test body.
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        ASSERT_TRUE(createProgramSchema());
        db = openProgramDb();
        // Dish 1 takes discounts, dish 2 (drinks) does not.
        exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, iszk) VALUES (1, '鱼', 19.99, 1), (2, '酒', 10, 0)"));
        exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, nums, fwy, sort) VALUES "
                            "(5, '桌位05', '05', 1, 4, '小王', 1), (6, '桌位06', '06', 0, 0, '', 2), (7, '桌位07', '07', 1, 2, '', 3)"));
    }

    void exec(const QString &sql) { db->ExecSQL(sql); }
    QString col(const QString &sql) { return db->GetTable(sql).FieldAsString(0); }
    // Adds an open line as ordering would leave it and brings the table's row up to date with
    // UpdateDesk. Without that the table's price would not match its lines.
    int line(int desk, int dish, double unit, double quantity, int stat = 0)
    {
        db->ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {qint64(desk), qint64(dish), dish == 1 ? QStringLiteral("鱼") : QStringLiteral("酒"), unit, quantity, unit * quantity, qint64(stat)});
        // Read before UpdateDesk runs, so the id is that of the line just inserted whatever
        // UpdateDesk writes on the same connection.
        const int id = static_cast<int>(db->GetLastInsertRowID());
        deskservice::UpdateDesk(*db, desk);
        return id;
    }
    // The ids of the table's open lines in the order LoadLines gives them; tests use this as what
    // the window showed and take first() as the line to work on.
    QList<int> open(int desk)
    {
        QList<int> ids;
        for (const TDeskLine &l : deskservice::LoadLines(*db, desk).lines)
            ids << l.id;
        return ids;
    }
    // A settlement of the given lines as the window would make it, its amounts by the one rule.
    TSettlement settlement(int desk, const QList<int> &lineIds, pricing::TDiscount discount = {}, TMoney feeUnit = {}, int guests = 0)
    {
        // lineIds are the ticked lines to pay, shownLineIds the whole list the window had on
        // screen. The service compares the latter with the table as it is now, so a test of a
        // stale window overwrites shownLineIds afterwards.
        TSettlement s;
        s.deskId = desk;
        // Pads the table id to two digits, so table 5 becomes "05" like the bh values inserted in
        // SetUp.
        s.bh = QStringLiteral("%1").arg(desk, 2, 10, QLatin1Char('0'));
        s.now = kSettledAt;
        s.lineIds = lineIds;
        s.shownLineIds = open(desk);
        TMoney total, discountable;
        // A returned line adds nothing to the amounts even when it is ticked, and a line of a dish
        // without discount counts in the total but not in the discountable part.
        for (const TDeskLine &l : deskservice::LoadLines(*db, desk).lines)
            if (lineIds.contains(l.id) && l.stat != TLineStat::Returned) {
                total += l.subtotal;
                if (l.discountable)
                    discountable += l.subtotal;
            }
        s.total = total;
        s.feeUnit = feeUnit;
        s.feeGuests = guests;
        s.feeName = QStringLiteral("茶水费");
        s.nums = guests;
        s.discount = discount;
        // The fee joins the total but not the discountable part, so a percentage leaves it whole.
        // For wine at 10.00 and three guests at 1.50 the total is 14.50, and rounding to the yuan
        // makes 14.00 due.
        s.due = pricing::discounted(total + s.fee(), discountable, discount).due;
        s.paytype = TPayType::WeChat;
        // Paid exactly, so there is no change to give unless a test sets another amount.
        s.shishou = s.due;
        return s;
    }
    // Everything an operation may touch, row by row.
    QString snapshot()
    {
        // Rows are ordered by id so that two snapshots can be compared as text. The columns are
        // the ones that settling, splitting, moving, merging or reopening would alter, and the
        // coalesce gives a table with no gldesk the same text whether it is null or empty.
        QStringList out;
        for (const char *sql : {"SELECT id, deskid, quantity, issettle, rootid, stat FROM qor_orders_detail ORDER BY id",
                                "SELECT id, price, reversed FROM qor_orders ORDER BY id",
                                "SELECT id, stat, price, nums, coalesce(gldesk, '') FROM qor_desk ORDER BY id",
                                "SELECT deskid, quantity FROM qor_cart ORDER BY id"})
            out << joinRows(*db, QString::fromUtf8(sql), QStringLiteral(" "));
        return out.join(QStringLiteral(" | "));
    }

    std::unique_ptr<TDatabase> db;
};

// 拆单 with a discount: the ticked part is paid, the rest stays on the occupied table; the last part
// carries the guests, the deposit and the table fee and frees the table.
TEST_F(BillOperationsTest, ASplitBillPaysTheTickedLinesAndKeepsTheRest)
{
    const int fish = line(5, 1, 19.99, 3); // 59.97
    const int wine = line(5, 2, 10, 1);
    line(5, 1, 5, 1, 7); // returned
    pricing::TDiscount eightyEight;
    eightyEight.percent = 88;
    TSettlement part = settlement(5, {fish}, eightyEight);
    // 88% of 59.97 is 52.7736, which becomes 52.77; the discount is the difference, 7.20.
    EXPECT_EQ(part.due.cents(), 5277); // 59.97 − 7.20
    part.paytype = TPayType::Cash;
    // One cent less than the amount due, the smallest shortfall there is. The 60.00 tried next is
    // accepted and gives 7.23 in change.
    part.shishou = TMoney::fromCents(5276);
    EXPECT_THROW(deskservice::SettleOrder(*db, part), ESettleError); // short in cash
    part.shishou = TMoney::fromCents(6000);
    ASSERT_EQ(deskservice::SettleOrder(*db, part), 1);
    EXPECT_EQ(formatRow(*db, QStringLiteral("%.2f|%.2f|%d|%.2f|%.2f|%.2f|%d"), QStringLiteral("SELECT allprice, price, zkrate, zkprice, shishou, zhaoling, nums FROM qor_orders")),
              QStringLiteral("59.97|52.77|88|7.20|60.00|7.23|0"));
    // Fish belongs to order 1 while the wine and the returned line, the third one inserted, stay
    // open for the next part.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT id, issettle, rootid FROM qor_orders_detail ORDER BY id")),
              QStringLiteral("%1:1:1,%2:0:0,3:0:0").arg(fish).arg(wine));
    // The table stays occupied with the wine's 10.00, and its 4 guests from SetUp are untouched
    // because the first part was settled with nums 0.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT stat, price, nums FROM qor_desk WHERE id=5"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("1|10|4"));

    // The rest: the wine takes no discount, the fee is added whole, and the table is free.
    pricing::TDiscount ninety;
    ninety.percent = 90;
    ninety.rounding = pricing::TRounding::Yuan;
    // open(5) now holds what the first part left, so paying all of it makes this the last part and
    // frees the table.
    TSettlement rest = settlement(5, open(5), ninety, TMoney::fromCents(150), 3);
    EXPECT_EQ(rest.due.cents(), 1400); // 10.00 + 4.50 fee, 0.50 dropped
    ASSERT_EQ(deskservice::SettleOrder(*db, rest), 2);
    EXPECT_EQ(formatRow(*db, QStringLiteral("%.2f|%.2f|%.2f|%.2f|%d"), QStringLiteral("SELECT allprice, price, zkprice, moling, nums FROM qor_orders WHERE id=2")),
              QStringLiteral("14.50|14.00|0.00|0.50|3"));
    // The fee is stored as a line of the order with dish id 0 and isfee set, its quantity being
    // the three guests.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT title, quantity, isfee FROM qor_orders_detail WHERE rootid=2 AND caipinid=0"), QStringLiteral(","), QStringLiteral("|")),
              QStringLiteral("茶水费|3|1"));
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT stat, price FROM qor_desk WHERE id=5"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("0|0"));
}

// The window's amount to pay is checked too: a dish whose discount changed meanwhile refuses it.
TEST_F(BillOperationsTest, AnAmountToPayThatNoLongerHoldsIsRefused)
{
    line(5, 1, 10, 1);
    pricing::TDiscount half;
    half.percent = 50;
    const TSettlement s = settlement(5, open(5), half);
    // The line ids stay the same, so the list of shown lines still matches; what differs is the
    // amount, 5.00 in the window against 10.00 once the dish takes no discount.
    exec(QStringLiteral("UPDATE qor_caipin SET iszk = 0 WHERE id = 1"));
    const QString before = snapshot();
    try {
        deskservice::SettleOrder(*db, s);
        // Records the failure without leaving the test, so the comparison of the rows below still
        // runs.
        ADD_FAILURE() << "settled";
    } catch (const ESettleError &e) {
        EXPECT_EQ(e.message(), kBillChanged);
    }
    EXPECT_EQ(snapshot(), before);
}

// CheckDiscount is given the texts as typed and the amounts directly, so no table or line is
// needed. The percentage is applied first and the amount off is taken from the result: 100.00 at
// 95% less 0.50 is 94.50.
TEST_F(BillOperationsTest, TheDiscountAsTypedIsCheckedWithItsReason)
{
    const QString percentError = QStringLiteral("折扣必须是0到100之间的整数（88即八八折，100为不打折）");
    const QString amountError = QStringLiteral("减免金额必须是不小于0的金额，最多两位小数");
    // Empty fields mean no discount, and blanks around a number are accepted. At 50% an amount off
    // of 50 is still allowed and leaves 0 due, while 50.01 goes past the 50.00 that remains. "1e2"
    // is refused although a general number parser would read it as 100.
    const struct {
        const char *percent, *amountOff;
        QString error;
        qint64 due;
    } cases[] = {
        {"", "", QString(), 10000},        {"88", "", QString(), 8800},      {" 95 ", "0.50", QString(), 9450},
        {"101", "", percentError, 0},      {"-5", "", percentError, 0},      {"8.8", "", percentError, 0},
        {"八八", "", percentError, 0},     {"100", "1.234", amountError, 0}, {"100", "-1", amountError, 0},
        {"100", "1e2", amountError, 0},    {"50", "50", QString(), 0},
        {"50", "50.01", QStringLiteral("减免金额不能超过折后金额￥50.00"), 0},
    };
    for (const auto &c : cases) {
        const TDiscountFields f = deskservice::CheckDiscount(QString::fromUtf8(c.percent), QString::fromUtf8(c.amountOff), pricing::TRounding::None,
                                                             TMoney::fromCents(10000), TMoney::fromCents(10000));
        EXPECT_EQ(f.error, c.error) << c.percent << " " << c.amountOff;
        // The bill is looked at just for accepted input; a refused one is judged by its error
        // text.
        if (c.error.isEmpty()) {
            EXPECT_EQ(f.bill.due.cents(), c.due) << c.percent << " " << c.amountOff;
        }
    }
}

// A quantity split off a line becomes a line of its own; the bill stays the same to the cent.
TEST_F(BillOperationsTest, SplittingALineKeepsTheBill)
{
    const int fish = line(5, 1, 19.99, 3);
    const int added = deskservice::SplitLine(*db, 5, fish, 1, open(5));
    // 59.97 becomes 39.98 and 19.99, each the unit price times its own quantity, so the sum is
    // unchanged.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT id, quantity, price, stat, caipinid FROM qor_orders_detail ORDER BY id")),
              QStringLiteral("%1:2:39.98:0:1,%2:1:19.99:0:1").arg(fish).arg(added));
    EXPECT_EQ(deskservice::LoadLines(*db, 5).total.cents(), 5997);

    // In binary floating point 0.3 − 0.1 comes out slightly under 0.2, so this pins that the
    // remaining quantity still reads as 0.2.
    const int grams = line(7, 1, 30, 0.3);
    deskservice::SplitLine(*db, 7, grams, 0.1, open(7));
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT quantity FROM qor_orders_detail WHERE deskid = 7 ORDER BY id")), QStringLiteral("0.2,0.1"));

    const QString before = snapshot();
    // The fish line has 2 left after the first split. Taking 2 would leave nothing on it, 3 is
    // more than it has, and zero or less is no quantity at all.
    for (double q : {2.0, 3.0, 0.0, -1.0}) {
        EXPECT_THROW(deskservice::SplitLine(*db, 5, fish, q, open(5)), ESettleError) << q;
        EXPECT_EQ(snapshot(), before) << q;
    }
    // ParseSplitQuantity answers 0 for text it does not accept, a value SplitLine refuses in turn.
    // Three decimals pass, as in 1.125, and four do not.
    const struct {
        const char *typed;
        double quantity;
    } typed[] = {{"1", 1}, {" 0.5 ", 0.5}, {"1.125", 1.125}, {"1.2345", 0}, {"-1", 0}, {"1e2", 0}, {"", 0}, {"一", 0}};
    for (const auto &t : typed)
        EXPECT_EQ(deskservice::ParseSplitQuantity(QString::fromUtf8(t.typed)), t.quantity) << t.typed;
}

// 反结账: the order stays, marked with time and reason; copies of its lines (not the fee) open on its
// table with the party it had, merged tables too; settling again makes a new order.
TEST_F(BillOperationsTest, ReopeningPutsTheBillBackOnItsTable)
{
    line(5, 1, 19.99, 3);
    line(5, 2, 10, 1, 7);
    // Details of a party sitting at merged tables. They are also put into the settlement below,
    // and after reopening they must be back on table 5.
    exec(QStringLiteral("UPDATE qor_desk SET gldesk = '07', ydtruename = '李', yj = 50 WHERE id = 5"));
    TSettlement s = settlement(5, open(5), {}, TMoney::fromCents(200), 4);
    s.bh = QStringLiteral("05+07");
    s.fwy = QStringLiteral("小王");
    s.ydtruename = QStringLiteral("李");
    s.yj = TMoney::fromCents(5000);
    ASSERT_EQ(deskservice::SettleOrder(*db, s), 1);
    // Taken after settling, so it includes the fee line. Reopening must leave these rows alone and
    // add open copies beside them.
    const QString settledLines = joinRows(*db, QStringLiteral("SELECT id, rootid FROM qor_orders_detail ORDER BY id"));

    // The reason is stored without the blanks around it, and the result is the id of the table the
    // bill went back to.
    EXPECT_EQ(deskservice::ReopenOrder(*db, 1, QStringLiteral("  收错桌  "), kToday), 5);
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT reversed, reversetime, reversereason, price FROM qor_orders"), QStringLiteral(","), QStringLiteral("|")),
              QStringLiteral("1|%1|收错桌|67.97").arg(kToday.toSecsSinceEpoch()));
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT id, rootid FROM qor_orders_detail WHERE issettle = 1 ORDER BY id")), settledLines);
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT title, quantity, stat FROM qor_orders_detail WHERE issettle = 0 ORDER BY id")),
              QStringLiteral("鱼:3:0,酒:1:7"));
    // The price is 59.97, not the order's 67.97: the fee of 4 × 2.00 is not copied, and the
    // returned wine counts for nothing.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT stat, price, nums, fwy, ydtruename, yj, gldesk FROM qor_desk WHERE id=5"), QStringLiteral(","), QStringLiteral("|")),
              QStringLiteral("1|59.97|4|小王|李|50|07"));
    // The fee is charged afresh here and the total is 67.97 again; had the fee line been copied as
    // well, the bill would be 8.00 too high.
    ASSERT_EQ(deskservice::SettleOrder(*db, settlement(5, open(5), {}, TMoney::fromCents(200), 4)), 2);
    EXPECT_EQ(formatRow(*db, QStringLiteral("%.2f"), QStringLiteral("SELECT price FROM qor_orders WHERE id = 2")), QStringLiteral("67.97"));
}

// Order 1 is a good order of today on table 5. Order 2 is deleted, order 3 is from the day before,
// order 4 names a table that does not exist, and no order 9 is inserted.
TEST_F(BillOperationsTest, ReopeningIsRefusedWithItsReason)
{
    line(5, 1, 10, 1);
    ASSERT_EQ(deskservice::SettleOrder(*db, settlement(5, open(5))), 1);
    exec(QStringLiteral("INSERT INTO qor_orders (id, deskid, addtime, price, deleted) VALUES (2, 6, '2024-05-01 12:00:00', 5, '1')"));
    exec(QStringLiteral("INSERT INTO qor_orders (id, deskid, addtime, price, deleted) VALUES (3, 6, '2024-04-30 23:59:59', 5, '0')"));
    exec(QStringLiteral("INSERT INTO qor_orders (id, deskid, addtime, price, deleted) VALUES (4, 99, '2024-05-01 12:00:00', 5, '0')"));
    // The cases run in this order on one database, and what a before step changes stays for the
    // later ones. The second case leaves an open line on table 5, which the third turns to stat 8;
    // the last sets the table free again so that the refusal is about the order already being
    // reversed.
    const struct {
        int order;
        const char *reason;
        std::function<void()> before;
        QString refusal;
    } cases[] = {
        {1, "  ", {}, QStringLiteral("请填写反结账原因")},
        {1, "x", [this] { line(5, 1, 1, 1); }, QStringLiteral("桌位05正在使用，请先结算或清台后再反结账")},
        {1, "x", [this] { exec(QStringLiteral("UPDATE qor_orders_detail SET stat = 8 WHERE issettle = 0")); exec(QStringLiteral("UPDATE qor_desk SET stat = 1 WHERE id = 5")); },
         QStringLiteral("桌位05正在使用，请先结算或清台后再反结账")},
        {2, "x", {}, QStringLiteral("订单不存在或已删除")},
        {9, "x", {}, QStringLiteral("订单不存在或已删除")},
        {3, "x", {}, QStringLiteral("只能反结账今天结算的订单")},
        {4, "x", {}, QStringLiteral("该订单的桌位已不存在，不能反结账")},
        {1, "x", [this] { exec(QStringLiteral("UPDATE qor_desk SET stat = 0 WHERE id = 5")); exec(QStringLiteral("UPDATE qor_orders SET reversed = 1 WHERE id = 1")); },
         QStringLiteral("该订单已反结账")},
    };
    for (const auto &c : cases) {
        if (c.before)
            c.before();
        // Taken after the before step, so the comparison covers what ReopenOrder did and not the
        // preparation.
        const QString before = snapshot();
        try {
            deskservice::ReopenOrder(*db, c.order, QString::fromUtf8(c.reason), kToday);
            ADD_FAILURE() << "reopened " << c.refusal.toStdString();
        } catch (const ESettleError &e) {
            EXPECT_EQ(e.message(), c.refusal);
        }
        EXPECT_EQ(snapshot(), before) << c.refusal.toStdString();
    }
}

// Each operation of the table is one unit: another terminal holding the file, or a write failing
// part way, leaves every row as it was and says why; a stale window is refused.
TEST_F(BillOperationsTest, EveryOperationIsWholeOrNothing)
{
    struct TOperation {
        const char *name;
        std::function<void()> run;
    };
    // The lines are looked up when an operation runs, not when this table is built, since the rows
    // are inserted further down. As each run must fail and change nothing, the same operation can
    // be tried again under the next fault.
    const TOperation operations[] = {
        {"settle a part", [this] { deskservice::SettleOrder(*db, settlement(5, {open(5).first()})); }},
        {"split a line", [this] { deskservice::SplitLine(*db, 5, open(5).first(), 1, open(5)); }},
        {"move", [this] { deskservice::MoveDesk(*db, 5, 6, open(5)); }},
        {"merge", [this] { deskservice::MergeDesk(*db, 5, 7, open(5)); }},
        {"reopen", [this] { deskservice::ReopenOrder(*db, 1, QStringLiteral("错"), kToday); }},
    };
    // An order of today settled at table 6, which is free: it can be reopened there.
    exec(QStringLiteral("INSERT INTO qor_orders (deskid, addtime, price, deleted, bh) VALUES (6, '2024-05-01 12:00:00', 10, '0', '06')")); // order 1
    exec(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, issettle, rootid) VALUES (6, 1, '鱼', 10, 1, 1, 1)"));
    line(5, 1, 19.99, 3);
    line(5, 2, 10, 2);
    line(7, 2, 10, 1);
    // The other connection's transaction is held by this same thread and cannot end while the
    // operation waits, so waiting would only delay the refusal.
    db->SetBusyTimeout(0);
    for (const TOperation &op : operations) {
        const QString before = snapshot();
        {
            // In a block of its own, so this connection is closed before the second fault is set
            // up on the first one.
            TProgramConnection other;
            other.BeginTransaction();
            try {
                op.run();
                ADD_FAILURE() << op.name << " ran under another terminal's lock";
            } catch (const ESettleError &e) {
                EXPECT_EQ(e.message(), kDatabaseBusy) << op.name;
            }
            other.Rollback();
        }
        EXPECT_EQ(snapshot(), before) << op.name;

        // Every operation here has to update a table's row, so the trigger stops it part way and
        // anything already written must be undone. The trigger's text speaks of a lock, yet the
        // sentence expected is the one for Other, not for a busy database.
        refuseWrites(*db, QStringLiteral("desk_fails"), QStringLiteral("UPDATE"), QStringLiteral("qor_desk"), QStringLiteral("desk row is locked"));
        try {
            op.run();
            ADD_FAILURE() << op.name << " ran past the failing write";
        } catch (const ESettleError &e) {
            // The engine's refusal in the program's words; its own text is for the log.
            EXPECT_EQ(e.message(), failureSentence(TDbFailure::Other)) << op.name;
        }
        // The trigger has to go before the next operation, which first expects to be refused for
        // the lock.
        allowWrites(*db, QStringLiteral("desk_fails"), QStringLiteral("qor_desk"));
        EXPECT_EQ(snapshot(), before) << op.name;
    }

    // A window that showed fewer lines than the table has is refused by each table operation.
    const QList<int> shown = open(5);
    line(5, 1, 1, 1); // ordered on another terminal
    const QString before = snapshot();
    // settlement() reads the table as it is now, extra line included, so its shownLineIds must be
    // put back to the older list to play the stale window. The other operations take that list
    // directly.
    const std::function<void()> stale[] = {
        [&] { TSettlement s = settlement(5, {shown.first()}); s.shownLineIds = shown; deskservice::SettleOrder(*db, s); },
        [&] { deskservice::SplitLine(*db, 5, shown.first(), 1, shown); },
        [&] { deskservice::MoveDesk(*db, 5, 6, shown); },
        [&] { deskservice::MergeDesk(*db, 5, 7, shown); },
    };
    for (const auto &run : stale) {
        try {
            run();
            ADD_FAILURE() << "a stale window was not refused";
        } catch (const ESettleError &e) {
            EXPECT_EQ(e.message(), kBillChanged);
        }
        EXPECT_EQ(snapshot(), before);
    }
}

} // namespace

namespace {

// What a service changed is announced once its unit of work is committed, never when it rolls back:
// the windows only listen.
TEST_F(BillOperationsTest, ChangesAreAnnouncedOnceCommittedAndNeverWhenRolledBack)
{
    // Inserted before the listeners are connected, because line() calls UpdateDesk and its news
    // would otherwise be in the list already.
    const int fish = line(5, 1, 19.99, 2);
    QStringList heard;
    // The notifier is shared by the whole program and outlives this test, while the listeners
    // below hold a reference to the local list.
    TChangeNotifier &changes = TChangeNotifier::program();
    const QMetaObject::Connection a = QObject::connect(&changes, &TChangeNotifier::deskChanged, [&](int id) { heard << QStringLiteral("desk%1").arg(id); });
    const QMetaObject::Connection b = QObject::connect(&changes, &TChangeNotifier::ordersChanged, [&] { heard << QStringLiteral("orders"); });

    // Inside a larger unit the news waits for its commit, once for each table.
    {
        TUnitOfWork unit(*db);
        // Two changes to table 5 in one unit, which must be heard as a single "desk5" after the
        // commit.
        deskservice::SaveGuestCount(*db, 5, 3);
        deskservice::UpdateDesk(*db, 5);
        EXPECT_TRUE(heard.isEmpty());
        unit.commit();
    }
    EXPECT_EQ(heard, QStringList{"desk5"});
    heard.clear();
    {
        TUnitOfWork unit(*db);
        deskservice::SaveGuestCount(*db, 6, 2);
    } // rolled back: nothing changed, nothing said
    EXPECT_TRUE(heard.isEmpty());
    // Still the count from SetUp, so the silence matches what the database holds.
    EXPECT_EQ(col(QStringLiteral("SELECT nums FROM qor_desk WHERE id = 6")), QStringLiteral("0"));

    // A settlement frees its table and writes an order; one refused says nothing.
    TSettlement s = settlement(5, {fish});
    TSettlement stale = s;
    // An id that is not on the table makes the shown list differ from the real one, so the
    // settlement is refused before anything is announced.
    stale.shownLineIds << 999;
    EXPECT_THROW(deskservice::SettleOrder(*db, stale), ESettleError);
    EXPECT_TRUE(heard.isEmpty());
    ASSERT_GT(deskservice::SettleOrder(*db, s), 0);
    // The exact list fixes the order too: the table's news comes before that of the orders.
    EXPECT_EQ(heard, (QStringList{"desk5", "orders"}));
    heard.clear();

    // 换台 tells both tables.
    line(7, 2, 10, 1);
    // Tests for both names rather than an exact list, as line() has also called UpdateDesk for
    // table 7 since the list was cleared.
    deskservice::MoveDesk(*db, 7, 6, open(7));
    EXPECT_TRUE(heard.contains(QStringLiteral("desk7")) && heard.contains(QStringLiteral("desk6"))) << heard.join(QLatin1Char(' ')).toStdString();
    // Without this a later test's change would call a listener whose list no longer exists.
    QObject::disconnect(a);
    QObject::disconnect(b);
}

} // namespace
