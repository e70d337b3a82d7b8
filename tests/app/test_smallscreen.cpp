// Runs on a small screen (the binary's screen is set by CTest: 1366 × 768 or 1024 × 768).
#include "apptest.h"

#include "table/dish_card.h"
#include "table/ordering_window.h"
#include "table/table_service_window.h"
#include "common/number_pad.h"
#include "common/touch_controls.h"
#include "common/screen_fit.h"
#include "common/widget_helpers.h"
#include "app/main_window.h"
#include "app/window_registry.h"
#include "people/staff_windows.h"
#include "people/member_window.h"
#include "report/report_window.h"
#include "history/order_history_windows.h"
#include "printing/recent_tickets_window.h"
#include "common/paths.h"
#include "common/time_and_numbers.h"
#include "data/database.h"
#include "table/table_code_dialog.h"
#include "table/web_orders_dialog.h"
#include "web/scan_codes.h"
#include "web/scan_window.h"
#include "web/web_orders.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTabBar>
#include <QTableWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QRadioButton>
#include <QToolButton>

namespace {

class SmallScreenTest : public TMainWindowTest {
protected:
    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The window lies wholly on the screen, and each of its controls is either inside the window
    // or inside a scroll area that can bring it into view.
    void expectFitsAndReachable(QWidget *window)
    {
        SCOPED_TRACE(window->objectName().toStdString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(available().contains(window->frameGeometry()))
            << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->frameGeometry().width() << "x"
            << window->frameGeometry().height();
        for (QWidget *c : window->findChildren<QWidget *>()) {
            if (!(qobject_cast<QAbstractButton *>(c) || qobject_cast<QLineEdit *>(c) || qobject_cast<QComboBox *>(c)) || !c->isVisibleTo(window))
                continue;
            QWidget *inside = window;
            for (QWidget *p = c->parentWidget(); p && p != window; p = p->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(p)) {
                    // Scrolling reaches the whole of the area's page.
                    QWidget *page = area->widget();
                    EXPECT_LE(page->width(), area->viewport()->width() + area->horizontalScrollBar()->maximum()) << c->objectName().toStdString();
                    EXPECT_LE(page->height(), area->viewport()->height() + area->verticalScrollBar()->maximum()) << c->objectName().toStdString();
                    inside = area;
                    break;
                }
            if (inside != window)
                continue;
            const QRect at(c->mapTo(window, QPoint(0, 0)), c->size());
            EXPECT_TRUE(window->rect().contains(at)) << c->objectName().toStdString() << " " << c->metaObject()->className() << " at "
                                                     << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
        }
    }
};

TEST_F(SmallScreenTest, EveryWindowFitsTheScreenAndKeepsItsControlsReachable)
{
    answer({true}); // the sample tables and dishes
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    ASSERT_FALSE(main->terminateRequested());
    main->show();
    expectFitsAndReachable(main);

    int seen = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == main || !w->property("designedSize").isValid())
            continue;
        showCentredOn(w, main);
        expectFitsAndReachable(w);
        const QSize designed = w->property("designedSize").toSize();
        EXPECT_LE(w->width(), designed.width());
        w->hide();
        ++seen;
    }
    EXPECT_GE(seen, 14);

    // Opened for a table and centred on the main window, the ordering window stays on screen.
    TForm_diancan *ordering = windows.form_diancan();
    ordering->SetDeskID(1);
    ordering->move(main->frameGeometry().center() - QPoint(ordering->width() / 2, ordering->height() / 2));
    ordering->show();
    expectFitsAndReachable(ordering);
    EXPECT_TRUE(ordering->rect().contains(QRect(ordering->FConfirmButton->mapTo(ordering, QPoint(0, 0)), ordering->FConfirmButton->size())));
    ordering->hide();
}

// The controls a waiter or cashier taps in a window of the touch layout: buttons, fields, lists'
// choices, tabs and the category labels. Parts of a control (a combo box's edit, a tab bar's
// arrows) count as the control.
QList<QWidget *> tappedControls(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *c : window->findChildren<QWidget *>()) {
        if (!c->isVisibleTo(window))
            continue;
        const bool tapped = qobject_cast<QAbstractButton *>(c) || qobject_cast<QLineEdit *>(c) || qobject_cast<QComboBox *>(c) || qobject_cast<QAbstractSpinBox *>(c)
            || qobject_cast<QTabBar *>(c) || (qobject_cast<QLabel *>(c) && c->objectName().startsWith(QStringLiteral("Category")))
            || (qobject_cast<QLabel *>(c) && c->cursor().shape() == Qt::PointingHandCursor);
        if (!tapped)
            continue;
        bool part = false;
        for (QWidget *p = c->parentWidget(); p && p != window; p = p->parentWidget())
            part = part || qobject_cast<QComboBox *>(p) || qobject_cast<QTabBar *>(p) || qobject_cast<QAbstractButton *>(p) || qobject_cast<QAbstractSpinBox *>(p);
        if (!part)
            out << c;
    }
    return out;
}

// In the touch layout: the window fits the screen, and each control it shows is at least a
// fingertip, wholly inside the window (or its scrolling page) and clear of every other control.
void expectFingertipSized(QWidget *window)
{
    SCOPED_TRACE(window->objectName().toStdString());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->frameGeometry())) << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    const QList<QWidget *> controls = tappedControls(window);
    EXPECT_FALSE(controls.isEmpty());
    auto place = [window](QWidget *c) { return QRect(c->mapTo(window, QPoint(0, 0)), c->size()); };
    auto name = [](QWidget *c) { return (c->objectName() + QLatin1Char(' ') + QString::fromLatin1(c->metaObject()->className())).toStdString(); };
    for (QWidget *c : controls) {
        const QRect at = place(c);
        if (auto *tabs = qobject_cast<QTabBar *>(c)) {
            for (int i = 0; i < tabs->count(); ++i)
                EXPECT_GE(tabs->tabRect(i).height(), kFingertip) << name(c) << " tab " << i;
        } else {
            EXPECT_GE(at.width(), kFingertip) << name(c);
            EXPECT_GE(at.height(), kFingertip) << name(c);
        }
        bool inScroll = false;
        for (QWidget *p = c->parentWidget(); p && p != window; p = p->parentWidget())
            inScroll = inScroll || qobject_cast<QScrollArea *>(p);
        if (!inScroll) {
            EXPECT_TRUE(window->rect().contains(at)) << name(c) << " at " << at.x() << "," << at.y();
        }
        for (QWidget *d : controls)
            if (d != c && d->parentWidget() == c->parentWidget() && at.intersects(place(d)))
                ADD_FAILURE() << name(c) << " overlaps " << name(d);
    }
}

TEST_F(SmallScreenTest, TheFrontOfHouseIsFingertipSizedInTheTouchLayout)
{
    setTouchLayout(true);
    answer({true}); // the sample tables and dishes
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    ASSERT_FALSE(main->terminateRequested());
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    for (QLabel *l : main->findChildren<QLabel *>())
        if (l->cursor().shape() == Qt::PointingHandCursor && l->isVisibleTo(main)) {
            EXPECT_GE(l->height(), kFingertip) << l->text().toStdString(); // the floor's categories
        }
    for (TDeskCard *card : main->findChildren<TDeskCard *>())
        EXPECT_GE(std::min(card->width(), card->height()), kFingertip);
    // The menu's entries, and its arrow for those that do not fit.
    QMenuBar *menu = main->menuBar;
    for (QAction *a : menu->actions())
        if (!menu->actionGeometry(a).isEmpty()) {
            EXPECT_GE(menu->actionGeometry(a).height(), kFingertip) << a->text().toStdString();
            EXPECT_GE(menu->actionGeometry(a).width(), kFingertip) << a->text().toStdString();
        }
    if (auto *more = menu->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button")); more && more->isVisible()) {
        EXPECT_GE(std::min(more->width(), more->height()), kFingertip);
    }

    // The table's window, with lines, docked beside the floor.
    TForm_desk_open *desk = windows.form_desk_open();
    desk->openFor(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desk));
    TForm_diancan *ordering = windows.form_diancan();
    ordering->SetDeskID(1);
    ordering->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ordering));
    auto *dish = ordering->findChild<TDishCard *>();
    ASSERT_NE(dish, nullptr);
    for (TDishCard::TZone zone : {TDishCard::Decrease, TDishCard::Increase, TDishCard::Spec})
        EXPECT_GE(std::min(TDishCard::zoneRect(zone).width(), TDishCard::zoneRect(zone).height()), kFingertip);
    QTest::mouseClick(dish, Qt::LeftButton, {}, TDishCard::zoneRect(TDishCard::Increase).center());
    QTest::mouseClick(dish, Qt::LeftButton, {}, TDishCard::zoneRect(TDishCard::Increase).center());
    answer({true}); // 确认下单吗
    ordering->FConfirmButton->click();
    QTest::mouseClick(dish, Qt::LeftButton, {}, TDishCard::zoneRect(TDishCard::Increase).center()); // a line in the cart too
    QCoreApplication::processEvents();
    expectFingertipSized(ordering);
    ordering->FPageControl->setCurrentIndex(1); // the confirmed lines, their ticks and batch buttons
    QCoreApplication::processEvents();
    expectFingertipSized(ordering);
    // A dish's specifications: their − and +, 确定 and 取消.
    TDishItem specs;
    specs.caipinid = 99;
    specs.title = QStringLiteral("火锅");
    specs.HasMultipleSpecs = true;
    for (int i = 0; i < 3; ++i)
        specs.Specs << TSpecItem{i + 1, QStringLiteral("规格%1").arg(i), TMoney::fromCents(1000 + 100 * i)};
    {
        TSpecSelectionDialog dialog(ordering, specs);
        showCentredOn(&dialog, main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        expectFingertipSized(&dialog);
    }
    ordering->hide();

    desk->LoadOrderDetails();
    ASSERT_GT(desk->tblRows->rowCount(), 0);
    EXPECT_GE(desk->tblRows->rowHeight(0), kFingertip);
    expectFingertipSized(desk);
    // The floor's first column stays in reach beside the docked window on the wider screen.
    if (QGuiApplication::primaryScreen()->availableGeometry().width() >= 1366) {
        EXPECT_FALSE(desk->frameGeometry().intersects(QRect(main->findChild<TDeskCard *>()->mapToGlobal(QPoint(0, 0)), QSize(kFingertip, kFingertip))));
    }
    desk->hide();
    setTouchLayout(false);
}

TEST_F(SmallScreenTest, ADishWithManySpecificationsScrollsItsRows)
{
    createMain();
    TDishItem dish;
    dish.caipinid = 1;
    dish.title = QStringLiteral("火锅");
    dish.HasMultipleSpecs = true;
    for (int i = 0; i < 20; ++i)
        dish.Specs << TSpecItem{i + 1, QStringLiteral("规格%1").arg(i), TMoney::fromCents(1000 + 100 * i)};
    TForm_diancan ordering(FMain->database(), FMain.get());
    ordering.SetDeskID(1);
    TSpecSelectionDialog dialog(&ordering, dish);
    dialog.show();
    expectFitsAndReachable(&dialog);
    EXPECT_LT(dialog.height(), 50 * 20 + 150);
}

} // namespace
namespace {
// The cashier's other windows: signing in (交接/锁屏), 交班, members and their top-ups, the recent
// tickets and the orders of the day with one order's detail.
TEST_F(SmallScreenTest, TheTillsOtherWindowsAreFingertipSizedInTheTouchLayout)
{
    setTouchLayout(true);
    answer({true});
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    main->show();
    for (QWidget *w : std::initializer_list<QWidget *>{windows.form_signin(), windows.form_report(), windows.form_member(), windows.form_tickets(), windows.form_orders(), windows.form_orders_detail()}) {
        showCentredOn(w, main);
        if (w == windows.form_report())
            windows.form_report()->showShiftPage();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        expectFingertipSized(w);
        w->hide();
    }
    setTouchLayout(false);
}
}

namespace {
// The guests' side at the till: the table's window with an order from the phones waiting, the
// order's dialog, the table's code, and 扫码点餐与厨房显示.
TEST_F(SmallScreenTest, TheGuestsOrdersAndCodesAreFingertipSizedInTheTouchLayout)
{
    setTouchLayout(true);
    answer({true});
    {
        QFile ini(inipath);
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("\n[Web]\nscan=1\nkitchen=1\nserve=0\n");
    }
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    main->show();
    TDatabase &db = main->database();
    const int dish = static_cast<int>(db.GetTable(QStringLiteral("SELECT min(id) FROM qor_caipin WHERE deleted = 0 AND coalesce(issku, 0) = 0")).FieldAsInteger(0));
    TWebLineRequest line;
    line.dishId = dish;
    line.quantity = 2;
    line.note = QStringLiteral("少放盐");
    int generation = 0;
    ASSERT_TRUE(scancodes::TableTokenValid(db, 1, scancodes::TableToken(db, 1), &generation));
    weborders::Submit(db, 1, generation, {line}, nowLocal());

    TForm_desk_open *desk = windows.form_desk_open();
    desk->openFor(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desk));
    EXPECT_TRUE(desk->findChild<QPushButton *>(QStringLiteral("btnScanOrders"))->isVisible());
    EXPECT_TRUE(desk->findChild<QPushButton *>(QStringLiteral("btnTableCode"))->isVisible());
    expectFingertipSized(desk);

    TWebOrdersDialog orders(db, 1, desk);
    EXPECT_EQ(orders.tblRows->rowCount(), 1);
    TTableCodeDialog code(db, 1, QStringLiteral("桌位01"), desk);
    EXPECT_FALSE(code.url().isEmpty());
    for (QWidget *w : std::initializer_list<QWidget *>{&orders, &code, windows.form_scan()}) {
        showCentredOn(w, main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        expectFingertipSized(w);
        w->hide();
    }
    desk->hide();
    setTouchLayout(false);
}

void tap(QWidget *w, QPoint at = {})
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
}

// A table's evening in the touch layout, tapped only (nothing typed): opened, ordered, a dish
// served, moved to another table and paid in cash with a quick amount on the keypad.
TEST_F(SmallScreenTest, AnEveningIsTappedThroughWithoutAKeyboard)
{
    setTouchLayout(true);
    answer({true}); // the sample tables and dishes
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    TForm_desk_open *desk = windows.form_desk_open();

    tap(main->FindDeskGroupBox(1));
    ASSERT_TRUE(desk->isVisible());
    answer({true}); // 确定开台吗
    tap(desk->findChild<QPushButton *>(QStringLiteral("btnOpenTable")));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat FROM qor_desk WHERE id = 1")), QStringLiteral("1"));

    // The ordering window is modal: its taps run inside it, and 返回桌台 leaves for the floor.
    bool ordered = false;
    QTimer::singleShot(0, [&] {
        TForm_diancan *ordering = windows.form_diancan();
        const QList<TDishCard *> dishes = ordering->findChildren<TDishCard *>();
        ASSERT_GE(dishes.size(), 2);
        const QPoint plus = TDishCard::zoneRect(TDishCard::Increase).center();
        tap(dishes[0], plus);
        tap(dishes[0], plus);
        tap(dishes[1], plus);
        answer({true}); // 确认下单吗
        tap(ordering->FConfirmButton);
        tap(ordering->findChild<QPushButton *>(QStringLiteral("btnBackToFloor")));
        ordered = true;
    });
    tap(desk->findChild<QPushButton *>(QStringLiteral("btnOrder")));
    ASSERT_TRUE(ordered);
    EXPECT_FALSE(desk->isVisible()); // straight back to the floor
    EXPECT_EQ(joinRows(QStringLiteral("SELECT SUM(quantity) FROM qor_orders_detail WHERE deskid = 1")), QStringLiteral("3"));

    // The table again: its first line ticked by a tap on its name, then served.
    tap(main->FindDeskGroupBox(1));
    ASSERT_EQ(desk->tblRows->rowCount(), 2);
    tap(desk->tblRows->viewport(), desk->tblRows->visualItemRect(desk->tblRows->item(0, 0)).center());
    EXPECT_EQ(desk->tblRows->item(0, 0)->checkState(), Qt::Checked);
    answer({true, true});
    tap(desk->findChild<QPushButton *>(QStringLiteral("btnBatchFinished")));
    EXPECT_EQ(desk->tblRows->item(0, 4)->text(), QStringLiteral("已出菜"));

    // Moved to table 2, chosen on the floor of large buttons.
    QTimer::singleShot(0, [] {
        QWidget *picker = QApplication::activeModalWidget();
        ASSERT_NE(picker, nullptr);
        tap(picker->findChild<QPushButton *>(QStringLiteral("DeskPick2")));
    });
    answer({true, true});
    tap(desk->findChild<QPushButton *>(QStringLiteral("btnMoveDesk")));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT id, stat FROM qor_desk WHERE id IN (1, 2) ORDER BY id")), QStringLiteral("1:0,2:1"));

    // Cash, the received amount from the keypad's quick amounts, settled.
    tap(desk->findChild<QRadioButton *>(QStringLiteral("pay7")));
    EXPECT_TRUE(desk->findChild<QRadioButton *>(QStringLiteral("pay7"))->isChecked());
    tap(desk->edtReceived);
    auto *pad = desk->findChild<TNumberPad *>();
    ASSERT_NE(pad, nullptr);
    QPushButton *quick = pad->findChild<QPushButton *>(QStringLiteral("padQuick1")); // the next 10 up
    ASSERT_NE(quick, nullptr);
    const QString amount = quick->text();
    tap(quick);
    tap(pad->findChild<QPushButton *>(QStringLiteral("padOk")));
    EXPECT_EQ(desk->edtReceived->text(), amount);
    answer({true});
    tap(desk->btnSettle);
    EXPECT_EQ(formatRow(QStringLiteral("%d|%d|%.2f"), QStringLiteral("SELECT deskid, paytype, shishou FROM qor_orders")), QStringLiteral("2|7|") + amount);
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat FROM qor_desk WHERE id = 2")), QStringLiteral("0"));
    desk->hide();
    setTouchLayout(false);
}

} // namespace
