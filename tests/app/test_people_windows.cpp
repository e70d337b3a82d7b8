// Staff and members through the real windows: the first account (the owner) and a waiter made in
// 账号管理, the waiter signed in at 交接/锁屏 and kept out of the back office and the till, then a
// member's bill settled from the balance by the owner.
#include "apptest.h"

#include "table/table_service_window.h"
#include "people/member_window.h"
#include "history/order_history_windows.h"
#include "report/report_window.h"
#include "people/staff_windows.h"
#include "people/member_service.h"
#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/paths.h"
#include "data/database.h"
#include "people/staff_service.h"
#include "app/main_window.h"
#include "app/window_registry.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

namespace {

class PeopleWindowsTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        people::signOut();
        QFile ini(inipath);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Setting]\nbox_autoprint=0\n[Payment]\ndefault=1\n");
        ini.close();
        exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, iszk) VALUES (1, '鱼', 25, 1)"));
        exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, nums, sort) VALUES (5, '桌位05', '05', 1, 2, 1)"));
        exec(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat) VALUES (5, 1, '鱼', 25, 2, 50, 3)"));
        exec(QStringLiteral("UPDATE qor_desk SET price = 50 WHERE id = 5"));
    }
    void TearDown() override
    {
        people::signOut();
        TMainWindowTest::TearDown();
    }
    QString col(const QString &sql)
    {
        TProgramConnection db;
        return db.GetTable(sql).FieldAsString(0);
    }
    static void click(QWidget *w, const char *name) { QTest::mouseClick(w->findChild<QPushButton *>(QString::fromUtf8(name)), Qt::LeftButton); }
    static void type(QWidget *w, const char *name, const QString &text)
    {
        auto *e = w->findChild<QLineEdit *>(QString::fromUtf8(name));
        e->clear();
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(e, text);
        else
            e->setText(text); // the test keyboard types ASCII only
    }
    static bool entryEnabled(Tform_main *main, const char *name) { return main->findChild<QAction *>(QString::fromUtf8(name))->isEnabled(); }
};

TEST_F(PeopleWindowsTest, AnOwnerAndAWaiterThenAMembersBillFromTheBalance)
{
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    ASSERT_FALSE(main->terminateRequested());
    main->show();
    QCoreApplication::processEvents();
    // No account yet: no sign-in, everything open as before.
    EXPECT_FALSE(windows.form_signin()->isVisible());
    for (const char *entry : {"N3", "N9", "N8", "N7", "N15", "N16", "N12"})
        EXPECT_TRUE(entryEnabled(main, entry)) << entry;
    EXPECT_FALSE(entryEnabled(main, "N14"));

    // The first account is the owner's, who is then signed in; the owner adds a waiter.
    main->findChild<QAction *>(QStringLiteral("N15"))->trigger();
    TForm_staff *staff = windows.form_staff();
    ASSERT_TRUE(staff->isVisible());
    EXPECT_FALSE(staff->cmbRole->isEnabled());
    type(staff, "edtStaffUser", QStringLiteral("boss"));
    type(staff, "edtStaffName", QStringLiteral("老板"));
    type(staff, "edtStaffPassword", QStringLiteral("boss123"));
    click(staff, "btnSaveStaff");
    ASSERT_TRUE(people::signedIn());
    EXPECT_EQ(people::signedIn()->role, TRole::Owner);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Tavrin点餐系统 - 老板（店长）"));
    type(staff, "edtStaffUser", QStringLiteral("wait"));
    type(staff, "edtStaffName", QStringLiteral("小王"));
    staff->cmbRole->setCurrentIndex(staff->cmbRole->findData(static_cast<int>(TRole::Waiter)));
    type(staff, "edtStaffPassword", QStringLiteral("wait123"));
    click(staff, "btnSaveStaff");
    ASSERT_EQ(staff->tblStaff->rowCount(), 2);
    EXPECT_EQ(staff->tblStaff->item(1, 2)->text(), QStringLiteral("服务员"));
    EXPECT_TRUE(entryEnabled(main, "N14"));

    // 交接/锁屏: the open windows go, the sign-in comes; a wrong password is told and cleared.
    main->findChild<QAction *>(QStringLiteral("N14"))->trigger();
    TForm_signin *signin = windows.form_signin();
    ASSERT_TRUE(signin->isVisible());
    EXPECT_FALSE(staff->isVisible());
    EXPECT_FALSE(entryEnabled(main, "N3"));
    type(signin, "edtUser", QStringLiteral("wait"));
    type(signin, "edtPassword", QStringLiteral("nope"));
    click(signin, "btnSignIn");
    EXPECT_EQ(signin->labError->text(), QStringLiteral("账号或密码错误"));
    EXPECT_TRUE(signin->edtPassword->text().isEmpty());
    EXPECT_TRUE(signin->isVisible());
    type(signin, "edtPassword", QStringLiteral("wait123"));
    click(signin, "btnSignIn");
    EXPECT_FALSE(signin->isVisible());
    EXPECT_EQ(people::signedIn()->username, QStringLiteral("wait"));

    // The waiter: no back office, no settlement, no returns.
    for (const char *entry : {"N3", "N9", "N8", "N7", "N15", "N16", "N12", "N13"})
        EXPECT_FALSE(entryEnabled(main, entry)) << entry;
    // A window that is shown anyway reads nothing the waiter may not read.
    windows.form_orders()->show();
    EXPECT_TRUE(windows.form_orders()->rows().isEmpty());
    EXPECT_EQ(windows.form_orders()->lblPageInfo->text(), QStringLiteral("当前账号（服务员）无权查看订单"));
    windows.form_orders()->hide();
    TForm_desk_open *desk = windows.form_desk_open();
    desk->openFor(5);
    EXPECT_FALSE(desk->btnSettle->isEnabled());
    EXPECT_FALSE(desk->findChild<QPushButton *>(QStringLiteral("btnSelectNone"))->isEnabled());
    EXPECT_FALSE(desk->findChild<QPushButton *>(QStringLiteral("btnAdd"))->isEnabled());
    EXPECT_TRUE(desk->findChild<QPushButton *>(QStringLiteral("btnOrder"))->isEnabled());
    desk->hide();

    // The owner again: a member with 90% and 100.00 on the card.
    main->findChild<QAction *>(QStringLiteral("N14"))->trigger();
    type(signin, "edtUser", QStringLiteral("boss"));
    type(signin, "edtPassword", QStringLiteral("boss123"));
    click(signin, "btnSignIn");
    ASSERT_EQ(people::signedIn()->role, TRole::Owner);
    main->findChild<QAction *>(QStringLiteral("N16"))->trigger();
    TForm_member *members = windows.form_member();
    ASSERT_TRUE(members->isVisible());
    type(members, "edtMobile", QStringLiteral("13800001234"));
    type(members, "edtMemberName", QStringLiteral("张三"));
    type(members, "edtPercent", QStringLiteral("90"));
    click(members, "btnSaveMember");
    ASSERT_EQ(members->tblMembers->rowCount(), 1);
    type(members, "edtTopUp", QStringLiteral("100"));
    answer({true});
    click(members, "btnTopUp");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("充值成功，余额￥100.00"));
    EXPECT_EQ(members->tblLog->rowCount(), 1);

    // Settled from the balance: 50.00 at 90% is 45.00.
    desk->openFor(5);
    EXPECT_TRUE(desk->btnSettle->isEnabled());
    type(desk, "edtMember", QStringLiteral("13800001234"));
    click(desk, "btnFindMember");
    EXPECT_EQ(desk->labMember->text(), QStringLiteral("张三 90% 余额￥100.00"));
    EXPECT_EQ(desk->edtPercent->text(), QStringLiteral("90"));
    EXPECT_EQ(desk->labDue->text(), QStringLiteral("应收：￥45.00"));
    desk->findChild<QRadioButton *>(QStringLiteral("pay25"))->setChecked(true);
    answer({true});
    click(desk, "btnSettle");
    EXPECT_TRUE(laymsgLastText().startsWith(QStringLiteral("订单结算成功！订单号："))) << laymsgLastText().toStdString();
    EXPECT_EQ(joinRows(QStringLiteral("SELECT price, paytype, cashier FROM qor_orders"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral("45|25|老板"));
    EXPECT_EQ(formatRow(QStringLiteral("%.2f"), QStringLiteral("SELECT balance FROM qor_member")), QStringLiteral("55.00"));
    EXPECT_TRUE(desk->labMember->text().isEmpty()); // the next bill starts without a member

    // The history by the person who settled: the owner's one order, none of the waiter's.
    main->findChild<QAction *>(QStringLiteral("N3"))->trigger();
    TForm_Orders *orders = windows.form_orders();
    ASSERT_TRUE(orders->isVisible());
    ASSERT_TRUE(orders->cmbCashier->isVisible());
    EXPECT_EQ(orders->rows().size(), 1);
    for (const auto &[name, rows] : {std::pair{QStringLiteral("小王"), 0}, std::pair{QStringLiteral("老板"), 1}, std::pair{QStringLiteral("全部收银员"), 1}}) {
        orders->cmbCashier->setCurrentIndex(orders->cmbCashier->findText(name));
        orders->cashierChosen();
        EXPECT_EQ(orders->rows().size(), rows) << name.toStdString();
        EXPECT_TRUE(orders->lblPageInfo->text().startsWith(QStringLiteral("共%1条记录").arg(rows))) << orders->lblPageInfo->text().toStdString();
    }
}

// One evening at the till with a cashier signed in: the shift opens with a float, a member tops up
// in cash and pays a bill from the balance, the bill is reversed (the money goes back to the
// member) and settled again in cash; the report, the handover and the member's balance agree.
TEST_F(PeopleWindowsTest, AMembersBillReversedAndPaidAgainInCashAddsUpEverywhere)
{
    // No default payment method: every bill is given one.
    QFile ini(inipath);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Setting]\nbox_autoprint=0\n");
    ini.close();
    static int tick = 0;
    tick = 0;
    setClock([] { return QDateTime(QDate(2026, 12, 18), QTime(18, 0)).addSecs(tick++); });
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    ASSERT_FALSE(main->terminateRequested());
    TDatabase &db = main->database();
    const TStaff owner = people::SaveStaff(db, TStaff{0, QStringLiteral("boss"), QStringLiteral("老板"), TRole::Owner, true}, QStringLiteral("boss123"), nowLocal());
    people::signIn(owner);
    const TStaff cashier = people::SaveStaff(db, TStaff{0, QStringLiteral("cash"), QStringLiteral("小李"), TRole::Cashier, true}, QStringLiteral("cash123"), nowLocal());
    const TMember member = memberservice::SaveMember(db, TMember{0, QStringLiteral("13800001234"), QStringLiteral("张三"), 900, {}, true}, nowLocal());
    people::signIn(cashier);
    windows.applyPermissions();
    main->show();
    QCoreApplication::processEvents();

    // 开班 with a float of 100.00.
    main->findChild<QAction *>(QStringLiteral("N13"))->trigger();
    TForm_report *report = windows.form_report();
    ASSERT_TRUE(report->isVisible());
    EXPECT_EQ(report->edtCashier->text(), QStringLiteral("小李"));
    type(report, "edtFloat", QStringLiteral("100"));
    report->btnStartShiftClick();
    EXPECT_EQ(laymsgLastText(), QStringLiteral("开班成功"));
    report->hide();

    // A top-up of 500.00 in cash.
    main->findChild<QAction *>(QStringLiteral("N16"))->trigger();
    TForm_member *members = windows.form_member();
    members->tblMembers->setCurrentCell(0, 0);
    type(members, "edtTopUp", QStringLiteral("500"));
    members->cmbTopUpPay->setCurrentIndex(members->cmbTopUpPay->findData(7));
    answer({true});
    click(members, "btnTopUp");
    EXPECT_EQ(laymsgLastText(), QStringLiteral("充值成功，余额￥500.00"));
    members->hide();

    // The bill (fish 25 × 2 = 50.00) from the balance at the member's 90%: 45.00.
    TForm_desk_open *desk = windows.form_desk_open();
    desk->openFor(5);
    for (QRadioButton *r : desk->boxPayment->findChildren<QRadioButton *>())
        EXPECT_FALSE(r->isChecked()) << r->text().toStdString();
    type(desk, "edtMember", QStringLiteral("13800001234"));
    click(desk, "btnFindMember");
    EXPECT_EQ(desk->findChild<QLabel *>(QStringLiteral("labPercentHint"))->text(), QStringLiteral("会员90%·不叠加"));
    EXPECT_EQ(desk->labDue->text(), QStringLiteral("应收：￥45.00"));
    QTest::mouseClick(desk->findChild<QRadioButton *>(QStringLiteral("pay25")), Qt::LeftButton, {}, QPoint(6, 8));
    answer({true});
    click(desk, "btnSettle");
    ASSERT_TRUE(laymsgLastText().startsWith(QStringLiteral("订单结算成功！订单号：") + orderNumber(1))) << laymsgLastText().toStdString();
    // The notice takes no click and sits clear of what the next bill is settled with.
    QLabel *notice = noticePanel();
    ASSERT_TRUE(notice && notice->isVisible());
    EXPECT_TRUE(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
    for (QWidget *w : std::initializer_list<QWidget *>{desk->boxPayment, desk->btnSettle, desk->edtReceived, desk->edtMember})
        EXPECT_FALSE(notice->geometry().intersects(w->geometry())) << w->objectName().toStdString();
    EXPECT_EQ(formatRow(QStringLiteral("%.2f"), QStringLiteral("SELECT balance FROM qor_member")), QStringLiteral("455.00"));
    for (QRadioButton *r : desk->boxPayment->findChildren<QRadioButton *>())
        EXPECT_FALSE(r->isChecked()) << "the next bill starts without the last one's method";
    desk->hide();

    // 反结账 in the history: a cashier is not offered 删除; the member's 45.00 goes back.
    main->findChild<QAction *>(QStringLiteral("N3"))->trigger();
    TForm_Orders *orders = windows.form_orders();
    ASSERT_EQ(orders->rows().size(), 1);
    EXPECT_TRUE(orders->tblRows->isColumnHidden(7));
    TForm_orders_detail *detail = windows.form_orders_detail();
    detail->Ordid = QStringLiteral("1");
    detail->getdata();
    ASSERT_TRUE(detail->btnReverse->isEnabled());
    answerText({QStringLiteral("收错桌")});
    detail->btnReverseClick();
    EXPECT_EQ(laymsgLastText(), QStringLiteral("反结账成功，菜品已回到桌位；会员张三的￥45.00已退回余额（余额￥500.00）"));
    detail->hide();
    orders->hide();

    // Settled again: without a method it is refused, then in cash, 50.00 received.
    desk->openFor(5);
    ASSERT_EQ(desk->tblRows->rowCount(), 1);
    answer({true});
    click(desk, "btnSettle");
    EXPECT_EQ(asked().last(), QStringLiteral("请选择支付方式"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders")), QStringLiteral("1"));
    QTest::mouseClick(desk->findChild<QRadioButton *>(QStringLiteral("pay7")), Qt::LeftButton, {}, QPoint(6, 8));
    type(desk, "edtReceived", QStringLiteral("50"));
    answer({true});
    click(desk, "btnSettle");
    ASSERT_TRUE(laymsgLastText().startsWith(QStringLiteral("订单结算成功！订单号：") + orderNumber(2))) << laymsgLastText().toStdString();
    desk->hide();

    // The report: one order of 50.00 in cash (the reversed one left out), the top-up on its own.
    main->findChild<QAction *>(QStringLiteral("N12"))->trigger();
    report->btnQueryClick();
    EXPECT_EQ(report->findChild<QLabel *>(QStringLiteral("labNet"))->text(), QStringLiteral("￥50.00"));
    QStringList payRows;
    for (int r = 0; r < report->tblPay->rowCount(); ++r)
        if (report->tblPay->item(r, 1)->text() != QStringLiteral("0"))
            payRows << report->tblPay->item(r, 0)->text() + QLatin1Char(' ') + report->tblPay->item(r, 1)->text() + QLatin1Char(' ') + report->tblPay->item(r, 2)->text();
    EXPECT_EQ(payRows, (QStringList{"现金 1 50.00", "合计 1 50.00", "充值·现金 1 500.00", "充值合计  500.00"}));

    // 交班: 100.00 float + 50.00 cash + 500.00 cash top-up = 650.00 in the drawer.
    report->showShiftPage();
    EXPECT_TRUE(report->labShift->text().contains(QStringLiteral("现金充值￥500.00"))) << report->labShift->text().toStdString();
    type(report, "edtCounted", QStringLiteral("650"));
    answer({true});
    report->btnEndShiftClick();
    EXPECT_TRUE(laymsgLastText().startsWith(QStringLiteral("交班成功，差额￥0.00"))) << laymsgLastText().toStdString();
    EXPECT_EQ(formatRow(QStringLiteral("%.2f|%.2f|%.2f"), QStringLiteral("SELECT yingyou, shidian, chae FROM qor_shift")), QStringLiteral("650.00|650.00|0.00"));

    // The member's balance and ledger: 500 in, 45 out, 45 back.
    EXPECT_EQ(memberservice::LoadMember(db, member.id)->balance.toString(), QStringLiteral("500.00"));
    QStringList ledger;
    for (const TMemberLog &l : memberservice::History(db, member.id))
        ledger << l.amount.toString() + QLatin1Char('|') + l.balance.toString();
    EXPECT_EQ(ledger, (QStringList{"45.00|500.00", "-45.00|455.00", "500.00|500.00"}));
    setClock({});
}

// The owner's rows carry another program's passwords: the sign-in offers a new owner, who is then
// signed in with every right; while an owner can sign in the offer is not there.
TEST_F(PeopleWindowsTest, TheSignInOffersANewOwnerWhenNoOwnerCanSignIn)
{
    exec(QStringLiteral("INSERT INTO qor_admin (username, rndstr, encmd5, truename, tid, isjob) VALUES ('old', 'ab', '0cc175b9c0f1b6a831c399e269772661', '旧店长', 1, 1)"));
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    ASSERT_FALSE(main->terminateRequested());
    main->show();
    windows.applyPermissions();
    TForm_signin *signin = windows.form_signin();
    ASSERT_TRUE(signin->isVisible());
    ASSERT_FALSE(signin->btnRecover->isHidden());
    type(signin, "edtUser", QStringLiteral("laowang"));
    type(signin, "edtPassword", QStringLiteral("123456"));
    click(signin, "btnRecover");
    EXPECT_EQ(signin->labError->text(), QStringLiteral("密码不能是连续的数字或字母"));
    type(signin, "edtPassword", QStringLiteral("red-lantern-8"));
    click(signin, "btnRecover");
    EXPECT_FALSE(signin->isVisible());
    ASSERT_TRUE(people::signedIn());
    EXPECT_EQ(people::signedIn()->role, TRole::Owner);
    EXPECT_TRUE(entryEnabled(main, "N15"));
    main->findChild<QAction *>(QStringLiteral("N14"))->trigger(); // 交接/锁屏
    ASSERT_TRUE(signin->isVisible());
    EXPECT_TRUE(signin->btnRecover->isHidden());
}

} // namespace
