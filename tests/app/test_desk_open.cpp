/*
 * Drives the table service window as a cashier would and checks that the window, the floor's card
 * and the database agree afterwards. Bill lines are written straight into the database, the window
 * is opened on a table, answers are scripted, a button is clicked, and the result is read from the
 * notice, the list, the card and the rows. Answers must be set before the click that asks for
 * them. A row written after the window has loaded stands for another terminal's change until the
 * window reads the bill again. The later tests add simulated printers, whose jobs finish after the
 * click, and a server connection that can be cut.
 */
#include "apptest.h"
#include "common/number_pad.h"

#include "table/table_service_window.h"
#include "table/table_service.h"
#include "printing/recent_tickets_window.h"
#include "table/ordering_window.h"
#include "table/dish_card.h"
#include "printing/escpos.h"
#include "printing/print_config.h"
#include "printing/tickets.h"
#include "common/change_notifier.h"
#include "platform/print_surface.h"
#include "data/settings_file.h"
#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/paths.h"
#include "common/prompts.h"
#include "data/database.h"
#include "app/main_window.h"
#include "silentrelay.h"
#include "fakeprinter.h"
#include "printing/kitchen_stations.h"
#include "printing/ticket_log.h"
#include "app/window_registry.h"

#include <QApplication>
#include <QFile>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QSignalSpy>
#include <QTest>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QStringDecoder>

namespace {

// Table 5 is occupied by two guests with 小王 as waiter, on a real main window, so that a change
// made in the form can be followed to the table's card. The form shares the main window's database
// object; checks through col() use a separate connection.
class DeskOpenTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        // Written before createMain, so the floor has a card for table 5 from the start. Tests
        // that add tables later and look at their cards call RefreshAllDesks first.
        exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, nums, stat, price, sort, fwy, yj) VALUES (5, '桌位05', '05', 2, 1, 0, 1, '小王', 0)"));
        createMain();
        ordering = std::make_unique<TForm_diancan>(FMain->database(), FMain.get());
        form = std::make_unique<TForm_desk_open>(FMain->database(), FMain.get(), ordering.get());
    }
    void TearDown() override
    {
        // The form was given a pointer to the ordering window, so it goes first; both use the main
        // window's database, so both go before the base class takes its fixture down.
        form.reset();
        ordering.reset();
        TMainWindowTest::TearDown();
    }
    // Writes one confirmed line for table 5, past the window. The amount is multiplied by the
    // database and not cut to cents: 3.335 × 2 is stored as 6.67, while the window shows 6.66. The
    // states used here are 0 待制作, 3 已出菜, 7 已退菜 and 8 deleted. The title is pasted between quotes,
    // so it must not hold an apostrophe.
    void line(const QString &title, double oneprice, double quantity, int stat)
    {
        exec(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat) VALUES (5, 1, '%1', %2, %3, %2 * %3, %4)")
                 .arg(title)
                 .arg(oneprice)
                 .arg(quantity)
                 .arg(stat));
    }
    // The assertion ends only this helper when it fails; the calling test runs on, as always with
    // ASSERT in a function of its own.
    void open()
    {
        form->openFor(5);
        ASSERT_TRUE(form->isVisible());
    }
    // The five columns from left to right: title, quantity, unit price, amount and state. Row r
    // must exist, because item() returns null for a row the table does not have.
    QStringList row(int r) const
    {
        QStringList out;
        for (int c = 0; c < 5; ++c)
            out << form->tblRows->item(r, c)->text();
        return out;
    }
    // The tick is the check state of the first column's item. It is gone once the list is loaded
    // again, so tests tick anew after every reload.
    void tick(int r) { form->tblRows->item(r, 0)->setCheckState(Qt::Checked); }
    // Looks the button up by object name. Some names do not match the action: btnAdd clears the
    // table and btnSelectNone marks lines as returned. A name that no button has gives a null
    // pointer, not a failed check.
    void click(const char *name) { QTest::mouseClick(form->findChild<QPushButton *>(QString::fromUtf8(name)), Qt::LeftButton); }
    // Opens a connection of its own, so it sees what the form has committed and not what an
    // unfinished transaction holds.
    QString col(const QString &sql)
    {
        TProgramConnection db;
        return db.GetTable(sql).FieldAsString(0);
    }
    QString cardLabel(TDeskCard::TPart part) const { return cardText(FMain->FindDeskGroupBox(5), part); }

    std::unique_ptr<TForm_diancan> ordering;
    std::unique_ptr<TForm_desk_open> form;
};

TEST_F(DeskOpenTest, TheCardOpensTheWindowWithItsLines)
{
    line(QStringLiteral("毛血旺"), 3.335, 2, 0);
    line(QStringLiteral("回锅肉"), 26.8, 1, 3);
    line(QStringLiteral("香辣虾"), 46, 1.5, 7);
    line(QStringLiteral("土豆丝"), 13.5, 1, 8); // deleted: not listed
    // The window has already been shown and hidden once when open() is called, so this also covers
    // bringing a hidden window back for a table.
    form->show();
    form->hide();
    open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("请选择操作"));
    EXPECT_EQ(form->size(), QSize(1020, 623));
    EXPECT_EQ(form->tblRows->columnWidth(0), 213);
    EXPECT_EQ(form->tblRows->verticalHeader()->defaultSectionSize(), 24);
    EXPECT_EQ(form->labTable->text(), QStringLiteral("05号,桌位05"));
    EXPECT_EQ(form->edtGuests->text(), QStringLiteral("2"));
    EXPECT_EQ(form->edtWaiter->text(), QStringLiteral("小王"));
    ASSERT_EQ(form->tblRows->rowCount(), 3);
    EXPECT_EQ(row(0), (QStringList{"毛血旺", "2", "3.33", "6.66", "待制作"}));
    EXPECT_EQ(row(1), (QStringList{"回锅肉", "1", "26.80", "26.80", "已出菜"}));
    EXPECT_EQ(row(2), (QStringList{"香辣虾", "1.5", "46.00", "69.00", "已退菜"}));
    // 3.335 is cut to 3.33 before it is multiplied, so the bill is 6.66 + 26.80 = 33.46. The
    // returned 69.00 stays in the list but is not counted.
    EXPECT_EQ(form->labTotalAmount->text(), QStringLiteral("￥33.46"));
    EXPECT_EQ(form->labTotalDishes->text(), QStringLiteral("3"));
    // The amount received starts as the bill itself, so an exact payment needs no typing.
    EXPECT_EQ(form->edtReceived->text(), QStringLiteral("33.46"));
    EXPECT_EQ(form->tblRows->item(0, 0)->checkState(), Qt::Unchecked);

    // A click on another card switches the same window to that table.
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh) VALUES (6, '桌位06', '06')"));
    // Table 6 has no lines, so an empty list shows that nothing of table 5 stayed behind.
    form->openFor(6);
    EXPECT_EQ(form->labTable->text(), QStringLiteral("06号,桌位06"));
    EXPECT_EQ(form->tblRows->rowCount(), 0);
}

TEST_F(DeskOpenTest, BatchStatusAsksAndCounts)
{
    line(QStringLiteral("a"), 10, 1, 0);
    line(QStringLiteral("b"), 10, 1, 7);
    open();
    tick(0);
    tick(1);
    // Line b is already returned, so the window asks the question that counts returned lines.
    // Saying yes moves both lines to 3, which puts b back on the bill: 10 + 10 = 20.00 on the
    // card.
    answer({true});
    click("btnBatchFinished");
    EXPECT_EQ(asked().last(), QStringLiteral("选中的项目中包含 1 个已退菜项目，确定要继续已出菜吗？"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("已出菜 2 个菜品"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat FROM qor_orders_detail ORDER BY id")), QStringLiteral("3,3"));
    EXPECT_EQ(form->tblRows->item(1, 4)->text(), QStringLiteral("已出菜"));
    EXPECT_EQ(cardLabel(TDeskCard::Price), QStringLiteral("￥20.00"));

    answer({true}); // nothing ticked after the reload
    click("btnBatchCooking");
    EXPECT_EQ(asked().last(), QStringLiteral("确定待制作吗"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("待制作 0 个菜品"));

    // A refused question must leave the states alone and say that the operation was cancelled.
    answer({false});
    tick(0);
    click("btnSelectNone");
    EXPECT_EQ(asked().last(), QStringLiteral("确定设置为退菜吗"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("您取消了操作"));

    // Every line returned: nothing billable, the row's total and the card go to 0 together and
    // the table stays as the row keeps it.
    answer({true});
    form->btnSelectAllClick();
    click("btnSelectNone");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("退菜 2 个菜品"));
    EXPECT_EQ(form->labTotalAmount->text(), QStringLiteral("￥0.00"));
    // The second argument of joinRows separates rows and the third separates fields, so 1:0 is one
    // row with stat 1 and price 0.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat, price FROM qor_desk WHERE id=5"), QStringLiteral(","), QStringLiteral(":")), QStringLiteral("1:0"));
    EXPECT_EQ(cardLabel(TDeskCard::Price), QStringLiteral("￥0.00"));
    EXPECT_EQ(cardLabel(TDeskCard::Status), QStringLiteral("占用"));
    // Reads all tables from the database again: the card must show the same after a refresh as it
    // did straight after the change.
    FMain->RefreshAllDesks();
    EXPECT_EQ(cardLabel(TDeskCard::Status), QStringLiteral("占用"));
    EXPECT_EQ(cardLabel(TDeskCard::Price), QStringLiteral("￥0.00"));
}

TEST_F(DeskOpenTest, SelectAllTogglesAndEmptyListStops)
{
    // Opened with no lines at all. No answer is scripted, because both buttons stop with a notice
    // before any question.
    open();
    click("btnBatchFinished");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("没有订单明细可操作"));
    click("btnSettle");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("没有订单明细可结算"));
    line(QStringLiteral("a"), 10, 1, 0);
    line(QStringLiteral("b"), 10, 1, 0);
    // The two lines were written after the window had loaded, so they appear only once it reads
    // the bill again.
    form->LoadOrderDetails();
    // With one of two lines ticked the first click ticks the rest; with all ticked the second
    // click clears them, and the button's caption is 全选 again.
    tick(0);
    click("btnSelectAll");
    EXPECT_EQ(form->GetSelectedItemCount(), 2);
    click("btnSelectAll");
    EXPECT_EQ(form->GetSelectedItemCount(), 0);
    EXPECT_EQ(form->findChild<QPushButton *>(QStringLiteral("btnSelectAll"))->text(), QStringLiteral("全选"));
}

// One set of typed texts and its outcome. Either stored or refusal is set and the other is null;
// the test branches on refusal.
struct GuestCase {
    const char *nums;
    const char *yj;
    const char *stored;    // nums|yj as the row keeps them, or
    const char *refusal;   // the message that refuses the save (nothing written)
};

class GuestSaveTest : public DeskOpenTest, public ::testing::WithParamInterface<GuestCase> {};

TEST_P(GuestSaveTest, WholeGuestsAndDecimalDeposits)
{
    const GuestCase &c = GetParam();
    open();
    form->edtGuests->setText(QString::fromUtf8(c.nums));
    form->edtDeposit->setText(QString::fromUtf8(c.yj));
    // The spaces around the number have to go and the apostrophe has to stay, so the text must
    // reach the database as a value and not break the SQL.
    form->edtBookerPhone->setText(QStringLiteral(" 138'0013 "));
    answer({true});
    click("btnSaveGuests");
    if (c.refusal) {
        // A refusal is a message box and therefore appears in asked(); a success is a notice on
        // the floor and is read with laymsgLastText.
        EXPECT_EQ(asked().last(), QString::fromUtf8(c.refusal));
        EXPECT_NE(laymsgLastText(), QStringLiteral("保存成功"));
        // The row is still as SetUp wrote it, 2 guests and no deposit. The phone is missing too,
        // although nothing was wrong with it: one bad field stops the whole save. coalesce turns
        // the phone that was not set into an empty text.
        EXPECT_EQ(joinRows(QStringLiteral("SELECT nums, yj, coalesce(ydtel, '') FROM qor_desk WHERE id=5"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("2|0|"));
        EXPECT_EQ(cardLabel(TDeskCard::Guests), QStringLiteral("2人"));
        return;
    }
    EXPECT_EQ(laymsgLastText(), QStringLiteral("保存成功"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT nums, yj, ydtel FROM qor_desk WHERE id=5"), QStringLiteral(","), QStringLiteral("|")),
              QStringLiteral("%1|138'0013").arg(QString::fromUtf8(c.stored)));
    if (!onTestServer()) { // the file keeps the guests as a number, not as the text typed
        // typeof is an SQLite function, and SQLite can keep a text in a number column, so the kind
        // of the stored value is worth a check there.
        EXPECT_EQ(col(QStringLiteral("SELECT typeof(nums) FROM qor_desk WHERE id=5")), QStringLiteral("integer"));
    }
    // Takes the part before the first bar: from 6|0 the card must show 6人, and an empty guests
    // field, stored as 0, shows 0人.
    EXPECT_EQ(cardLabel(TDeskCard::Guests), QString::fromUtf8(c.stored).section(QLatin1Char('|'), 0, 0) + QStringLiteral("人"));
    EXPECT_EQ(cardLabel(TDeskCard::Status), QStringLiteral("占用"));
}

// The limits named in these two texts are the ones the cases below probe, so a changed limit has
// to be changed in the message, here and in the cases.
const char *const kBadGuests = "用餐人数必须是0到999之间的整数";
const char *const kBadDeposit = "预订押金必须是0到99999999之间的金额，最多两位小数";

// An empty field counts as 0, spaces around a number are dropped, and 999 is the last guest count
// accepted, 1000 the first refused. Refused as well are forms that a lenient number parser might
// take (0x10, 1e3), 99999999999, which does not fit a 32-bit integer, and 50.555 with its third
// decimal.
INSTANTIATE_TEST_SUITE_P(Texts, GuestSaveTest,
                         ::testing::Values(GuestCase{"4", "100", "4|100", nullptr}, GuestCase{"", "50.5", "0|50.5", nullptr},
                                           GuestCase{" 6 ", "", "6|0", nullptr}, GuestCase{"999", "0.05", "999|0.05", nullptr},
                                           GuestCase{"3.5", "", nullptr, kBadGuests}, GuestCase{"abc", "", nullptr, kBadGuests},
                                           GuestCase{"-3", "", nullptr, kBadGuests}, GuestCase{"0x10", "", nullptr, kBadGuests},
                                           GuestCase{"1000", "", nullptr, kBadGuests},
                                           GuestCase{"99999999999", "", nullptr, kBadGuests},
                                           GuestCase{"4", "x", nullptr, kBadDeposit}, GuestCase{"4", "-5", nullptr, kBadDeposit},
                                           GuestCase{"4", "1e3", nullptr, kBadDeposit}, GuestCase{"4", "0x10", nullptr, kBadDeposit},
                                           GuestCase{"4", "50.555", nullptr, kBadDeposit},
                                           GuestCase{"4", "99999999999", nullptr, kBadDeposit}));

TEST_F(DeskOpenTest, OpenAndClear)
{
    // SetUp leaves table 5 occupied; it has to be free again for 开台 to have something to change.
    exec(QStringLiteral("UPDATE qor_desk SET stat=0"));
    line(QStringLiteral("a"), 10, 1, 0);
    line(QStringLiteral("b"), 10, 1, 7);
    exec(QStringLiteral("INSERT INTO qor_cart (deskid, caipinid, quantity) VALUES (5, 1, 2)"));
    open();
    answer({true});
    click("btnOpenTable");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("开台成功"));
    EXPECT_EQ(col(QStringLiteral("SELECT stat FROM qor_desk WHERE id=5")), QStringLiteral("1"));
    EXPECT_EQ(cardLabel(TDeskCard::Status), QStringLiteral("占用"));

    answer({true});
    // btnAdd is the button that clears the table in this window, as the question checked next
    // shows.
    click("btnAdd");
    EXPECT_EQ(asked().last(), QStringLiteral("确定清台吗，清台后已下订单将删除"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("清台成功"));
    EXPECT_EQ(form->tblRows->rowCount(), 0);
    // Clearing gives both lines state 8, the returned one included, and removes no row.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat FROM qor_orders_detail ORDER BY id")), QStringLiteral("8,8")); // kept for the record
    // The cart's row stays as well, with its quantity set to 0.
    EXPECT_EQ(col(QStringLiteral("SELECT quantity FROM qor_cart")), QStringLiteral("0"));
    // The waiter is emptied, which is why the expected text ends with a bar.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat, price, nums, fwy FROM qor_desk WHERE id=5"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("0|0|0|"));
    EXPECT_EQ(cardLabel(TDeskCard::Status), QStringLiteral("空闲"));
    EXPECT_EQ(cardLabel(TDeskCard::Guests), QStringLiteral("0人"));
}

// --- settlement -----------------------------------------------------------------------------------

TEST_F(DeskOpenTest, ChangeFollowsTheAmountReceived)
{
    line(QStringLiteral("a"), 88.5, 1, 0);
    open();
    EXPECT_EQ(form->edtReceived->text(), QStringLiteral("88.50"));
    EXPECT_EQ(form->edtChange->text(), QStringLiteral("0.00"));
    form->edtReceived->setFocus();
    // Selecting the text first makes the typing replace 88.50 instead of adding to it; the change
    // is then 100 − 88.50 = 11.50.
    form->edtReceived->selectAll();
    QTest::keyClicks(form->edtReceived, QStringLiteral("100"));
    EXPECT_EQ(form->edtChange->text(), QStringLiteral("11.50"));
    QTest::keyClicks(form->edtReceived, QStringLiteral("x")); // not a number: no change to show
    EXPECT_EQ(form->edtChange->text(), QString());
    // setText does not emit textEdited, so the change has to follow a value set by code as well as
    // typed keys. Too little money is shown as a negative change: 50 − 88.50 = −38.50.
    form->edtReceived->setText(QStringLiteral("50"));
    EXPECT_EQ(form->edtChange->text(), QStringLiteral("-38.50"));
}

// The payment of one table never reaches the next: each bill starts with the amount received
// equal to it and no change, and what is stored is computed from what the amount says now.
TEST_F(DeskOpenTest, NoChangeCarriesOverToTheNextTable)
{
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (10, '桌位10', '10', 1)"));
    line(QStringLiteral("a"), 20, 1, 0);
    // line() writes for table 5 only, so the bill of table 10 is inserted by hand.
    exec(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat) VALUES (10, 1, 'b', 40, 1, 40, 0)"));
    open();
    // pay7 is cash. Paying 50 for a bill of 20 leaves a change of 30 in the fields, a value that
    // must not turn up on the next bill.
    form->findChild<QRadioButton *>(QStringLiteral("pay7"))->setChecked(true);
    form->edtReceived->setText(QStringLiteral("50"));
    EXPECT_EQ(form->edtChange->text(), QStringLiteral("30.00"));
    answer({true});
    click("btnSettle");
    ASSERT_EQ(laymsgLastText(), QStringLiteral("订单结算成功！订单号：") + orderNumber(1));

    form->openFor(10);
    EXPECT_EQ(form->edtReceived->text(), QStringLiteral("40.00"));
    EXPECT_EQ(form->edtChange->text(), QStringLiteral("0.00"));
    answer({true});
    click("btnSettle");
    ASSERT_EQ(laymsgLastText(), QStringLiteral("订单结算成功！订单号：") + orderNumber(2));
    // One order per group, as table, price, received and change: 5:20:50:30 for the cash payment,
    // then 10:40:40:0 for the bill settled without touching the amount.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT deskid, price, shishou, zhaoling FROM qor_orders ORDER BY id"), QStringLiteral(" "), QStringLiteral(":")),
              QStringLiteral("5:20:50:30 10:40:40:0"));
}

// Each bill starts with the shop's default method (or none), never the previous table's: a quick tap
// on the next bill cannot book it under the last one's method. The member's balance is never a default.
TEST_F(DeskOpenTest, EachBillStartsWithTheShopsMethodNeverThePrevious)
{
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (10, '桌位10', '10', 1)"));
    line(QStringLiteral("a"), 20, 1, 0);
    open();
    // Collects the names of all checked buttons as a list, so that no choice and a wrong choice
    // both show up in the comparison.
    auto checked = [this] {
        QStringList on;
        for (QRadioButton *r : form->boxPayment->findChildren<QRadioButton *>())
            if (r->isChecked())
                on << r->objectName();
        return on;
    };
    EXPECT_EQ(checked(), QStringList{QStringLiteral("pay1")}); // the tests' shop default
    // Chosen by hand for this bill only. The order keeps it as 3, the number in the button's name,
    // and the next table must open with pay1 again.
    form->findChild<QRadioButton *>(QStringLiteral("pay3"))->setChecked(true);
    answer({true});
    click("btnSettle");
    ASSERT_EQ(laymsgLastText(), QStringLiteral("订单结算成功！订单号：") + orderNumber(1));
    EXPECT_EQ(col(QStringLiteral("SELECT paytype FROM qor_orders")), QStringLiteral("3"));
    form->openFor(10);
    EXPECT_EQ(checked(), QStringList{QStringLiteral("pay1")});
    // None of these four values may leave a method chosen. The settings are written while the
    // window exists, so openFor has to read the default again each time it opens a table.
    for (const char *setting : {"", "25", "99", "x"}) {
        TIniFile(inipath).write(QStringLiteral("Payment"), QStringLiteral("default"), QString::fromUtf8(setting));
        form->openFor(5);
        EXPECT_TRUE(checked().isEmpty()) << setting;
    }
}

// The guests typed are the table's as soon as the window uses them: the card shows the count the
// table fee is worked out from.
TEST_F(DeskOpenTest, TheGuestsTypedAreTheTablesAtOnce)
{
    line(QStringLiteral("a"), 20, 1, 0);
    open();
    form->edtGuests->setFocus();
    form->edtGuests->selectAll();
    QTest::keyClicks(form->edtGuests, QStringLiteral("4"));
    // Return makes the line edit emit editingFinished. The save button is not clicked here, yet
    // the row and the card must already have the 4 guests.
    QTest::keyClick(form->edtGuests, Qt::Key_Return); // editing finished
    EXPECT_EQ(col(QStringLiteral("SELECT nums FROM qor_desk WHERE id = 5")), QStringLiteral("4"));
    EXPECT_EQ(cardLabel(TDeskCard::Guests), QStringLiteral("4人"));
}

// One payment of a bill of 20.00. Either refusal or stored is set and the other is null, and the
// test branches on refusal.
struct PaymentCase {
    const char *paytype;
    const char *shishou;
    const char *refusal; // nullptr: settled
    const char *stored;  // shishou:zhaoling
};

class PaymentTest : public DeskOpenTest, public ::testing::WithParamInterface<PaymentCase> {};

TEST_P(PaymentTest, AmountReceivedIsCheckedBeforeAnythingIsWritten)
{
    const PaymentCase &c = GetParam();
    line(QStringLiteral("a"), 20, 1, 0);
    open();
    form->findChild<QRadioButton *>(QString::fromUtf8(c.paytype))->setChecked(true);
    form->edtReceived->setText(QString::fromUtf8(c.shishou));
    answer({true});
    click("btnSettle");
    if (c.refusal) {
        // The whole list is compared, so the refusal must be the only box shown. Had the
        // confirmation come first, it would stand in the list too.
        EXPECT_EQ(asked(), QStringList{QString::fromUtf8(c.refusal)}); // refused before the confirmation
        EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("0"));
        // The line is still unsettled and stays in the window, so the cashier can correct the
        // amount and settle again.
        EXPECT_EQ(col(QStringLiteral("SELECT issettle FROM qor_orders_detail")), QStringLiteral("0"));
        EXPECT_EQ(form->tblRows->rowCount(), 1);
        return;
    }
    EXPECT_EQ(joinRows(QStringLiteral("SELECT shishou, zhaoling FROM qor_orders"), QStringLiteral(","), QStringLiteral(":")), QString::fromUtf8(c.stored));
}

const char *const kNotANumber = "实收金额必须是数字，请重新输入";
// Contains the amount of the bill that the test writes, one line at 20; the two have to change
// together.
const char *const kCashShort = "现金实收金额不能少于订单金额￥20.00";

// 1e2 is refused although a plain conversion would read it as 100, and a blank amount is refused
// for pay1 just as for cash. 19.99 is one cent short of 20. 100.5 leaves 80.5 as change.
INSTANTIATE_TEST_SUITE_P(Amounts, PaymentTest,
                         ::testing::Values(PaymentCase{"pay7", "abc", kNotANumber, nullptr}, PaymentCase{"pay7", "", kNotANumber, nullptr},
                                           PaymentCase{"pay1", " ", kNotANumber, nullptr}, PaymentCase{"pay7", "-5", kNotANumber, nullptr},
                                           PaymentCase{"pay7", "1e2", kNotANumber, nullptr}, PaymentCase{"pay7", "19.99", kCashShort, nullptr},
                                           PaymentCase{"pay7", "20", nullptr, "20:0"}, PaymentCase{"pay7", "100.5", nullptr, "100.5:80.5"},
                                           PaymentCase{"pay1", "20.00", nullptr, "20:0"},
                                           PaymentCase{"pay15", "0", nullptr, "0:0"})); // 免单: nothing received, no change

TEST_F(DeskOpenTest, SettlementWritesTheRecordAndFreesTheTable)
{
    line(QStringLiteral("a"), 10, 2, 0);
    line(QStringLiteral("b"), 5, 1, 7);
    exec(QStringLiteral("UPDATE qor_desk SET ydtruename='李', ydtel='138', price=20 WHERE id=5"));
    // A fixed clock makes the order's title, its time and the start of its number predictable. It
    // stays fixed over both attempts and is released after the second click.
    setClock([] { return QDateTime(QDate(2024, 5, 1), QTime(13, 5, 9)); });
    open();
    form->findChild<QRadioButton *>(QStringLiteral("pay7"))->setChecked(true);
    form->edtReceived->setText(QStringLiteral("50"));
    // Typed but not saved with the button: the order below must still record 4 guests and not the
    // 2 in the table's row.
    form->edtGuests->setText(QStringLiteral("4"));
    // The first attempt is declined, and no order may exist after it. The second one then settles
    // the same open window with the amounts already typed.
    answer({false});
    click("btnSettle");
    EXPECT_EQ(promptLog().last().caption, QStringLiteral("确认结算"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("您取消了结算操作"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("0"));

    answer({true});
    click("btnSettle");
    setClock({});
    EXPECT_EQ(asked().last(), QStringLiteral("确定要结算订单吗？"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("订单结算成功！订单号：") + orderNumber(1));
    // The returned line of 5 is left out, so allprice and price are both 20; 50 received gives 30
    // back. After stat 1 come payment 7, the 4 guests, the waiter, the booker's name and phone,
    // the deposit 0 and the table's number 05.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT title, deskid, allprice, price, shishou, zhaoling, stat, paytype, nums, fwy, ydtruename, ydtel, yj, bh, deleted, addtime FROM qor_orders"), QStringLiteral(","), QStringLiteral("|")),
              QStringLiteral("2024-05-01 13:05:09结算订单|5|20|20|50|30|1|7|4|小王|李|138|0|05|0|2024-05-01 13:05:09"));
    // The order number begins with the time of settlement, written as year, month, day, hour,
    // minute and second; only this beginning is checked.
    EXPECT_TRUE(col(QStringLiteral("SELECT ordid FROM qor_orders")).startsWith(QStringLiteral("20240501130509")));
    // The returned line is marked as settled and tied to order 1 too, so nothing of the party
    // stays open on the table.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT issettle, rootid FROM qor_orders_detail ORDER BY id")), QStringLiteral("1:1,1:1"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat, price, nums, yj, fwy, ydtruename FROM qor_desk"), QStringLiteral(","), QStringLiteral("|")),
              QStringLiteral("0|0|0|0||"));
    EXPECT_EQ(form->tblRows->rowCount(), 0);
    EXPECT_EQ(cardLabel(TDeskCard::Status), QStringLiteral("空闲"));
    EXPECT_EQ(cardLabel(TDeskCard::Price), QStringLiteral("￥0.00"));
    FMain->RefreshAllDesks(); // the row agrees with the card
    EXPECT_EQ(cardLabel(TDeskCard::Status), QStringLiteral("空闲"));
    EXPECT_EQ(cardLabel(TDeskCard::Price), QStringLiteral("￥0.00"));
    EXPECT_EQ(cardLabel(TDeskCard::Guests), QStringLiteral("0人"));
}

TEST_F(DeskOpenTest, SettlementStopsEarly)
{
    // The only line is returned: the list is not empty, but the bill is 0, which is a different
    // stop from the empty list.
    line(QStringLiteral("a"), 10, 1, 7);
    open();
    click("btnSettle");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("订单金额为0，无需结算"));
    line(QStringLiteral("b"), 10, 1, 0);
    form->LoadOrderDetails();
    // The line's database id is kept as user data on the first column's item. Setting it to 0 in
    // each row leaves a bill with an amount but no line that could be settled.
    for (int r = 0; r < form->tblRows->rowCount(); ++r)
        form->tblRows->item(r, 0)->setData(Qt::UserRole, 0);
    click("btnSettle");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("没有找到有效的订单明细ID"));
    // Both stops come before the confirmation, so no box may have been shown.
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("0"));
}

TEST_F(DeskOpenTest, FailedSettlementWritesNothingAndLeavesTheCard)
{
    line(QStringLiteral("a"), 10, 1, 0);
    form->openFor(5);
    // Writes the bill's total into the table's row and refreshes the card. SetUp left the price at
    // 0, and the checks after the failures need a 10 that has to survive.
    form->updatedesk();
    ASSERT_EQ(cardLabel(TDeskCard::Price), QStringLiteral("￥10.00"));
    {
        // Another till holds the write lock past the wait: told clearly, nothing written.
        FMain->database().SetBusyTimeout(100);
        // The write lock belongs to this second connection. Its transaction has to be open before
        // the click, and the rollback frees the lock for the failures tried next.
        TProgramConnection other;
        other.BeginTransaction();
        answer({true});
        click("btnSettle");
        EXPECT_EQ(laymsgLastText(), QStringLiteral("结算失败: ") + kDatabaseBusy);
        other.Rollback();
        EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("0"));
    }
    {
        // The record itself refused.
        refuseWrites(QStringLiteral("no_order"), QStringLiteral("INSERT"), QStringLiteral("qor_orders"), QStringLiteral("no orders today"));
        answer({true});
        click("btnSettle");
        // The refused order is told in a message box, so it is the last text in asked(), after the
        // confirmation.
        EXPECT_EQ(asked().last(), QStringLiteral("插入主订单数据失败"));
        // Orders must be writable again, or the next attempt would stop here and never reach the
        // update of the lines.
        allowWrites(QStringLiteral("no_order"), QStringLiteral("qor_orders"));
    }
    // A failure after the record went in rolls the record back too.
    refuseWrites(QStringLiteral("no_settle"), QStringLiteral("UPDATE OF issettle"), QStringLiteral("qor_orders_detail"), QStringLiteral("line is locked"));
    answer({true});
    click("btnSettle");
    // The notice carries the program's own sentence for this kind of failure, not the text given
    // to refuseWrites.
    EXPECT_EQ(laymsgLastText(), QStringLiteral("结算失败: ") + failureSentence(TDbFailure::Other));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("0"));
    // Order, lines and table belong to one transaction: the line is unsettled, the table is
    // occupied with its 10, and the window keeps its row.
    EXPECT_EQ(col(QStringLiteral("SELECT issettle FROM qor_orders_detail")), QStringLiteral("0"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat, price FROM qor_desk WHERE id=5"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("1|10"));
    EXPECT_EQ(cardLabel(TDeskCard::Status), QStringLiteral("占用"));
    EXPECT_EQ(cardLabel(TDeskCard::Price), QStringLiteral("￥10.00"));
    EXPECT_EQ(form->tblRows->rowCount(), 1);
}

TEST_F(DeskOpenTest, OrderingFromTheTable)
{
    exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, sort) VALUES (1, '宫保鸡丁', 29.8, 1)"));
    // The dish was written after SetUp had created the ordering window, so that window has to read
    // its data again before it has a card for dish 1.
    ordering->RefreshAllData();
    open();
    answer({true});
    // Has to be queued before the click, because the ordering window is modal and the click
    // returns only when it is closed. The lambda runs inside that window's event loop.
    QTimer::singleShot(0, [this] {
        ASSERT_EQ(QApplication::activeModalWidget(), ordering.get());
        EXPECT_EQ(ordering->windowTitle(), QStringLiteral("点餐系统 - 桌位号: 5"));
        // A dish card is divided into zones; a click in the middle of the Increase zone adds one
        // portion.
        QTest::mouseClick(ordering->dishCard(1), Qt::LeftButton, {}, TDishCard::zoneRect(TDishCard::Increase).center());
        QTest::mouseClick(ordering->findChild<QPushButton *>(QStringLiteral("FConfirmButton")), Qt::LeftButton);
        // Closes the modal window, which lets the click on btnOrder return. The lines confirmed in
        // it must then be in the form without a reload by the test.
        ordering->reject();
    });
    click("btnOrder");
    ASSERT_EQ(form->tblRows->rowCount(), 1);
    EXPECT_EQ(row(0), (QStringList{"宫保鸡丁", "1", "29.80", "29.80", "待制作"}));
    EXPECT_EQ(cardLabel(TDeskCard::Price), QStringLiteral("￥29.80"));
}

} // namespace

namespace {

// Printers for the settlement's own ticket: none at all, or one that takes every job.
class TTicketPrinters : public TPrintSurface {
public:
    // The printers reported as installed; left empty, the machine has none.
    QStringList names;
    // Counted in endDoc, so only a document that was brought to its end is a printed job.
    int jobs = 0;
    QStringList printers() override { return names; }
    void selectPrinter(const QString &) override {}
    // With 203 dots to the inch, the 463 dots of pageWidthDots make a page of about 58 mm.
    int dpiX() override { return 203; }
    int dpiY() override { return 203; }
    int pageWidthDots() override { return 463; }
    bool beginDoc() override { return true; }
    void endDoc() override { ++jobs; }
    bool printing() override { return false; }
    void setFont(const QString &, int, TStyle) override {}
    void drawText(int, int, const QString &) override {}
    // The width is the number of characters times p, so a layout comes out the same whatever fonts
    // the machine has.
    double screenTextWidth(const QString &t, const QString &, int p) override { return t.size() * p; }
    double screenDpiX() override { return 96; }
};

// The parameter says whether the shop has a printer.
class SettlementNoticeTest : public DeskOpenTest, public ::testing::WithParamInterface<bool> {};

// With the settings as installed (print on settlement ticked), the one notice names the order
// and says what became of its ticket.
TEST_P(SettlementNoticeTest, NamesTheOrderAndThePrintOutcome)
{
    const bool havePrinter = GetParam();
    TTicketPrinters printers;
    if (havePrinter)
        printers.names << QStringLiteral("柜台");
    TPrintConfig config;
    config.load(); // as installed: no config.ini
    ASSERT_TRUE(config.shop.autoprint);
    // Set in memory only: the settings file is not written, and the ticket printer below is given
    // this object.
    config.customer.printerName = havePrinter ? QStringLiteral("柜台") : QString(); // as if chosen and saved
    TTicketPrinter printer(FMain->database(), config, &printers);
    // The form keeps a pointer to a printer that lives in this test, so the pointer is taken back
    // at the end, before the printer is destroyed.
    form->setTicketPrinter(&printer);
    line(QStringLiteral("a"), 10, 2, 0);
    open();
    answer({true});
    click("btnSettle");
    // Both outcomes start with the same success text, because the order is settled either way;
    // only the part about the ticket differs.
    EXPECT_EQ(laymsgLastText(), havePrinter ? QStringLiteral("订单结算成功！订单号：") + orderNumber(1) + QStringLiteral("；小票已打印")
                                            : QStringLiteral("订单结算成功！订单号：") + orderNumber(1) + QStringLiteral("；小票未打印：请先设置打印机"));
    EXPECT_EQ(printers.jobs, havePrinter ? 1 : 0);
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("1"));
    form->setTicketPrinter(nullptr);
}

// Runs the test twice, without a printer and with one.
INSTANTIATE_TEST_SUITE_P(Printers, SettlementNoticeTest, ::testing::Bool());

} // namespace

namespace {

// Two table service windows on one table (two terminals, or a window left open): the second
// settlement is refused, the first order keeps its lines, and the window shows the table anew.
TEST_F(DeskOpenTest, ABillIsSettledOnce)
{
    line(QStringLiteral("a"), 10, 2, 0);
    TForm_desk_open other(FMain->database(), FMain.get(), ordering.get());
    // Loaded before the first window settles, so it holds the same bill at the moment of
    // settlement.
    other.openFor(5);
    open();
    answer({true});
    click("btnSettle");
    ASSERT_EQ(laymsgLastText(), QStringLiteral("订单结算成功！订单号：") + orderNumber(1));
    // The other window on the table follows what was settled: nothing is left to settle twice.
    EXPECT_EQ(other.tblRows->rowCount(), 0);
    // A yes is ready, so if this window did ask and settle again, a second order would appear and
    // the count below would be 2.
    answer({true});
    QTest::mouseClick(other.btnSettle, Qt::LeftButton);
    EXPECT_EQ(laymsgLastText(), QStringLiteral("没有订单明细可结算"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("1"));
    // The line still belongs to order 1; a second settlement would have given it another number.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT rootid FROM qor_orders_detail ORDER BY id")), QStringLiteral("1"));

    // A line added by another terminal after the window was loaded: the shown bill is refused too.
    line(QStringLiteral("b"), 10, 1, 0);
    form->LoadOrderDetails();
    // The window now shows b alone (10.00), while the table has b and c. Settling what was shown
    // would leave c out, so it is refused.
    line(QStringLiteral("c"), 5, 1, 0);
    answer({true});
    click("btnSettle");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("结算失败: ") + kBillChanged);
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("1"));
    // After the refusal the bill is read again: two rows, 10 + 5 = 15.00, ready to be settled as
    // it now stands.
    EXPECT_EQ(form->tblRows->rowCount(), 2);
    EXPECT_EQ(form->labTotalAmount->text(), QStringLiteral("￥15.00"));
}

} // namespace

namespace {

TEST_F(DeskOpenTest, SeveralLinesChangeTogetherOrNotAtAll)
{
    line(QStringLiteral("a"), 10, 1, 0);
    line(QStringLiteral("b"), 10, 1, 0);
    line(QStringLiteral("c"), 10, 1, 0);
    refuseWrites(QStringLiteral("stuck"), QStringLiteral("UPDATE OF stat"), QStringLiteral("qor_orders_detail"), QStringLiteral("line 2 is locked"), QStringLiteral("NEW.id = 2"));
    open();
    form->btnSelectAllClick();
    // Empties the log so that asked() counts the boxes of this click alone.
    clearPromptLog();
    answer({true});
    click("btnBatchFinished");
    EXPECT_TRUE(laymsgLastText().startsWith(QStringLiteral("更新失败: "))) << laymsgLastText().toStdString();
    EXPECT_EQ(asked().size(), 1); // the confirmation only: one message, no second notice
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat FROM qor_orders_detail ORDER BY id")), QStringLiteral("0,0,0"));
    EXPECT_EQ(form->tblRows->item(0, 4)->text(), QStringLiteral("待制作"));
}

} // namespace

namespace {

// A window says once what it changed; the card is read again from the row, not pushed by hand.
TEST_F(DeskOpenTest, ChangesAreAnnouncedAndTheCardReadsTheRow)
{
    // The spies record every announcement from here on, before the window does anything.
    QSignalSpy desks(FMain->changes(), &TChangeNotifier::deskChanged);
    QSignalSpy orders(FMain->changes(), &TChangeNotifier::ordersChanged);
    line(QStringLiteral("a"), 10, 1, 0);
    open();
    form->updatedesk();
    ASSERT_GE(desks.size(), 1);
    // The signal carries the id of the table, which tells the floor which card to read again.
    EXPECT_EQ(desks.last().at(0).toInt(), 5);
    EXPECT_EQ(cardLabel(TDeskCard::Price), QStringLiteral("￥10.00"));
    // Plain SQL announces nothing, so the signal is emitted by hand next. The 7 is then in no
    // window, only in the row, and the card can have it from nowhere else.
    exec(QStringLiteral("UPDATE qor_desk SET nums = 7 WHERE id = 5")); // another till seated guests
    emit FMain->changes()->deskChanged(5);
    EXPECT_EQ(cardLabel(TDeskCard::Guests), QStringLiteral("7人"));
    answer({true});
    click("btnSettle");
    // One settlement, one announcement: a listener that reacts to ordersChanged is not started
    // twice for the same bill.
    EXPECT_EQ(orders.size(), 1);
    EXPECT_EQ(cardLabel(TDeskCard::Status), QStringLiteral("空闲"));
}

} // namespace

namespace {

// Clearing and changing lines follow the same rule as settling: only what this window showed.
TEST_F(DeskOpenTest, ClearAndStatusChangesRefuseABillThatChanged)
{
    line(QStringLiteral("a"), 10, 1, 0);
    open();
    line(QStringLiteral("b"), 5, 1, 0); // ordered on another terminal after the window loaded
    answer({true});
    click("btnAdd");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("清台失败: ") + kBillChanged);
    // Not even the line that the window did show was cleared: the bill is refused as a whole.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat FROM qor_orders_detail ORDER BY id")), QStringLiteral("0,0"));
    EXPECT_EQ(form->tblRows->rowCount(), 2); // reloaded

    // Done after the refusal above had reloaded the window, so it still lists b as open when the
    // two lines are ticked.
    exec(QStringLiteral("UPDATE qor_orders_detail SET issettle = 1, rootid = 9 WHERE title = 'b'")); // settled elsewhere
    tick(0);
    tick(1);
    answer({true});
    click("btnBatchFinished");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("更新失败: ") + kBillChanged);
    // Line a was still open and could have been changed, but it was ticked together with a line
    // that is no longer on the bill.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat FROM qor_orders_detail ORDER BY id")), QStringLiteral("0,0"));
    // The reload lists unsettled lines only, so b is gone and a remains.
    EXPECT_EQ(form->tblRows->rowCount(), 1);
}

} // namespace

namespace {

// With 结算时打开钱箱 on a receipt printer, a cash settlement opens the drawer once; any other
// payment leaves it shut. The receipt itself says how the bill was paid.
TEST_F(DeskOpenTest, TheCashDrawerOpensOnceForCashOnly)
{
    TDevicePrinter device(TPrinterState::Well); // a USB receipt printer with its drawer
    ASSERT_TRUE(device.ready());
    TPrintConfig config;
    config.load();
    config.shop.openDrawer = true;
    config.customer.printerName = device.address();
    config.customer.paperMm = 58;
    // No print surface is passed: the receipt goes to the device by the address in the settings.
    TTicketPrinter printer(FMain->database(), config, nullptr);
    form->setTicketPrinter(&printer);
    // Marks where the current job starts in everything the device has received; it is moved to the
    // end before each further settlement, so job() returns the new bytes only.
    qsizetype from = 0; // what the printer got since the last look
    auto job = [&] { return device.received().mid(from); };
    // The receipt and the drawer are sent off the window's thread: the notice says when they are through.
    auto settle = [&] {
        click("btnSettle");
        // Waits while the notice still ends with the printing text, at most 10 seconds. qWait
        // keeps the event loop running, without which the notice could not change.
        QElapsedTimer t;
        t.start();
        while (laymsgLastText().endsWith(QStringLiteral("正在打印小票……")) && t.elapsed() < 10000)
            QTest::qWait(20);
    };
    // The length is given because the third byte is zero; built from the text alone, the array
    // would end after two bytes.
    const QByteArray pulse("\x1b\x70\x00\x19\xfa", 5);

    line(QStringLiteral("a"), 10, 2, 0);
    open();
    form->findChild<QRadioButton *>(QStringLiteral("pay7"))->setChecked(true);
    form->edtReceived->setText(QStringLiteral("50"));
    answer({true});
    settle();
    EXPECT_EQ(laymsgLastText(), QStringLiteral("订单结算成功！订单号：") + orderNumber(1) + QStringLiteral("；小票已打印"));
    // Counts the pulse instead of only looking for it, since a second one would open the drawer
    // twice.
    EXPECT_EQ(job().count(pulse), 1);
    EXPECT_TRUE(job().contains(escpos::text(QStringLiteral("支付方式：现金"))));
    // 50 received for a bill of 2 × 10 leaves 30.00.
    EXPECT_TRUE(job().contains(escpos::text(QStringLiteral("找零：￥30.00"))));

    from = device.received().size();
    line(QStringLiteral("b"), 10, 1, 0);
    form->LoadOrderDetails();
    form->findChild<QRadioButton *>(QStringLiteral("pay1"))->setChecked(true);
    answer({true});
    settle();
    EXPECT_EQ(job().count(pulse), 0);
    // Shows that the missing pulse means the drawer stayed shut, not that nothing was sent to the
    // printer.
    EXPECT_FALSE(job().isEmpty()); // the receipt still came out

    // Out of paper: no receipt, but the drawer opens so the cashier can give change.
    device.setState(TPrinterState::PaperOut);
    from = device.received().size();
    line(QStringLiteral("c"), 10, 1, 0);
    form->LoadOrderDetails();
    // Cash has to be chosen again, since each bill starts with the shop's default method.
    form->findChild<QRadioButton *>(QStringLiteral("pay7"))->setChecked(true);
    form->edtReceived->setText(QStringLiteral("10"));
    answer({true});
    settle();
    EXPECT_EQ(job().count(pulse), 1);
    // One notice tells both outcomes, first the receipt that did not print and then the drawer
    // that did open.
    EXPECT_TRUE(laymsgLastText().contains(QStringLiteral("；小票未打印：打印机缺纸"))) << laymsgLastText().toStdString();
    EXPECT_TRUE(laymsgLastText().endsWith(QStringLiteral("；钱箱已打开，但打印机缺纸：") + device.path())) << laymsgLastText().toStdString();
    form->setTicketPrinter(nullptr);
}

} // namespace

namespace {

// 换台: the party moves whole to a free table, chosen in the list; the old table is free.
TEST_F(DeskOpenTest, MovingAPartyToAFreeTable)
{
    // Table 6 is free and table 7 is occupied, so one can take the party and the other has to be
    // refused.
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, sort) VALUES (6, '桌位06', '06', 0, 2), (7, '桌位07', '07', 1, 3)"));
    exec(QStringLiteral("UPDATE qor_desk SET nums=4, fwy='小王', ydtruename='李', yj=50 WHERE id=5"));
    FMain->RefreshAllDesks();
    line(QStringLiteral("a"), 10, 2, 0);
    exec(QStringLiteral("INSERT INTO qor_cart (deskid, caipinid, quantity) VALUES (5, 1, 1)"));
    open();
    // Brings the total of 20 into the row of table 5, where the move below has to find it for
    // table 6.
    form->updatedesk();

    EXPECT_FALSE(form->moveTo(7)); // occupied
    EXPECT_EQ(laymsgLastText(), QStringLiteral("换台失败: 目标桌位不是空闲桌位，不能换台"));

    // Queued before the click, because the list of tables is modal and the click returns only once
    // it is closed.
    QTimer::singleShot(0, [] {
        auto *picker = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        auto *list = picker->findChild<QListWidget *>(QStringLiteral("DeskPickerList"));
        ASSERT_EQ(list->count(), 1); // the free tables only
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("06号  桌位06"));
        // Accepted without choosing a row, which takes the one table in the list.
        picker->accept();
    });
    click("btnMoveDesk");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("换台成功：05 → 06"));
    // The window follows the party, so further orders and the settlement go to table 6.
    EXPECT_EQ(form->DeskID, 6);
    EXPECT_EQ(joinRows(QStringLiteral("SELECT deskid FROM qor_orders_detail ORDER BY id")), QStringLiteral("6"));
    // Dishes still in the cart move along with the confirmed lines.
    EXPECT_EQ(col(QStringLiteral("SELECT deskid FROM qor_cart")), QStringLiteral("6"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat, price, nums, fwy, yj FROM qor_desk WHERE id=6"), QStringLiteral(","), QStringLiteral("|")),
              QStringLiteral("1|20|4|小王|50"));
    // Total, guests and waiter are gone from the old table, so the next party starts on an empty
    // row.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat, price, nums, fwy FROM qor_desk WHERE id=5"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("0|0|0|"));
    EXPECT_EQ(cardLabel(TDeskCard::Status), QStringLiteral("空闲"));
    EXPECT_EQ(cardText(FMain->FindDeskGroupBox(6), TDeskCard::Price), QStringLiteral("￥20.00"));
}

// On the touch screen the free tables are large buttons coloured as on the floor; a tap moves the party.
TEST_F(DeskOpenTest, OnTheTouchScreenTheTargetIsTappedOnAFloor)
{
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, sort) VALUES (6, '桌位06', '06', 0, 2), (7, '桌位07', '07', 1, 3), (8, '桌位08', '08', 0, 4)"));
    FMain->RefreshAllDesks();
    line(QStringLiteral("a"), 10, 2, 0);
    open();
    form->updatedesk();
    // Switched on before the click, since the choice of tables is built when the button is
    // pressed.
    setTouchLayout(true);
    QStringList offered;
    // Captures by reference, which works because the lambda runs while the click below is still
    // waiting and the locals are alive.
    QTimer::singleShot(0, [&] {
        auto *picker = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        // Looks at every button in the window, the cancel button included: each must be at least
        // 44 pixels wide and high.
        for (QPushButton *b : picker->findChildren<QPushButton *>()) {
            EXPECT_TRUE(b->width() >= 44 && b->height() >= 44) << b->objectName().toStdString();
            // The cancel button's name starts like those of the tables, so it has to be left out
            // by its full name. The line break in a caption becomes a blank for the comparison.
            if (b->objectName().startsWith(QStringLiteral("DeskPick")) && b->objectName() != QStringLiteral("DeskPickCancel"))
                offered << b->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        auto *eight = picker->findChild<QPushButton *>(QStringLiteral("DeskPick8"));
        ASSERT_NE(eight, nullptr);
        // The button has the colour that a free table has on the floor, taken from TDeskCard and
        // not written here as a value.
        EXPECT_EQ(eight->palette().color(QPalette::Button), TDeskCard::colour(TDeskStat::Free));
        QTest::mouseClick(eight, Qt::LeftButton);
    });
    click("btnMoveDesk");
    setTouchLayout(false);
    EXPECT_EQ(offered, (QStringList{"06号 桌位06 空闲", "08号 桌位08 空闲"})); // the free tables only
    EXPECT_EQ(laymsgLastText(), QStringLiteral("换台成功：05 → 08"));
    EXPECT_EQ(form->DeskID, 8);
}

// On the touch screen a line of the bill is a fingertip's height; with the mouse as before.
TEST_F(DeskOpenTest, LinesAreFingertipHighOnTheTouchScreen)
{
    line(QStringLiteral("a"), 10, 2, 0);
    setTouchLayout(true);
    // The layout is set before the window opens and changed while it is hidden; each opening takes
    // the row height of the layout in force, first at least 44 and then 24.
    open();
    ASSERT_EQ(form->tblRows->rowCount(), 1);
    EXPECT_GE(form->tblRows->rowHeight(0), 44);
    form->hide();
    setTouchLayout(false);
    open();
    EXPECT_EQ(form->tblRows->rowHeight(0), 24);
}

// 并台: another table's party comes onto this one; guests add up, the card shows both numbers.
TEST_F(DeskOpenTest, MergingAnotherTableOntoThisOne)
{
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, nums, sort) VALUES (7, '桌位07', '07', 1, 3, 3)"));
    FMain->RefreshAllDesks();
    line(QStringLiteral("a"), 10, 2, 0);
    // 0.1 × 3 is a sum that binary fractions do not hit exactly; the merged bill must still be
    // 20.00 + 0.30 = 20.30.
    exec(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat) VALUES (7, 1, 'b', 0.1, 3, 0.3, 0)"));
    open();
    // A table cannot be merged with itself; the check must stop this before any line is touched.
    EXPECT_FALSE(form->mergeWith(5));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("并台失败: 不能与本桌并台"));
    ASSERT_TRUE(form->mergeWith(7));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("并台成功：05+07"));
    EXPECT_EQ(form->tblRows->rowCount(), 2);
    EXPECT_EQ(form->labTotalAmount->text(), QStringLiteral("￥20.30"));
    // gldesk keeps the number of the table that joined. The guests are 2 + 3 = 5, and the row's
    // price already includes the other bill.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT gldesk, nums, price FROM qor_desk WHERE id=5"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("07|5|20.3"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat, nums FROM qor_desk WHERE id=7"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("0|0"));
    EXPECT_EQ(cardLabel(TDeskCard::Number), QStringLiteral("05+07"));
    EXPECT_EQ(cardText(FMain->FindDeskGroupBox(7), TDeskCard::Status), QStringLiteral("空闲"));

    // Settling the merged bill frees the table and records both numbers.
    answer({true});
    click("btnSettle");
    // The order is recorded under both numbers and the common total, since table 7 has no lines of
    // its own left.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT bh, price FROM qor_orders"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("05+07|20.3"));
    // The link is cleared with the settlement, or the next party's card would still read 05+07.
    EXPECT_EQ(col(QStringLiteral("SELECT coalesce(gldesk, '') FROM qor_desk WHERE id=5")), QString());
}

// Both refuse a bill that changed, and a failure part way leaves everything as it was.
TEST_F(DeskOpenTest, MovingAndMergingAreWholeOrNothing)
{
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, sort) VALUES (6, '桌位06', '06', 0, 2)"));
    line(QStringLiteral("a"), 10, 1, 0);
    open();
    line(QStringLiteral("b"), 10, 1, 0); // another terminal ordered meanwhile
    EXPECT_FALSE(form->moveTo(6));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("换台失败: ") + kBillChanged);
    EXPECT_EQ(form->tblRows->rowCount(), 2); // reloaded
    refuseWrites(QStringLiteral("no_cart_move"), QStringLiteral("UPDATE OF deskid"), QStringLiteral("qor_cart"), QStringLiteral("cart is locked"));
    // Puts a row into the cart, so that the move has to change the cart and meets the refusal set
    // up above.
    exec(QStringLiteral("INSERT INTO qor_cart (deskid, caipinid, quantity) VALUES (5, 1, 1)"));
    EXPECT_FALSE(form->moveTo(6));
    EXPECT_TRUE(laymsgLastText().endsWith(failureSentence(TDbFailure::Other))) << laymsgLastText().toStdString();
    // The lines are back on table 5 and table 6 is still free, although only the cart could not be
    // written: the move is one transaction.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT deskid FROM qor_orders_detail ORDER BY id")), QStringLiteral("5,5"));
    EXPECT_EQ(col(QStringLiteral("SELECT stat FROM qor_desk WHERE id=6")), QStringLiteral("0"));
}

} // namespace

namespace {

// 桌位费: guests × the shop's fee, shown before settling, added as a line of the bill when it is
// settled (with the guests as they stand then), and waivable for one bill.
TEST_F(DeskOpenTest, TheTableFeeIsShownChargedOrWaived)
{
    TPrintConfig config;
    config.load();
    // 200 cents are ￥2.00 for each guest.
    config.shop.tableFee = TMoney::fromCents(200);
    config.shop.autoprint = false;
    TTicketPrinter printer(FMain->database(), config, nullptr);
    form->setTicketPrinter(&printer);
    line(QStringLiteral("a"), 19.99, 3, 0); // 59.97
    open();
    // The label follows the guests as typed, before anything is saved: 4 × 2.00 = 8.00, which
    // makes the bill 59.97 + 8.00 = 67.97.
    form->edtGuests->setText(QStringLiteral("4"));
    EXPECT_TRUE(form->labTableFee->isVisible());
    EXPECT_EQ(form->labTableFee->text(), QStringLiteral("茶水费：4人 × ￥2.00 = ￥8.00"));
    form->findChild<QRadioButton *>(QStringLiteral("pay7"))->setChecked(true);
    // One cent less than the bill with its fee. It is more than the dishes alone, so it is refused
    // only if the fee is part of the check.
    form->edtReceived->setText(QStringLiteral("67.96"));
    answer({true});
    click("btnSettle");
    EXPECT_EQ(asked().last(), QStringLiteral("现金实收金额不能少于订单金额￥67.97"));
    form->edtReceived->setText(QStringLiteral("70"));
    // The change counts the fee as well: 70 − 67.97 = 2.03.
    EXPECT_EQ(form->edtChange->text(), QStringLiteral("2.03"));
    answer({true});
    click("btnSettle");
    EXPECT_EQ(formatRow(QStringLiteral("%.2f|%.2f|%.2f"), QStringLiteral("SELECT price, allprice, zhaoling FROM qor_orders")),
              QStringLiteral("67.97|67.97|2.03"));
    // The fee's line has dish id 0, which sets it apart from the dishes. It is stored as 4 × 2,
    // already settled, and tied to order 1.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT title, quantity, oneprice, issettle, rootid FROM qor_orders_detail WHERE caipinid = 0"), QStringLiteral(","), QStringLiteral("|")),
              QStringLiteral("茶水费|4|2|1|1"));
    const QList<TTicketLine> receipt = LoadOrderTicketLines(FMain->database(), 1);
    // The dish and the fee, so the receipt's lines add up to the amount charged.
    EXPECT_EQ(receipt.size(), 2);

    // Waived for the next bill: no fee line, the bill alone.
    line(QStringLiteral("b"), 10, 1, 0);
    form->LoadOrderDetails();
    form->edtGuests->setText(QStringLiteral("2"));
    // The waiver is chosen with the box alone: the label keeps showing the rate, but its result is
    // 0.00.
    form->chkWaiveFee->setChecked(true);
    EXPECT_EQ(form->labTableFee->text(), QStringLiteral("茶水费：2人 × ￥2.00 = ￥0.00"));
    form->findChild<QRadioButton *>(QStringLiteral("pay1"))->setChecked(true);
    form->edtReceived->setText(QStringLiteral("10"));
    answer({true});
    click("btnSettle");
    EXPECT_EQ(formatRow(QStringLiteral("%.2f"), QStringLiteral("SELECT price FROM qor_orders WHERE id = 2")), QStringLiteral("10.00"));
    // The one fee line is that of the first order; waiving adds no line with a zero amount.
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders_detail WHERE caipinid = 0")), QStringLiteral("1"));
    form->setTicketPrinter(nullptr);
}

// The server stops while a table's window is open: the window keeps the bill it read and says it
// could not read it again, settling refuses in words (never "nothing to settle"), the floor shows a
// banner while the server is gone and says when it is back, and the window reads the bill again by
// itself; then the table settles once.
// A printer that takes the job and never answers: the window answers the settlement at once (the
// receipt and the drawer wait in their printers' queues), and the notice then says the receipt did
// not print, naming the printer.
TEST_F(DeskOpenTest, ASilentPrinterNeverHoldsTheWindow)
{
    TNetworkPrinter printer(TPrinterState::NoStatus);
    TPrintConfig config;
    config.load();
    config.shop.autoprint = true;
    config.shop.openDrawer = true;
    config.customer.printerName = printer.address();
    TTicketPrinter tickets(FMain->database(), config, nullptr);
    form->setTicketPrinter(&tickets);
    line(QStringLiteral("a"), 10, 2, 0);
    open();
    form->findChild<QRadioButton *>(QStringLiteral("pay7"))->setChecked(true);
    form->edtReceived->setText(QStringLiteral("20"));
    answer({true});
    QElapsedTimer t;
    // Started before the click and not restarted, so each limit below is counted from the moment
    // of settling.
    t.start();
    click("btnSettle");
    EXPECT_LT(t.elapsed(), 1500); // the printer's wait for an answer is 3 s
    EXPECT_TRUE(laymsgLastText().endsWith(QStringLiteral("；正在打印小票……"))) << laymsgLastText().toStdString();
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("1")); // the bill is settled whatever the paper
    while (laymsgLastText().endsWith(QStringLiteral("正在打印小票……")) && t.elapsed() < 10000)
        QTest::qWait(20);
    // The final notice replaces the waiting one and gives the reason, so a silent printer is told
    // apart from one without paper.
    EXPECT_TRUE(laymsgLastText().contains(QStringLiteral("；小票未打印：打印机没有回应"))) << laymsgLastText().toStdString();
    // Looks for the address from its tenth character on.
    EXPECT_TRUE(laymsgLastText().contains(printer.address().mid(9))) << laymsgLastText().toStdString();
    // One after the other, two waits of 3 seconds would take 6 and break this limit.
    EXPECT_LT(t.elapsed(), 5000); // the receipt's and the drawer's waits run side by side
    form->setTicketPrinter(nullptr);
}

// 下单 with kitchen stations: each station's printer gets only the new lines of its categories
// (with their notes), a category without one the kitchen printer; the next confirmation is 加菜.
// A station whose printer has no paper is told at once and kept in 最近小票; its backup prints it.
TEST_F(DeskOpenTest, EachKitchenStationGetsTheNewLinesOfItsCategories)
{
    // Four printers with one part each: the wok station, the drinks station without paper, its
    // backup, and the kitchen printer for categories that have no station.
    TNetworkPrinter wok(TPrinterState::Well), drinks(TPrinterState::PaperOut), spare(TPrinterState::Well), kitchenPrinter(TPrinterState::Well);
    exec(QStringLiteral("INSERT INTO qor_caipin_class (id, title, sort) VALUES (1, '热菜', 1), (2, '酒水', 2), (3, '主食', 3)"));
    exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, cid) VALUES (11, '宫保鸡丁', 29.8, 1), (12, '啤酒', 8, 2), (13, '米饭', 2, 3)"));
    // Id 0 saves a new station, and the returned copy carries the id it was given, which the
    // category is tied to below. The second address is the backup and may be empty.
    const TStation wokStation = kitchen::SaveStation(FMain->database(), {0, QStringLiteral("热菜"), wok.address(), 80, QString(), 1});
    const TStation drinkStation = kitchen::SaveStation(FMain->database(), {0, QStringLiteral("酒水"), drinks.address(), 58, spare.address(), 2});
    kitchen::SetCategoryStation(FMain->database(), 1, wokStation.id);
    kitchen::SetCategoryStation(FMain->database(), 2, drinkStation.id);
    // A station without a printer address is refused by an exception. Category 3 is left without a
    // station, so its rice has to go to the kitchen printer.
    EXPECT_THROW(kitchen::SaveStation(FMain->database(), {0, QStringLiteral("凉菜"), QString(), 80, QString(), 3}), EStationError);

    TPrintConfig config;
    config.load();
    config.kitchen.printerName = kitchenPrinter.address();
    TTicketPrinter tickets(FMain->database(), config, nullptr);
    form->setTicketPrinter(&tickets);
    open();
    // Writes a confirmed line and returns its id. Insert and id have to use the same connection,
    // because the last row id belongs to a connection; line() writes over another one.
    auto confirmed = [&](int dish, const QString &title, double quantity) {
        FMain->database().ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat) VALUES (5, ?, ?, 10, ?, ?, 0)"),
                                  {qint64(dish), title, quantity, 10 * quantity});
        return static_cast<int>(FMain->database().GetLastInsertRowID()); // on the connection that wrote it
    };
    const int chicken = confirmed(11, QStringLiteral("宫保鸡丁"), 1);
    exec(QStringLiteral("INSERT INTO qor_line_note (lineid, title, price) VALUES (%1, '不要辣', 0)").arg(chicken));
    // Elements of a braced list are evaluated from left to right, so the ids rise in the order
    // chicken, beer, rice.
    const QList<int> first{chicken, confirmed(12, QStringLiteral("啤酒"), 2), confirmed(13, QStringLiteral("米饭"), 3)};
    // The printers receive GB18030 bytes, which are turned back into text before anything is
    // searched.
    auto decoded = [](const QByteArray &bytes) { return QString(QStringDecoder("GB18030")(bytes)); };
    auto text = [&](TNetworkPrinter &p) { return decoded(p.received()); };
    // Polls for at most 8 seconds while events keep running. It reports nothing when the time is
    // up; the checks after it then fail with the missing text.
    auto waitFor = [&](const std::function<bool()> &done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 8000)
            QTest::qWait(20);
    };
    // The last argument says whether this is an addition: false prints 厨房单, true prints 加菜.
    form->printNewLines(5, first, false);
    // The three printers finish in no fixed order, so all of them are awaited before any content
    // is checked.
    waitFor([&] { return text(wok).contains(QStringLiteral("宫保鸡丁")) && text(kitchenPrinter).contains(QStringLiteral("米饭")) && text(spare).contains(QStringLiteral("啤酒")); });
    EXPECT_TRUE(text(wok).contains(QStringLiteral("厨房单（热菜）")));
    EXPECT_TRUE(text(wok).contains(QStringLiteral("不要辣")));
    EXPECT_TRUE(text(wok).contains(QStringLiteral("服务员：小王")));
    EXPECT_FALSE(text(wok).contains(QStringLiteral("啤酒")));
    EXPECT_FALSE(text(wok).contains(QStringLiteral("米饭")));
    EXPECT_TRUE(text(kitchenPrinter).contains(QStringLiteral("米饭")));
    EXPECT_FALSE(text(kitchenPrinter).contains(QStringLiteral("宫保鸡丁")));
    // The drinks' printer has no paper: its backup printed the ticket, and the failure is kept.
    EXPECT_FALSE(text(drinks).contains(QStringLiteral("啤酒")));
    EXPECT_TRUE(text(spare).contains(QStringLiteral("啤酒")));
    // Four tickets for three destinations: the drinks' ticket is kept twice, once as failed on its
    // own printer and once as printed on the backup.
    waitFor([&] { return joinRows(QStringLiteral("SELECT count(*) FROM qor_ticket_log")) == QStringLiteral("4"); }); // each kept once answered
    EXPECT_EQ(joinRows(QStringLiteral("SELECT kind, state FROM qor_ticket_log ORDER BY kind")),
              QStringLiteral("厨房单:2,厨房单·热菜:2,厨房单·酒水:0,厨房单·酒水（备用）:2")); // printed, printed, failed, printed

    // 加菜: only the new line, on its station.
    const QByteArray wokBefore = wok.received();
    form->printNewLines(5, {confirmed(11, QStringLiteral("宫保鸡丁"), 2)}, true);
    // Waits for the dish and not only for more bytes, since a ticket may still be arriving when
    // its first part can be read.
    waitFor([&] { return wok.received().size() > wokBefore.size() && decoded(wok.received().mid(wokBefore.size())).contains(QStringLiteral("宫保鸡丁")); });
    const QString more = decoded(wok.received().mid(wokBefore.size()));
    EXPECT_TRUE(more.contains(QStringLiteral("加菜（热菜）")));
    EXPECT_FALSE(more.contains(QStringLiteral("不要辣"))); // the first line is not printed again

    // 退菜: the returned dish's station hears of it; 催菜 with nothing ticked: every waiting dish.
    form->LoadOrderDetails();
    // Each step compares with what the printer had received before it. The rice printer's mark is
    // used for the 催菜 further down.
    const QByteArray wokBeforeReturn = wok.received(), riceBefore = kitchenPrinter.received();
    form->tblRows->item(0, 0)->setCheckState(Qt::Checked); // the first 宫保鸡丁
    answer({true, true});
    click("btnSelectNone");
    waitFor([&] { return decoded(wok.received().mid(wokBeforeReturn.size())).contains(QStringLiteral("退菜（热菜）")); });
    EXPECT_TRUE(decoded(wok.received().mid(wokBeforeReturn.size())).contains(QStringLiteral("宫保鸡丁")));
    form->LoadOrderDetails();
    const QByteArray wokBeforeHurry = wok.received();
    // The list was loaded again just before, so nothing is ticked and the request goes to every
    // station with waiting dishes.
    click("btnHurry");
    waitFor([&] { return decoded(kitchenPrinter.received().mid(riceBefore.size())).contains(QStringLiteral("催菜")); });
    EXPECT_TRUE(decoded(kitchenPrinter.received().mid(riceBefore.size())).contains(QStringLiteral("米饭")));
    waitFor([&] { return decoded(wok.received().mid(wokBeforeHurry.size())).contains(QStringLiteral("催菜（热菜）")); });
    // The note belonged to the returned chicken. The second chicken has none, so the note would
    // appear only if the returned line were hurried too.
    EXPECT_FALSE(decoded(wok.received().mid(wokBeforeHurry.size())).contains(QStringLiteral("不要辣"))); // the returned one is not hurried

    // 换台: every station with the table's waiting lines hears where the party went.
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, sort) VALUES (6, '桌位06', '06', 0, 2)"));
    const QByteArray wokBeforeMove = wok.received();
    ASSERT_TRUE(form->moveTo(6));
    waitFor([&] { return decoded(wok.received().mid(wokBeforeMove.size())).contains(QStringLiteral("转台（热菜）")); });
    EXPECT_TRUE(decoded(wok.received().mid(wokBeforeMove.size())).contains(QStringLiteral("原桌位 05 → 现桌位 06")));
    form->openFor(5); // the drinks below go to table 5 again
    // The move freed table 5; it is occupied again for the next order.
    exec(QStringLiteral("UPDATE qor_desk SET stat = 1 WHERE id = 5"));

    // Without a backup the failure is told with the station and kept to be printed again.
    kitchen::SaveStation(FMain->database(), {drinkStation.id, QStringLiteral("酒水"), drinks.address(), 58, QString(), 2});
    // The drinks station no longer has a backup here, so the failure ends in a notice instead of a
    // second ticket.
    form->printNewLines(5, {confirmed(12, QStringLiteral("啤酒"), 1)}, true);
    waitFor([] { return laymsgLastText().startsWith(QStringLiteral("酒水加菜单")); });
    EXPECT_TRUE(laymsgLastText().startsWith(QStringLiteral("酒水加菜单未打印：打印机缺纸"))) << laymsgLastText().toStdString();
    EXPECT_TRUE(laymsgLastText().contains(QStringLiteral("已保存在最近小票"))) << laymsgLastText().toStdString();
    ticketlog::TTicket failed;
    for (const ticketlog::TTicket &t : ticketlog::Recent(FMain->database()))
        if (t.kind == QStringLiteral("厨房单·酒水") && t.state == ticketlog::TState::Failed && failed.id == 0)
            failed = t; // the newest
    ASSERT_GT(failed.id, 0);
    EXPECT_EQ(failed.printer, drinks.address());
    // Paper is back before the reprint, which has to go to the station's own printer.
    drinks.setState(TPrinterState::Well);
    QString reprinted;
    // The result comes later through the callback, so the test waits until the text is no longer
    // empty.
    tickets.reprintThen(failed, form.get(), [&](const QString &status) { reprinted = status; });
    waitFor([&] { return !reprinted.isEmpty(); });
    EXPECT_EQ(reprinted, kPrintDone);
    // Both earlier tickets failed on this printer, so the beer in its data can only come from the
    // reprint.
    EXPECT_TRUE(text(drinks).contains(QStringLiteral("啤酒"))); // again on the station's own printer
    form->setTicketPrinter(nullptr);
}

// Every ticket is kept with what became of it (最近小票); one that failed is printed again from
// there as it was, and kept anew as printed. A failure never changes the bill.
TEST_F(DeskOpenTest, AFailedTicketIsKeptAndPrintedAgainFromTheList)
{
    TNetworkPrinter printer(TPrinterState::PaperOut);
    TPrintConfig config;
    config.load();
    config.kitchen.printerName = printer.address();
    TTicketPrinter tickets(FMain->database(), config, nullptr);
    form->setTicketPrinter(&tickets);
    line(QStringLiteral("鱼"), 10, 2, 0);
    open();
    // A picture of the bill before printing, compared with the same query after the failure.
    const QString before = joinRows(QStringLiteral("SELECT stat, quantity FROM qor_orders_detail ORDER BY id"));
    // Prints the kitchen ticket by hand. The answer comes after the click, so the loop below waits
    // for a notice that begins with the ticket's name.
    click("btn_chuda");
    QElapsedTimer t;
    t.start();
    while (!laymsgLastText().startsWith(QStringLiteral("厨打小票")) && t.elapsed() < 5000)
        QTest::qWait(20);
    EXPECT_TRUE(laymsgLastText().startsWith(QStringLiteral("厨打小票未打印：打印机缺纸"))) << laymsgLastText().toStdString();
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat, quantity FROM qor_orders_detail ORDER BY id")), before);

    // Opened after the failure, so it has to read the kept ticket from the database.
    TForm_tickets list(FMain->database());
    list.setTicketPrinter(&tickets);
    list.show();
    ASSERT_EQ(list.tblTickets->rowCount(), 1);
    EXPECT_EQ(list.tblTickets->item(0, 1)->text(), QStringLiteral("厨打小票"));
    EXPECT_EQ(list.tblTickets->item(0, 2)->text(), QStringLiteral("桌位05"));
    EXPECT_TRUE(list.tblTickets->item(0, 4)->text().startsWith(QStringLiteral("失败：打印机缺纸"))) << list.tblTickets->item(0, 4)->text().toStdString();

    printer.setState(TPrinterState::Well); // paper in
    list.tblTickets->selectRow(0);
    QTest::mouseClick(list.btnReprint, Qt::LeftButton);
    t.restart();
    // The reprint is kept as a new row and the failed one stays, so the second row is the sign
    // that it is through.
    while (list.tblTickets->rowCount() < 2 && t.elapsed() < 5000)
        QTest::qWait(20);
    ASSERT_EQ(list.tblTickets->rowCount(), 2);
    // The newest ticket stands on top, so row 0 is now the reprint.
    EXPECT_EQ(list.tblTickets->item(0, 4)->text(), QStringLiteral("已打印"));
    EXPECT_TRUE(printer.received().contains(escpos::text(QStringLiteral("鱼"))));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("厨打小票已重新打印"));
    form->setTicketPrinter(nullptr);
}

// Not built on DeskOpenTest: the settings have to name the relay before any window is created, and
// that fixture creates its windows in SetUp.
class ServerOutageTest : public TMainWindowTest {};

TEST_F(ServerOutageTest, NoWindowEmptiesAndTheFloorSaysSo)
{
    // Only a server connection can be cut, so there is nothing to check with a database file.
    if (!onTestServer())
        GTEST_SKIP() << "a server connection";
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, nums, stat, price, sort) VALUES (5, '桌位05', '05', 2, 1, 85.6, 1)"));
    exec(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat) VALUES "
                        "(5, 1, '鱼', 42.8, 1, 42.8, 3), (5, 2, '虾', 42.8, 1, 42.8, 3)"));
    // With a folder as host, the PostgreSQL client looks there for a socket called .s.PGSQL.
    // followed by the port. The relay listens under that name and passes everything on to the real
    // server's socket.
    QTemporaryDir relayFolder;
    const QString server = qEnvironmentVariable("QORPOS_TEST_SERVER");
    TSilentRelay relay(relayFolder.filePath(QStringLiteral(".s.PGSQL.5432")), server + QStringLiteral("/.s.PGSQL.5432"));
    ASSERT_TRUE(relay.listening());
    // The till reaches the server through the relay.
    TIniFile(inipath).write(QStringLiteral("Database"), QStringLiteral("server"),
                            QStringLiteral("postgresql://qorpos@localhost:5432/%1?host=%2").arg(FServerDatabase, relayFolder.path()));
    // Created after the settings were written, so all windows connect through the relay.
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    ASSERT_TRUE(main->hasDatabase());
    main->show();
    TForm_desk_open *window = windows.form_desk_open();
    window->openFor(5);
    ASSERT_EQ(window->tblRows->rowCount(), 2);

    relay.setDown(true);
    QTest::qWait(200);
    window->LoadDataToForm();
    // A failed read must leave the old rows in place: an empty list would look like a table
    // without a bill.
    EXPECT_EQ(window->tblRows->rowCount(), 2); // kept
    EXPECT_TRUE(window->billUnread());
    auto *unread = window->findChild<QLabel *>(QStringLiteral("labBillUnread"));
    ASSERT_NE(unread, nullptr);
    EXPECT_TRUE(unread->isVisible());
    EXPECT_TRUE(unread->text().startsWith(QStringLiteral("无法读取本桌账单"))) << unread->text().toStdString();
    // No answer is scripted: settling has to stop with a notice while the bill is unread.
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btnSettle")), Qt::LeftButton);
    EXPECT_TRUE(laymsgLastText().startsWith(QStringLiteral("无法读取本桌账单，暂时不能结算："))) << laymsgLastText().toStdString();
    // No Latin letter may appear, so an English error text from the database client would fail
    // this check.
    EXPECT_FALSE(laymsgLastText().contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << laymsgLastText().toStdString();

    QElapsedTimer t;
    t.start();
    // Nothing is clicked here: the main window has to notice the outage by itself. The banner may
    // not exist until then, so the pointer is checked before it is used.
    while ((!main->serverBanner() || !main->serverBanner()->isVisible()) && t.elapsed() < 5000)
        QTest::qWait(50);
    ASSERT_NE(main->serverBanner(), nullptr);
    EXPECT_TRUE(main->serverBanner()->isVisible());
    EXPECT_TRUE(main->serverBanner()->text().startsWith(QStringLiteral("与数据库服务器的连接已中断"))) << main->serverBanner()->text().toStdString();

    relay.setDown(false);
    t.restart();
    // The reconnection has to be noticed without help as well; the test only waits for the
    // banner's text to change.
    while (main->serverBanner()->text() != QStringLiteral("已重新连接数据库服务器") && t.elapsed() < 8000)
        QTest::qWait(50);
    EXPECT_EQ(main->serverBanner()->text(), QStringLiteral("已重新连接数据库服务器"));
    EXPECT_FALSE(window->billUnread()); // read again by itself
    // The warning goes away with the successful read, and the list still has its two lines.
    EXPECT_FALSE(unread->isVisible());
    EXPECT_EQ(window->tblRows->rowCount(), 2);
    answer({true});
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btnSettle")), Qt::LeftButton);
    // Connects straight to the server and not through the relay, so the count shows what really
    // arrived there: one order, although settling was tried twice.
    TServerDatabase direct(TServerConnection{QStringLiteral("host=%1 port=5432 user=qorpos dbname=%2").arg(server, FServerDatabase)});
    EXPECT_EQ(direct.GetTable(QStringLiteral("SELECT count(*) FROM qor_orders WHERE deskid = 5")).FieldAsInteger(0), 1) << laymsgLastText().toStdString();
    window->hide();
    main->hide();
}

} // namespace
