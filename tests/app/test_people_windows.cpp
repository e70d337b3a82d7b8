// Staff and members through the real windows: the first account (the owner) and a waiter made in
// 账号管理, the waiter signed in at 交接/锁屏 and kept out of the back office and the till, then a
// member's bill settled from the balance by the owner.
#include "apptest.h"

#include "Unit_desk_open.h"
#include "Unit_member.h"
#include "Unit_orders.h"
#include "Unit_staff.h"
#include "memberservice.h"
#include "myfun.h"
#include "notice.h"
#include "paths.h"
#include "sqlite.h"
#include "staffservice.h"
#include "unit_main.h"
#include "windowregistry.h"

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
    EXPECT_EQ(desk->lab_zhekou->text(), QStringLiteral("90"));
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

} // namespace
