// Runs on a small screen (the binary's screen is set by CTest: 1366 × 768 or 1024 × 768).
#include "apptest.h"

#include "table/ordering_window.h"
#include "common/screen_fit.h"
#include "common/widget_helpers.h"
#include "app/main_window.h"
#include "app/window_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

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
