/*
 * Drives the ordering window of one table through its own buttons, cards and dialogs, then
 * compares what the widgets show with what the database holds. The fixture seeds a small catalogue
 * and desk 5, builds the main window and opens the ordering window on it, so the rows must exist
 * before either window does. Clicks on dishes write qor_cart, confirming turns cart lines into
 * qor_orders_detail lines, and the desk row and its floor card follow. Prompts and modal dialogs
 * hold up the click that opens them, so answers are set up before that click.
 */
#include "apptest.h"
#include "common/number_pad.h"

#include "table/ordering_window.h"
#include "table/notes_dialog.h"
#include "table/dish_card.h"
#include "common/category_strip.h"
#include "common/notice.h"
#include "common/paths.h"
#include "common/prompts.h"
#include "data/database.h"
#include "app/main_window.h"

#include <QApplication>

#include <algorithm>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace {

class DiancanTest : public TMainWindowTest {
protected:
    // Order matters here: rows first, then the main window, then the ordering window given its
    // desk. The catalogue is read on the first show, so dish cards can be relied on only after the
    // last step.
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        // Class 3 has no dish on purpose; it is what the empty-category notice is tested with.
        exec(QStringLiteral("INSERT INTO qor_caipin_class (id, title, sort) VALUES (1, '热菜', 1), (2, '凉菜', 2), (3, '空类', 3)"));
        // Only dish 2 has issku = 1, so it is sold through its two specifications (11 and 12),
        // while 1 and 3 are counted directly on their cards.
        exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, cid, sort, issku) VALUES "
                            "(1, '宫保鸡丁', 29.8, 1, 1, 0), (2, '水煮肉片', 38.8, 1, 2, 1), (3, '拍黄瓜', 12, 2, 3, 0)"));
        exec(QStringLiteral("INSERT INTO qor_caipin_sku (id, title, price, rootid) VALUES (11, '小份', 28, 2), (12, '大份', 48, 2)"));
        exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, nums, stat, price, sort) VALUES (5, '桌位05', '05', 4, 0, 0, 1)"));
        createMain();
        form = std::make_unique<TForm_diancan>(FMain->database(), FMain.get());
        form->SetDeskID(5);
        form->LoadDataToForm();
        form->show();
    }
    void TearDown() override
    {
        // The window was built on the main window's database and pointer, so it goes before the
        // base class takes its own things down.
        form.reset();
        TMainWindowTest::TearDown();
    }

    // The one of that name a person sees (the cart keeps hidden rows for its next new lines).
    template <typename T>
    T *shown(const QString &name) const
    {
        // It is the row around the widget that is tested, and isHidden() is true only for a widget
        // hidden itself, not for one whose ancestor is. A row on the tab page that is not in front
        // therefore still counts as shown.
        for (T *w : form->findChildren<T *>(name))
            if (!w->parentWidget()->isHidden())
                return w;
        ADD_FAILURE() << "no visible " << name.toStdString();
        return nullptr;
    }
    // Takes the first widget of that name, hidden rows included, so it suits names that occur once
    // or are numbered. EXPECT is used because ASSERT can't return from a function that yields a
    // value.
    template <typename T>
    T *find(const QString &name) const
    {
        T *w = form->findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // A button: a real one by its name, or a dish card's "+", "-" or "选择规格" place
    // ("IncreaseButton1", "DecreaseButton1", "SelectSpecButton2"), clicked where it is painted.
    void click(const QString &button)
    {
        // Anchored at both ends, so other button names fall through to the real buttons below.
        // "SelectSpecButton2" gives "SelectSpec" and 2, which matches neither comparison and so
        // ends at the Spec zone of dish 2's card.
        const QRegularExpression place(QStringLiteral("^(Increase|Decrease|SelectSpec)Button(\\d+)$"));
        if (const QRegularExpressionMatch m = place.match(button); m.hasMatch()) {
            TDishCard *card = form->dishCard(m.captured(2).toInt());
            // This leaves click() only; the calling test goes on with the failure recorded.
            ASSERT_NE(card, nullptr) << button.toStdString();
            const TDishCard::TZone zone = m.captured(1) == QStringLiteral("Increase")   ? TDishCard::Increase
                                          : m.captured(1) == QStringLiteral("Decrease") ? TDishCard::Decrease
                                                                                        : TDishCard::Spec;
            // The card has no child widgets to aim at, so the press must land inside the painted
            // zone, in the card's own coordinates.
            QTest::mouseClick(card, Qt::LeftButton, {}, TDishCard::zoneRect(zone).center());
            return;
        }
        // Names such as CartDelete and CartNotes repeat in every cart row; the first row not
        // hidden gets the click.
        QTest::mouseClick(shown<QPushButton>(button), Qt::LeftButton);
    }
    QString quantityOf(int caipinid) const { return form->dishCard(caipinid)->quantityText(); }
    QString specText(int caipinid) const { return form->dishCard(caipinid)->specText(); }
    // First field of the query's result as text, so expected values are written as strings such as
    // "2.5".
    QString col(const QString &sql)
    {
        TProgramConnection db;
        return db.GetTable(sql).FieldAsString(0);
    }
    // Each row as a person reads it, top to bottom: the whole name, then quantity, amount (and
    // status).
    QStringList rowTexts(const char *name) const
    {
        // "CartText" leaves "Cart", which leads to the "CartAmount" label of the same row;
        // "ConfirmedText" leads to "ConfirmedAmount" the same way.
        const QString prefix = QString::fromUtf8(name).remove(QStringLiteral("Text"));
        QList<std::pair<int, QString>> rows;
        for (QLabel *l : form->findChildren<QLabel *>(QString::fromUtf8(name))) {
            if (l->parentWidget()->isHidden())
                continue; // a row kept for the next new line
            auto *amount = l->parentWidget()->findChild<QLabel *>(prefix + QStringLiteral("Amount"));
            // The name comes from the fullText property, because the label's own text may be cut
            // short with an ellipsis. The row's y is kept as the sort key.
            rows << std::pair{l->parentWidget()->y(), l->property("fullText").toString() + QLatin1Char(' ') + (amount ? amount->text() : QString())};
        }
        // findChildren follows the object tree, not the screen, so the rows are put in order by
        // their position.
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList out;
        for (const auto &r : rows)
            out << r.second;
        return out;
    }
    // Answers the specification dialog once it is up: presses on rows, then closes it.
    void inSpecDialog(QList<std::pair<int, QString>> presses, QStringList *shown = nullptr)
    {
        // The click at the end opens the dialog and doesn't return until it closes, so this has to
        // be queued first; it runs inside the dialog's own event loop. The presses are copied into
        // the lambda, while the caller's list is still alive because the caller is waiting in that
        // click.
        QTimer::singleShot(0, [this, presses, shown] {
            auto *d = qobject_cast<TSpecSelectionDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            // Read before any press, so the list holds the quantities the dialog opened with.
            if (shown)
                for (QLabel *l : d->findChildren<QLabel *>())
                    if (l->objectName().startsWith(QStringLiteral("QuantityLabel")))
                        *shown << l->text();
            // The tag property is the row's index in the dialog: 0 is 小份 (sku 11), 1 is 大份 (sku
            // 12). A pair listed twice presses twice.
            for (const auto &[row, caption] : presses)
                for (QPushButton *b : d->findChildren<QPushButton *>())
                    if (b->property("tag").toInt() == row && b->text() == caption)
                        QTest::mouseClick(b, Qt::LeftButton);
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        });
        click(QStringLiteral("SelectSpecButton2"));
    }
    // Looked up at each call instead of being kept, so a check made after the floor is reloaded
    // reads the card that stands there then.
    QGroupBox *card() const { return FMain->FindDeskGroupBox(5); }
    QString cardLabel(TDeskCard::TPart part) const { return cardText(card(), part); }

    std::unique_ptr<TForm_diancan> form;
};

// The catalogue is read when the window first shows, not when the program starts.
TEST_F(DiancanTest, TheCatalogueIsReadOnFirstShow)
{
    // A second window is needed, since the fixture's own has already been shown and has its cards.
    TForm_diancan later(FMain->database(), FMain.get());
    EXPECT_EQ(later.findChild<QWidget *>(QStringLiteral("Dish1")), nullptr);
    later.RefreshAllData(); // a catalogue change before the first show reads nothing yet
    EXPECT_EQ(later.findChild<QWidget *>(QStringLiteral("Dish1")), nullptr);
    later.SetDeskID(5);
    later.show();
    EXPECT_NE(later.findChild<QWidget *>(QStringLiteral("Dish1")), nullptr);
    EXPECT_NE(later.dishCard(3), nullptr);
}

// Fixes the opening state in pixels, colours and texts: nothing in the cart and the first category
// label selected.
TEST_F(DiancanTest, LayoutAndGrid)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("点餐系统 - 桌位号: 5"));
    EXPECT_EQ(form->size(), QSize(1384, 691));
    EXPECT_EQ(form->Desktitle, QStringLiteral("桌位05"));
    // One label for all dishes at index 0, then the three classes in their sort order. The other
    // tests use these indexes: 1 is 热菜, 2 is 凉菜, 3 is 空类.
    ASSERT_EQ(form->FCategoryLabels.size(), 4);
    EXPECT_EQ(form->FCategoryLabels[2]->geometry(), QRect(190, 3, 80, 35));
    // The selected label is green; the others are grey with grey text.
    EXPECT_EQ(form->FCategoryLabels[0]->palette().color(QPalette::Window), QColor(208, 240, 208));
    EXPECT_EQ(form->FCategoryLabels[1]->palette().color(QPalette::Window), QColor(240, 240, 240));
    EXPECT_EQ(form->FCategoryLabels[1]->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    const QList<QWidget *> cards{find<QWidget>(QStringLiteral("Dish1")), find<QWidget>(QStringLiteral("Dish2")),
                                 find<QWidget>(QStringLiteral("Dish3"))};
    // Cards are 200 wide with a gap of 10, so each starts 210 after the one before: 5, 215, 425.
    EXPECT_EQ(cards[0]->geometry(), QRect(5, 5, 200, 85));
    EXPECT_EQ(cards[1]->geometry(), QRect(215, 5, 200, 85));
    EXPECT_EQ(cards[2]->geometry(), QRect(425, 5, 200, 85));
    // With none of the dish in the cart the caption stands alone; a count in brackets joins it
    // later.
    EXPECT_EQ(specText(2), QStringLiteral("选择规格"));
    EXPECT_EQ(quantityOf(1), QStringLiteral("0"));
    EXPECT_EQ(form->dishCard(1)->priceText(), QStringLiteral("￥29.80"));
    // One widget a dish: its texts and buttons are painted, and there for accessibility too.
    EXPECT_TRUE(cards[0]->findChildren<QWidget *>().isEmpty());
    EXPECT_EQ(cards[0]->accessibleName(), QStringLiteral("宫保鸡丁"));
    EXPECT_EQ(cards[0]->accessibleDescription(), QStringLiteral("￥29.80，数量0"));
    EXPECT_EQ(cards[1]->accessibleDescription(), QStringLiteral("￥38.80，选择规格"));
}

TEST_F(DiancanTest, PlusAndMinusOnAPlainDish)
{
    click(QStringLiteral("IncreaseButton1"));
    click(QStringLiteral("IncreaseButton1"));
    EXPECT_EQ(quantityOf(1), QStringLiteral("2"));
    EXPECT_EQ(col(QStringLiteral("SELECT quantity FROM qor_cart WHERE deskid=5 AND caipinid=1 AND skuid=0")), QStringLiteral("2"));
    // 2 x 29.80 = 59.60. The statistics below count lines and pieces apart: one dish, two pieces.
    EXPECT_EQ(rowTexts("CartText"), QStringList{QStringLiteral("宫保鸡丁 x 2 ￥59.60")});
    EXPECT_EQ(find<QLabel>(QStringLiteral("FTotalLabel"))->text(), QStringLiteral("总计: ￥59.60"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("lblCartStats"))->text(), QStringLiteral("菜品数量: 1 | 菜品件数: 2"));
    click(QStringLiteral("DecreaseButton1"));
    click(QStringLiteral("DecreaseButton1"));
    click(QStringLiteral("DecreaseButton1")); // at 0 it stays 0
    EXPECT_EQ(quantityOf(1), QStringLiteral("0"));
    // The cart row stays in the table with quantity 0 instead of being deleted, so whatever lists
    // the cart has to leave such rows out.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT count(*), max(quantity) FROM qor_cart WHERE caipinid=1"), QStringLiteral(","), QStringLiteral(":")), QStringLiteral("1:0"));
    EXPECT_TRUE(rowTexts("CartText").isEmpty());
}

// 做法 of a cart line: the category's and the shop's presets offered, the choice and a typed note
// make another line of the dish with its own price; confirmed, the line's 做法 changes again.
TEST_F(DiancanTest, ALineIsMadeAnotherWayByItsNotes)
{
    // cid 0 makes a note the whole shop's, 1 belongs to the hot dishes and 2 to the cold ones.
    // Dish 1 is in class 1 and must be offered the first two only.
    exec(QStringLiteral("INSERT INTO qor_note (id, title, price, cid, sort) VALUES (1, '不要辣', 0, 0, 1), (2, '加蛋', 2, 1, 2), (3, '加冰', 1, 2, 3)"));
    click(QStringLiteral("IncreaseButton1"));
    click(QStringLiteral("IncreaseButton1"));
    QStringList offered;
    // Queues the handling of the next notes dialog, and must be called before the click that opens
    // it. offered outlives the timer and is taken by reference; the arguments would be gone by
    // then, so they are copied.
    auto choose = [&](QList<int> presets, const QString &own) {
        QTimer::singleShot(0, [&offered, presets, own] {
            auto *dialog = qobject_cast<TNotesDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            offered.clear();
            // An asterisk marks a preset already checked when the dialog opened, which is how the
            // second visit proves that the earlier choice was remembered.
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                if (b->objectName().startsWith(QStringLiteral("Note")))
                    offered << b->text() + (b->isChecked() ? QStringLiteral("*") : QString());
            // Sorted so that the comparison doesn't depend on the order of the buttons.
            offered.sort();
            // Clicking toggles a preset, so passing the id of one already checked takes it off.
            for (int id : presets) { // a failure still closes the dialog: the test goes on
                if (auto *b = dialog->findChild<QPushButton *>(QStringLiteral("Note%1").arg(id)))
                    b->click();
                else
                    ADD_FAILURE() << id << " not offered: " << offered.join(QLatin1Char(',')).toStdString();
            }
            dialog->edtOwnNote->setText(own);
            dialog->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        });
    };
    choose({1, 2}, QStringLiteral("少放葱"));
    click(QStringLiteral("CartNotes"));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("不要辣"), QStringLiteral("加蛋+￥2.00")})); // not the cold dishes' 加冰
    // The notes' prices go onto each piece: (29.80 + 2 + 0) x 2 = 63.60.
    EXPECT_EQ(rowTexts("CartText"), QStringList{QStringLiteral("宫保鸡丁 x 2 ￥63.60")});
    EXPECT_EQ(shown<QLabel>(QStringLiteral("CartNoteText"))->property("fullText").toString(), QStringLiteral("加蛋+￥2.00、不要辣、少放葱")); // the category's own notes first
    click(QStringLiteral("IncreaseButton1")); // + is the plain dish: a line of its own
    EXPECT_EQ(rowTexts("CartText"), (QStringList{QStringLiteral("宫保鸡丁 x 2 ￥63.60"), QStringLiteral("宫保鸡丁 x 1 ￥29.80")}));
    // The card adds up every line of the dish: 2 with notes and 1 plain.
    EXPECT_EQ(quantityOf(1), QStringLiteral("3"));

    answer({true});
    click(QStringLiteral("FConfirmButton"));
    // The join gives one row per note, each repeating its line's unit price of 31.8. The plain
    // line has no note and so doesn't appear.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT d.oneprice, n.title FROM qor_orders_detail d JOIN qor_line_note n ON n.lineid = d.id ORDER BY n.id")),
              QStringLiteral("31.8:加蛋,31.8:不要辣,31.8:少放葱"));
    // The confirmed line ticked, its 做法 chosen again: the egg goes, the typed note stays as typed.
    form->FPageControl->setCurrentIndex(1);
    // Lets the newly chosen tab page be laid out before its check box is used.
    QCoreApplication::processEvents();
    shown<QCheckBox>(QStringLiteral("ConfirmedCheck0"))->click();
    // Preset 2 is checked from before, so this click removes it and the unit price falls from 31.8
    // to 29.8. 不要辣 isn't touched and stays.
    choose({2}, QStringLiteral("少放葱"));
    click(QStringLiteral("FBatchNotesButton"));
    EXPECT_TRUE(offered.contains(QStringLiteral("加蛋+￥2.00*")));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT d.oneprice, n.title FROM qor_orders_detail d JOIN qor_line_note n ON n.lineid = d.id ORDER BY n.id")),
              QStringLiteral("29.8:不要辣,29.8:少放葱"));
    // Both lines now cost 29.80 a piece: 2 x 29.80 + 1 x 29.80 = 89.40, so the desk's total
    // followed the change of notes.
    EXPECT_EQ(formatRow(QStringLiteral("%.2f"), QStringLiteral("SELECT price FROM qor_desk WHERE id = 5")), QStringLiteral("89.40"));
}

// A notice of the ordering window sits over the cart, never over the dishes of the grid.
TEST_F(DiancanTest, NoticesNeverCoverTheDishes)
{
    // Positions are compared below, so the window has to be really on screen with its layout done.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    laymsg(QStringLiteral("点单成功，已下单3个菜品"), 3, form.get()); // as the window says it
    auto *notice = form->findChild<QLabel *>(QStringLiteral("mypan"));
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->isVisible());
    // Both areas are mapped into the window's coordinates, since their own geometry is relative to
    // whatever parent holds them.
    const QRect dishes(form->scrollDishes->mapTo(form.get(), QPoint(0, 0)), form->scrollDishes->size());
    const QRect cart(form->findChild<QWidget *>(QStringLiteral("pnlRight"))->mapTo(form.get(), QPoint(0, 0)),
                     form->findChild<QWidget *>(QStringLiteral("pnlRight"))->size());
    EXPECT_FALSE(notice->geometry().intersects(dishes)) << notice->geometry().x() << "," << notice->geometry().y();
    EXPECT_TRUE(cart.contains(notice->geometry()));
}

// On the touch screen a cart line's quantity is tapped and typed; with the mouse a tap does nothing.
TEST_F(DiancanTest, ACartQuantityIsTypedOnTheTouchScreen)
{
    click(QStringLiteral("IncreaseButton1"));
    auto *amount = shown<QLabel>(QStringLiteral("CartAmount"));
    // One typed answer for two taps: the tap in the mouse layout must leave it unused for the tap
    // in the touch layout.
    answerText({QStringLiteral("2.5")});
    setTouchLayout(false);
    QTest::mouseClick(amount, Qt::LeftButton);
    EXPECT_EQ(col(QStringLiteral("SELECT quantity FROM qor_cart WHERE deskid=5 AND caipinid=1")), QStringLiteral("1")); // the mouse layout

    setTouchLayout(true);
    QTest::mouseClick(amount, Qt::LeftButton);
    // The layout switch isn't part of this window, so it is put back straight after the tap,
    // before the checks.
    setTouchLayout(false);
    EXPECT_EQ(col(QStringLiteral("SELECT quantity FROM qor_cart WHERE deskid=5 AND caipinid=1")), QStringLiteral("2.5"));
    // 2.5 x 29.80 = 74.50; fractions of a piece are kept in the cart, the row and the card alike.
    EXPECT_EQ(rowTexts("CartText"), QStringList{QStringLiteral("宫保鸡丁 x 2.5 ￥74.50")});
    EXPECT_EQ(quantityOf(1), QStringLiteral("2.5"));
}

// "+" paints only what the cart holds: while another till holds the write turn the card keeps its
// quantity and the notice says why; once the turn is free the next "+" is written and shown.
TEST_F(DiancanTest, APlusTheDatabaseRefusedIsNotShown)
{
    click(QStringLiteral("IncreaseButton1"));
    ASSERT_EQ(quantityOf(1), QStringLiteral("1"));
    // The lock is held by this same thread, so waiting for it could never succeed; with no wait
    // the refusal comes back at once.
    FMain->database().SetBusyTimeout(0);
    {
        TProgramConnection other;
        other.BeginTransaction();
        click(QStringLiteral("IncreaseButton1"));
        EXPECT_EQ(quantityOf(1), QStringLiteral("1"));
        EXPECT_EQ(rowTexts("CartText"), QStringList{QStringLiteral("宫保鸡丁 x 1 ￥29.80")});
        // Only the ending is compared, as other text may stand before the reason.
        EXPECT_TRUE(laymsgLastText().endsWith(QStringLiteral("数据库正忙，请稍后再试"))) << laymsgLastText().toStdString();
        // Gives the write turn back, without which the next "+" would be refused as well.
        other.Rollback();
    }
    FMain->database().SetBusyTimeout(5000);
    click(QStringLiteral("IncreaseButton1"));
    EXPECT_EQ(quantityOf(1), QStringLiteral("2"));
    EXPECT_EQ(col(QStringLiteral("SELECT quantity FROM qor_cart WHERE deskid=5 AND caipinid=1 AND skuid=0")), QStringLiteral("2"));
}

TEST_F(DiancanTest, SwitchingCategoryAndBackKeepsQuantities)
{
    click(QStringLiteral("IncreaseButton1"));
    form->HandleCategoryClick(form->FCategoryLabels[2]); // 凉菜
    // The card must be gone as soon as the call returns; no events are processed in between.
    EXPECT_EQ(form->findChild<QWidget *>(QStringLiteral("Dish1")), nullptr);
    EXPECT_EQ(form->FSelectedCategoryIndex, 2);
    EXPECT_TRUE(form->FCategoryLabels[2]->font().bold());
    form->HandleCategoryClick(form->FCategoryLabels[1]); // 热菜
    // The card was made anew, so its quantity has to come from the cart and not from the old
    // widget.
    EXPECT_EQ(quantityOf(1), QStringLiteral("1"));
    click(QStringLiteral("IncreaseButton1"));
    EXPECT_EQ(col(QStringLiteral("SELECT quantity FROM qor_cart WHERE caipinid=1")), QStringLiteral("2"));

    // The class without dishes: the notice tells the reason, and the grid holds no widget at all.
    form->HandleCategoryClick(form->FCategoryLabels[3]);
    EXPECT_EQ(laymsgLastText(), QStringLiteral("该分类下没有菜品"));
    EXPECT_TRUE(form->scrollDishes->widget()->findChildren<QWidget *>().isEmpty());
}

TEST_F(DiancanTest, SpecificationDialogWritesAtOnce)
{
    // 大份 twice, then 小份 once. The cart rows come out in the order they were first pressed, so sku
    // 12 precedes 11.
    inSpecDialog({{1, QStringLiteral("+")}, {1, QStringLiteral("+")}, {0, QStringLiteral("+")}});
    EXPECT_EQ(joinRows(QStringLiteral("SELECT skuid, quantity FROM qor_cart WHERE caipinid=2 ORDER BY id")), QStringLiteral("12:2,11:1"));
    // The caption counts pieces over all specifications: 2 + 1 = 3.
    EXPECT_EQ(specText(2), QStringLiteral("选择规格(3)"));
    EXPECT_EQ(rowTexts("CartText"), (QStringList{"水煮肉片 (大份) x 2 ￥96.00", "水煮肉片 (小份) x 1 ￥28.00"}));

    QStringList shown;
    inSpecDialog({{1, QStringLiteral("+")}}, &shown);
    // Row 0 (小份) opened at 1 and row 1 (大份) at 2, taken from the cart before this visit's press.
    EXPECT_EQ(shown, (QStringList{"1", "2"}));
    EXPECT_EQ(col(QStringLiteral("SELECT quantity FROM qor_cart WHERE skuid=12")), QStringLiteral("3"));

    // A cart row's delete takes out its own line; the card shows what is left of the dish.
    QList<QPushButton *> deletes = form->findChildren<QPushButton *>(QStringLiteral("CartDelete"));
    deletes.removeIf([](QPushButton *b) { return b->parentWidget()->isHidden(); }); // rows kept for new lines
    ASSERT_EQ(deletes.size(), 2);
    // The buttons may come in either order, so the one for sku 11 is picked by its skuid property.
    QPushButton *small = deletes[0]->property("skuid").toInt() == 11 ? deletes[0] : deletes[1];
    QTest::mouseClick(small, Qt::LeftButton);
    // Deleting sets the line's quantity to 0 and keeps the row. The card still says 3, now 3 large
    // and no small ones.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT skuid, quantity FROM qor_cart WHERE caipinid=2 ORDER BY id")), QStringLiteral("12:3,11:0"));
    EXPECT_EQ(specText(2), QStringLiteral("选择规格(3)"));
    EXPECT_EQ(rowTexts("CartText"), QStringList{QStringLiteral("水煮肉片 (大份) x 3 ￥144.00")});
}

TEST_F(DiancanTest, ConfirmingMovesTheCartAndUpdatesTheCard)
{
    click(QStringLiteral("IncreaseButton1"));
    inSpecDialog({{1, QStringLiteral("+")}});
    // Declining must leave the cart as it was: the second confirmation below orders the very same
    // lines.
    answer({false});
    click(QStringLiteral("FConfirmButton"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("您取消了操作"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders_detail")), QStringLiteral("0"));

    answer({true});
    click(QStringLiteral("FConfirmButton"));
    EXPECT_EQ(asked().last(), QStringLiteral("确认下单吗"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("点单成功！"));
    EXPECT_TRUE(rowTexts("CartText").isEmpty());
    EXPECT_EQ(rowTexts("ConfirmedText"), (QStringList{"宫保鸡丁 x 1 ￥29.80 (待制作)", "水煮肉片 (大份) x 1 ￥48.00 (待制作)"}));
    // The statistics print the bare number 77.8, while the desk card pads it to ￥77.80.
    EXPECT_EQ(find<QLabel>(QStringLiteral("lblConfirmedStats"))->text(), QStringLiteral("菜品数量: 2 | 菜品件数: 2 | 合计: ￥77.8"));
    // The desk goes from stat 0 to 1, and its price becomes 29.8 + 48 = 77.8.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat, price FROM qor_desk WHERE id=5"), QStringLiteral(","), QStringLiteral(":")), QStringLiteral("1:77.8"));
    EXPECT_EQ(cardLabel(TDeskCard::Status), QStringLiteral("占用"));
    EXPECT_EQ(cardLabel(TDeskCard::Price), QStringLiteral("￥77.80"));
    EXPECT_EQ(cardLabel(TDeskCard::Guests), QStringLiteral("4人"));
    // The cart was emptied by the order, so the dish card starts from 0 again.
    EXPECT_EQ(quantityOf(1), QStringLiteral("0"));

    answer({true});
    click(QStringLiteral("FConfirmButton"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("点单失败: 购物车中没有菜品！"));
}

TEST_F(DiancanTest, BatchButtonsWithAndWithoutTicks)
{
    click(QStringLiteral("IncreaseButton1"));
    click(QStringLiteral("IncreaseButton3"));
    answer({true});
    click(QStringLiteral("FConfirmButton"));
    // Drops the confirmation's own prompt, so that the list below holds only what the batch button
    // asks.
    clearPromptLog();

    click(QStringLiteral("FBatchServedButton")); // nothing ticked
    EXPECT_EQ(asked(), QStringList{QStringLiteral("请先选择要操作的菜品！")});
    EXPECT_EQ(laymsgLastText(), QStringLiteral("批量出菜完成！"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat FROM qor_orders_detail ORDER BY id")), QStringLiteral("0,0"));

    // Confirmed rows are numbered from 0 in the order shown; only the first line's stat may
    // change.
    QTest::mouseClick(find<QCheckBox>(QStringLiteral("ConfirmedCheck0")), Qt::LeftButton);
    click(QStringLiteral("FBatchServedButton"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat FROM qor_orders_detail ORDER BY id")), QStringLiteral("3,0"));

    QTest::mouseClick(find<QCheckBox>(QStringLiteral("FSelectAllCheckBox")), Qt::LeftButton);
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("ConfirmedCheck1"))->isChecked());
    // With all ticked, both lines become 7, the one already at 3 included.
    click(QStringLiteral("FBatchReturnButton"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("批量退菜完成！"));
    // A batch action clears the ticks when it is done, which is why the box is clicked again
    // before the deletion.
    EXPECT_FALSE(find<QCheckBox>(QStringLiteral("FSelectAllCheckBox"))->isChecked());
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat FROM qor_orders_detail ORDER BY id")), QStringLiteral("7,7"));
    // Nothing billable is left: the row's total goes to 0 with the card, the table stays occupied.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat, price FROM qor_desk WHERE id=5"), QStringLiteral(","), QStringLiteral(":")), QStringLiteral("1:0"));
    EXPECT_EQ(cardLabel(TDeskCard::Price), QStringLiteral("￥0.00"));
    // Returned lines still count as dishes but no longer as pieces or money: 2, 0 and ￥0.
    EXPECT_EQ(find<QLabel>(QStringLiteral("lblConfirmedStats"))->text(), QStringLiteral("菜品数量: 2 | 菜品件数: 0 | 合计: ￥0"));

    QTest::mouseClick(find<QCheckBox>(QStringLiteral("FSelectAllCheckBox")), Qt::LeftButton);
    answer({true});
    click(QStringLiteral("FBatchDeleteButton"));
    EXPECT_EQ(asked().last(), QStringLiteral("确定删除选中的菜品吗"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("批量删除完成！"));
    EXPECT_TRUE(rowTexts("ConfirmedText").isEmpty());
    // No live line left: the card shows what the row keeps, and a reload of the floor agrees.
    EXPECT_EQ(cardLabel(TDeskCard::Status), QStringLiteral("占用"));
    FMain->RefreshAllDesks();
    EXPECT_EQ(cardLabel(TDeskCard::Status), QStringLiteral("占用"));
    EXPECT_EQ(cardLabel(TDeskCard::Price), QStringLiteral("￥0.00"));
}

TEST_F(DiancanTest, RefreshAllDataFollowsTheCatalogue)
{
    // The row stays in the table with its deleted flag set; the refresh alone has to make the card
    // vanish.
    exec(QStringLiteral("UPDATE qor_caipin SET deleted=1 WHERE id=3"));
    form->RefreshAllData();
    EXPECT_EQ(form->findChild<QWidget *>(QStringLiteral("Dish3")), nullptr);
    EXPECT_EQ(form->FSelectedCategoryIndex, 0);
    EXPECT_EQ(laymsgLastText(), QStringLiteral("数据已刷新"));
}

} // namespace

namespace {

TEST_F(DiancanTest, CategoriesPastThePanelAreReached)
{
    // %1 is replaced everywhere it stands, so number, title and sort agree. With the label for all
    // dishes and the first three classes this makes 16 labels, and class 15 has index 15.
    for (int i = 4; i <= 15; ++i)
        exec(QStringLiteral("INSERT INTO qor_caipin_class (id, title, sort) VALUES (%1, '分类%1', %1)").arg(i));
    exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, cid, sort) VALUES (9, '最后一类的菜', 10, 15, 9)"));
    form->RefreshAllData();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_EQ(form->FCategoryLabels.size(), 16);
    QScrollBar *bar = form->FCategoryStrip->horizontalScrollBar();
    // Without an overflow the rest would prove nothing, so the test stops here if the strip
    // doesn't need to scroll.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(form->FCategoryStrip->viewport()->height(), 30);

    QLabel *last = form->FCategoryLabels.last();
    // The click is sent straight to the label, even while it is scrolled out of sight; the strip
    // has to bring it into view itself, which the last two checks measure.
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(form->FSelectedCategoryIndex, 15);
    ASSERT_EQ(form->dishes().size(), 1);
    EXPECT_EQ(form->dishes()[0].caipinid, 9);
    QWidget *viewport = form->FCategoryStrip->viewport();
    // Goes through global coordinates because the label's own x is relative to the scrolled
    // content, not to the visible part.
    const int left = viewport->mapFromGlobal(last->mapToGlobal(QPoint(0, 0))).x();
    EXPECT_GE(left, 0);
    EXPECT_LE(left + last->width(), viewport->width());
}

TEST_F(DiancanTest, LongNamesLeaveAmountsAndStatusVisible)
{
    const QString name = QStringLiteral("秘制招牌红烧肉配特色手工面条加卤蛋和时令青菜双人套餐再加一份米饭和例汤");
    exec(QStringLiteral("UPDATE qor_caipin SET title='%1' WHERE id=1").arg(name));
    form->RefreshAllData();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TDishCard *title = form->dishCard(1);
    // One line break means two lines at most, and the ending ellipsis (U+2026) shows that the rest
    // was cut. The tooltip keeps the whole name.
    EXPECT_EQ(title->titleText().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(title->titleText().endsWith(QChar(0x2026)));
    EXPECT_EQ(title->toolTip(), name);

    click(QStringLiteral("IncreaseButton1"));
    auto *amount = shown<QLabel>(QStringLiteral("CartAmount"));
    auto *del = shown<QPushButton>(QStringLiteral("CartDelete"));
    auto *text = shown<QLabel>(QStringLiteral("CartText"));
    EXPECT_EQ(amount->text(), QStringLiteral("x 1 ￥29.80"));
    // The label is at least as wide as its text, so the amount isn't clipped; the name is what
    // gives way. From left to right the row runs name, amount, delete button, with no overlap.
    EXPECT_GE(amount->width(), amount->fontMetrics().horizontalAdvance(amount->text()));
    EXPECT_LE(amount->geometry().right(), del->geometry().left());
    EXPECT_LE(text->geometry().right(), amount->geometry().left());
    EXPECT_TRUE(text->text().endsWith(QChar(0x2026)));

    answer({true});
    click(QStringLiteral("FConfirmButton"));
    // The page must be in front and laid out before widths on it mean anything.
    form->FPageControl->setCurrentWidget(form->FTabConfirmed);
    QApplication::processEvents();
    auto *confirmed = find<QLabel>(QStringLiteral("ConfirmedAmount"));
    EXPECT_EQ(confirmed->text(), QStringLiteral("x 1 ￥29.80 (待制作)"));
    EXPECT_GE(confirmed->width(), confirmed->fontMetrics().horizontalAdvance(confirmed->text()));
    // The amount's right edge, seen from the scroll box, lies within the visible width, so no
    // sideways scrolling is needed to read the status.
    EXPECT_LE(confirmed->mapTo(form->FConfirmedScrollBox, QPoint(confirmed->width(), 0)).x(), form->FConfirmedScrollBox->viewport()->width());
    EXPECT_TRUE(find<QLabel>(QStringLiteral("ConfirmedText"))->text().endsWith(QChar(0x2026)));
}

TEST_F(DiancanTest, TheGridFollowsTheWindowWidth)
{
    // Ten more dishes make 13 cards, enough to fill a row of five and wrap.
    for (int i = 10; i < 20; ++i)
        exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, sort) VALUES (%1, '菜%1', 10, %1)").arg(i));
    form->RefreshAllData();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Counts columns as the number of different x positions, and checks on the way that no card
    // runs past the visible width.
    auto columns = [this] {
        QSet<int> xs;
        for (QWidget *w : form->scrollDishes->widget()->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^Dish\\d+$")),
                                                                                Qt::FindDirectChildrenOnly)) {
            xs << w->x();
            EXPECT_LE(w->geometry().right(), form->scrollDishes->viewport()->width()) << w->objectName().toStdString();
        }
        return xs.size();
    };
    EXPECT_EQ(columns(), 5);
    form->resize(900, 691);
    QApplication::processEvents();
    // Each column takes 210 (a card of 200 and its gap) after 20 for the margins: a viewport 650
    // wide would give 630 / 210 = 3. The next check makes sure the narrower window really lost a
    // column.
    EXPECT_EQ(columns(), (form->scrollDishes->viewport()->width() - 20) / 210);
    EXPECT_LT(columns(), 5);
    form->resize(1384, 691);
    QApplication::processEvents();
    EXPECT_EQ(columns(), 5);
}

} // namespace

namespace {

TEST_F(DiancanTest, ADishTakenOffTheMenuIsShownAndNotSold)
{
    click(QStringLiteral("IncreaseButton1"));
    // Taken off after it went into the cart, so the line is there before the dish becomes
    // unavailable.
    exec(QStringLiteral("UPDATE qor_caipin SET deleted=1 WHERE id=1"));
    form->SetDeskID(5); // the window opened again for the table
    // The status stands where the amount would be, and the line adds nothing to the total.
    EXPECT_EQ(shown<QLabel>(QStringLiteral("CartAmount"))->text(), QStringLiteral("x 1 (已下架)"));
    EXPECT_EQ(form->FTotalLabel->text(), QStringLiteral("总计: ￥0.00"));
    answer({true});
    click(QStringLiteral("FConfirmButton"));
    // One such line refuses the whole order, and the notice names the dish; no order line is
    // written.
    EXPECT_EQ(laymsgLastText(), QStringLiteral("点单失败: 购物车中有已下架的菜品，请先删除：宫保鸡丁"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders_detail")), QStringLiteral("0"));
    // The line can still be deleted, which is the way out that the notice names.
    click(QStringLiteral("CartDelete"));
    EXPECT_TRUE(rowTexts("CartText").isEmpty());
}

} // namespace
