// A table's evening through the real windows of the program: part of the bill paid on its own, the
// rest with the table fee and a discount, then reopened from the order history.
#include "apptest.h"

#include "table/table_service_window.h"
#include "history/order_history_windows.h"
#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/paths.h"
#include "data/database.h"
#include "printing/tickets.h"
#include "app/main_window.h"
#include "app/window_registry.h"
#include "table/dish_card.h"
#include "table/ordering_window.h"
#include "fakeprinter.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QElapsedTimer>
#include <QStringDecoder>

namespace {

// Drives two scenarios, a bill settled in parts and kitchen tickets sent to stations, by clicking
// real windows and then comparing labels, database rows, notices and printed bytes. Both start
// from the same seeded tables, 5 in use with two lines and 6 free, under a fixed clock. Settings
// and rows have to be in place before createAll builds the windows. Answers to prompts are queued
// before the click that asks for them, because the prompt is met inside that click. The windows
// stay alive through a test, so later checks also show whether an earlier action refreshed them.
class ServiceFlowTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        // With the clock fixed, the times stored with orders and shown in the history can be
        // compared as exact text.
        setClock([] { return QDateTime(QDate(2024, 5, 1), QTime(19, 30)); });
        QFile ini(inipath);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The fee is 2 per guest, so the two guests of table 5 owe 4.00 on top of their dishes.
        ini.write("[SettingEdit]\nlab_cwf=2\nlab_cwfname=茶位费\n[Setting]\nbox_autoprint=0\n[Payment]\ndefault=1\n");
        ini.close();
        // The fish has iszk 1 and the wine 0, which lets one percentage prove that only the fish
        // is discounted.
        exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, iszk) VALUES (1, '鱼', 19.99, 1), (2, '酒', 10, 0)"));
        exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, nums, sort) VALUES (5, '桌位05', '05', 1, 2, 1), (6, '桌位06', '06', 0, 0, 2)"));
        exec(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat) VALUES "
                            "(5, 1, '鱼', 19.99, 3, 59.97, 0), (5, 2, '酒', 10, 2, 20, 3)"));
        // The table's price must match its lines: 59.97 + 20 = 79.97. It is set by hand because
        // the lines are inserted straight into the database.
        exec(QStringLiteral("UPDATE qor_desk SET price = 79.97 WHERE id = 5"));
    }
    void TearDown() override
    {
        // The clock is not part of the fixture, so a fixed time left in place would carry over
        // into later tests of the same process.
        setClock({});
        TMainWindowTest::TearDown();
    }
    // Reads the first field of the result over a connection of its own, so a check sees what is
    // stored and not what a window still shows.
    QString col(const QString &sql)
    {
        TProgramConnection db;
        return db.GetTable(sql).FieldAsString(0);
    }
    static void click(QWidget *w, const char *name) { QTest::mouseClick(w->findChild<QPushButton *>(QString::fromUtf8(name)), Qt::LeftButton); }
    // The price on table 5's card on the floor, used to check that the main window follows what is
    // done in the other windows.
    QString cardPrice(Tform_main *main) { return cardText(main->FindDeskGroupBox(5), TDeskCard::Price); }
};

TEST_F(ServiceFlowTest, SplitDiscountSettleAndReopen)
{
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    ASSERT_FALSE(main->terminateRequested());
    main->show();
    TForm_desk_open *desk = windows.form_desk_open();
    desk->openFor(5);
    ASSERT_EQ(desk->tblRows->rowCount(), 2);

    // One glass of wine split off and paid on its own: no fee, the table stays with the rest.
    desk->tblRows->item(1, 0)->setCheckState(Qt::Checked);
    // The text answers how many to split off: the line of 2 glasses becomes 1 and 1, so two rows
    // become three. Only the new row is left ticked for payment, hence 10.00 due and not 20.00.
    answerText({QStringLiteral("1")});
    click(desk, "btnSplitLine");
    ASSERT_EQ(desk->tblRows->rowCount(), 3);
    EXPECT_TRUE(desk->chkSplitBill->isChecked());
    EXPECT_EQ(desk->tblRows->item(2, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(desk->labDue->text(), QStringLiteral("拆单应收：￥10.00"));
    EXPECT_EQ(desk->labTableFee->text(), QStringLiteral("茶位费：拆单部分不收，余下结算时收取"));
    EXPECT_EQ(desk->edtReceived->text(), QStringLiteral("10.00"));
    answer({true});
    click(desk, "btnSettle");
    // What stays on the table is 79.97 − 10.00 = 69.97, still without the fee.
    EXPECT_EQ(laymsgLastText(), QStringLiteral("订单结算成功！订单号：") + orderNumber(1) + QStringLiteral("（拆单，余下￥69.97留在本桌）"));
    // The split order records no guests. The two guests are counted with the order that settles
    // the rest, so they are not counted twice.
    EXPECT_EQ(formatRow(QStringLiteral("%.2f|%.2f|%d"), QStringLiteral("SELECT allprice, price, nums FROM qor_orders WHERE id = 1")), QStringLiteral("10.00|10.00|0"));
    EXPECT_EQ(desk->tblRows->rowCount(), 2);
    EXPECT_FALSE(desk->chkSplitBill->isChecked());
    EXPECT_EQ(cardPrice(main), QStringLiteral("￥69.97"));

    // The rest: 88 on the fish (the wine and the fee keep their price), to the yuan, in cash.
    desk->edtPercent->setText(QStringLiteral("88"));
    desk->cmbMoling->setCurrentIndex(2);
    // The discount is 12% of the fish alone: 59.97 × 0.12 = 7.1964, rounded to 7.20. That leaves
    // 73.97 − 7.20 = 66.77, and dropping the 0.77 gives 66.00.
    EXPECT_EQ(desk->labDue->text(), QStringLiteral("应收：￥66.00")); // 59.97 + 10 + 4.00 − 7.20 − 0.77
    EXPECT_EQ(desk->labDiscount->text(), QStringLiteral("原价￥73.97，折扣(88%) -￥7.20，抹零 -￥0.77"));
    desk->findChild<QRadioButton *>(QStringLiteral("pay7"))->setChecked(true);
    desk->edtReceived->setText(QStringLiteral("100"));
    EXPECT_EQ(desk->edtChange->text(), QStringLiteral("34.00"));
    // A percentage above 100 has to be refused at settlement. The order number 2 expected further
    // down also shows that the refused attempt used up no number.
    desk->edtPercent->setText(QStringLiteral("101"));
    click(desk, "btnSettle");
    EXPECT_EQ(asked().last(), QStringLiteral("折扣必须是0到100之间的整数（88即八八折，100为不打折）"));
    desk->edtPercent->setText(QStringLiteral("88"));
    desk->edtReceived->setText(QStringLiteral("100"));
    answer({true});
    click(desk, "btnSettle");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("订单结算成功！订单号：") + orderNumber(2));
    EXPECT_EQ(formatRow(QStringLiteral("%.2f|%.2f|%d|%.2f|%.2f|%.2f|%.2f|%d"), QStringLiteral("SELECT allprice, price, zkrate, zkprice, moling, shishou, zhaoling, nums FROM qor_orders WHERE id = 2")),
              QStringLiteral("73.97|66.00|88|7.20|0.77|100.00|34.00|2"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat, price FROM qor_desk WHERE id = 5"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("0|0"));
    EXPECT_EQ(desk->edtPercent->text(), QStringLiteral("100")); // the next bill starts undiscounted
    // The receipt is built from the stored order, not from the window, which has already been
    // reset for the next bill. Its amounts therefore prove that fee, discount, rounding and change
    // were all saved.
    const TPaidOrder paid = LoadPaidOrder(main->database(), 2);
    const QString receipt = BuildCustomerTicket({}, QStringLiteral("05"), LoadOrderTicketLines(main->database(), 2), nowLocal(), &paid);
    for (const char *text : {"合计：￥73.97", "折扣(88%)：-￥7.20", "抹零：-￥0.77", "应付：￥66.00", "茶位费", "找零：￥34.00"})
        EXPECT_TRUE(receipt.contains(QString::fromUtf8(text))) << text;

    // 反结账 from the history: the order stays, marked; its dishes are back on the free table.
    TForm_Orders *orders = windows.form_orders();
    orders->show();
    orders->btnRefreshClick();
    orders->onDetail(2);
    TForm_orders_detail *detail = windows.form_orders_detail();
    ASSERT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->findChild<QLabel *>(QStringLiteral("edtPrice"))->text(), QStringLiteral("￥66.00"));
    EXPECT_EQ(detail->labDiscount->text(), QStringLiteral("原价￥73.97，折扣(88%) -￥7.20，抹零 -￥0.77"));
    ASSERT_TRUE(detail->btnReverse->isEnabled());
    // An empty optional stands for a cancelled prompt: the order must stay as it is, so the next
    // click can still reverse it.
    answerText({std::nullopt});
    click(detail, "btnReverse");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("您取消了操作"));
    answerText({QStringLiteral("结错了桌")});
    click(detail, "btnReverse");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("反结账成功，菜品已回到桌位"));
    EXPECT_TRUE(detail->labReversed->text().startsWith(QStringLiteral("【已反结账】2024-05-01 19:30:00，原因：结错了桌")));
    EXPECT_FALSE(detail->btnReverse->isEnabled());
    EXPECT_EQ(joinRows(QStringLiteral("SELECT reversed, reversereason FROM qor_orders WHERE id = 2"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("1|结错了桌"));
    // The reopened table carries only its dishes, 59.97 + 10 = 69.97. Fee, discount and rounding
    // belonged to the settlement and do not come back, while the two guests do.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat, price, nums FROM qor_desk WHERE id = 5"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("1|69.97|2"));
    EXPECT_EQ(cardPrice(main), QStringLiteral("￥69.97"));
    EXPECT_EQ(desk->tblRows->rowCount(), 2); // the open table window shows them again
    QAbstractItemModel *rows = orders->tblRows->model();
    // Both orders have the same time under the fixed clock, so the mark is what tells the reversed
    // order 2 in the first row from order 1 in the second.
    EXPECT_EQ(rows->data(rows->index(0, 1)).toString(), QStringLiteral("【已反结账】2024-05-01 19:30:00结算订单"));
    EXPECT_EQ(rows->data(rows->index(1, 1)).toString(), QStringLiteral("2024-05-01 19:30:00结算订单"));

    // Not twice, and not onto a table that is busy.
    detail->Ordid = QStringLiteral("1");
    detail->getdata();
    ASSERT_TRUE(detail->btnReverse->isEnabled());
    answerText({QStringLiteral("x")});
    click(detail, "btnReverse");
    EXPECT_EQ(asked().last(), QStringLiteral("反结账失败：桌位05正在使用，请先结算或清台后再反结账"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders WHERE reversed = 1")), QStringLiteral("1"));
}

// The evening's kitchen with two stations, through the real windows: 确定点单 in the ordering window
// sends the wok station its dish and the drinks station its drink, each with only what was added; a
// station whose printer refuses the connection is told at once, and its ticket waits in 最近小票.
TEST_F(ServiceFlowTest, TwoStationsGetTheirDishesFromTheOrderingWindow)
{
    TNetworkPrinter wok(TPrinterState::Well), kitchenPrinter(TPrinterState::Well);
    QFile ini(inipath);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Opening for writing replaces the fixture's settings, so there is no table fee here. The
    // general kitchen printer is configured as well, so that a ticket sent there by mistake would
    // be noticed.
    ini.write(QStringLiteral("[Setting]\nbox_autoprint=0\nbox_kitchenauto=1\n[Payment]\ndefault=1\n[SettingPrint]\ncd_printname=%1\n")
                  .arg(kitchenPrinter.address())
                  .toUtf8());
    ini.close();
    exec(QStringLiteral("INSERT INTO qor_caipin_class (id, title, sort) VALUES (1, '热菜', 1), (2, '酒水', 2)"));
    // Matching ids link everything: dish 1 to category 1 to station 1, and dish 2 to category 2 to
    // station 2.
    exec(QStringLiteral("UPDATE qor_caipin SET cid = id")); // 鱼 热菜, 酒 酒水
    exec(QStringLiteral("INSERT INTO qor_station (id, title, printer, paper, sort) VALUES (1, '热菜', '%1', 80, 1), (2, '酒水', 'escpos://127.0.0.1:1', 58, 2)")
             .arg(wok.address())); // nothing listens on port 1: the connection is refused
    exec(QStringLiteral("UPDATE qor_caipin_class SET stationid = id"));

    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    ASSERT_FALSE(main->terminateRequested());
    main->show();
    TForm_diancan *ordering = windows.form_diancan();
    // Table 6 starts without lines, so the tickets can hold only what is tapped here and the first
    // confirmation is number 1.
    ordering->SetDeskID(6);
    ordering->show();
    // A failed assertion inside the lambda leaves only the lambda, not the test; the missing dish
    // then shows up again in the checks on the tickets.
    auto plus = [&](int dish) {
        QWidget *card = ordering->findChild<QWidget *>(QStringLiteral("Dish%1").arg(dish));
        ASSERT_NE(card, nullptr);
        QTest::mouseClick(card, Qt::LeftButton, {}, TDishCard::zoneRect(TDishCard::Increase).center());
    };
    plus(1);
    plus(2);
    answer({true});
    ordering->FConfirmButton->click();
    auto decoded = [](const QByteArray &bytes) { return QString(QStringDecoder("GB18030")(bytes)); };
    QElapsedTimer t;
    t.start();
    // The ticket and the failure notice can arrive in either order, so both are awaited while
    // qWait keeps events running. After 8 seconds the loop gives up and the checks below report
    // what is missing.
    while ((!decoded(wok.received()).contains(QStringLiteral("鱼")) || !laymsgLastText().startsWith(QStringLiteral("酒水"))) && t.elapsed() < 8000)
        QTest::qWait(20);
    EXPECT_TRUE(decoded(wok.received()).contains(QStringLiteral("厨房单（热菜）")));
    EXPECT_TRUE(decoded(wok.received()).contains(QStringLiteral("第1单")));
    // The single character covers both the drink's name and the name of its station.
    EXPECT_FALSE(decoded(wok.received()).contains(QStringLiteral("酒")));
    EXPECT_TRUE(kitchenPrinter.received().isEmpty()); // every category has its station
    EXPECT_TRUE(laymsgLastText().startsWith(QStringLiteral("酒水厨房单未打印"))) << laymsgLastText().toStdString();
    EXPECT_TRUE(laymsgLastText().contains(QStringLiteral("escpos://127.0.0.1:1"))) << laymsgLastText().toStdString();
    t.restart();
    // The log is polled separately, since its rows may be written after the bytes and the notice
    // have been seen.
    while (joinRows(QStringLiteral("SELECT count(*) FROM qor_ticket_log")) != QStringLiteral("2") && t.elapsed() < 5000)
        QTest::qWait(20);
    // Sorting by kind keeps the expected text independent of which station finished first.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT kind, state FROM qor_ticket_log ORDER BY kind")), QStringLiteral("厨房单·热菜:2,厨房单·酒水:0"));

    // 加菜: one more fish, on the wok station only, as the table's second confirmation.
    const qsizetype before = wok.received().size();
    plus(1);
    answer({true});
    ordering->FConfirmButton->click();
    t.restart();
    while (!decoded(wok.received().mid(before)).contains(QStringLiteral("鱼")) && t.elapsed() < 8000)
        QTest::qWait(20);
    const QString more = decoded(wok.received().mid(before));
    EXPECT_TRUE(more.contains(QStringLiteral("加菜（热菜）")));
    EXPECT_TRUE(more.contains(QStringLiteral("第2单")));
    ordering->hide();
}

} // namespace
