#include "table/table_service.h"
#include "apptest.h"

#include "common/category_strip.h"
#include "data/change_watch.h"
#include "app/window_registry.h"
#include "common/paths.h"
#include "data/database.h"
#include "app/main_window.h"
#include "app/table_card.h"
#include "common/widget_helpers.h"

#include <QGlyphRun>
#include <QGroupBox>
#include <QRawFont>
#include <QTextLayout>
#include <QElapsedTimer>
#include <QLabel>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

class FloorTest : public TMainWindowTest {
protected:
    QList<QGroupBox *> cards() const
    {
        QList<QGroupBox *> out;
        if (FMain->FScrollBox && FMain->FScrollBox->widget())
            for (QObject *o : FMain->FScrollBox->widget()->children())
                if (auto *b = qobject_cast<QGroupBox *>(o))
                    out << b;
        return out;
    }
    int deskId(const QString &title)
    {
        TProgramConnection db;
        return static_cast<int>(
            db.GetTable(QStringLiteral("SELECT id FROM qor_desk WHERE title='%1'").arg(title)).FieldAsInteger(0));
    }
};

// --- the grid arithmetic -----------------------------------------------------------------------

struct GridCase {
    int width;
    QList<std::pair<int, QPoint>> positions; // card index, its place
};

class FloorGridTest : public FloorTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(FloorGridTest, ColumnsAndSpacingFollowTheWidth)
{
    for (int i = 0; i < 10; ++i)
        addDesk(QStringLiteral("T%1").arg(i), QStringLiteral("0"), QStringLiteral("0"));
    Tform_main *w = createMain();
    w->resize(GetParam().width, w->height());
    w->LoadDesksByCategory(0);
    ASSERT_EQ(w->centralWidget()->width(), GetParam().width) << "minimum " << w->minimumSizeHint().width() << " menu "
                                                             << w->menuBar->minimumSizeHint().width() << " client "
                                                             << w->centralWidget()->minimumSizeHint().width();
    const QList<QGroupBox *> c = cards();
    ASSERT_EQ(c.size(), 10);
    for (const auto &[i, place] : GetParam().positions) {
        EXPECT_EQ(c[i]->pos(), place) << "card " << i;
        EXPECT_EQ(c[i]->size(), QSize(120, 120));
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, FloorGridTest,
                         ::testing::Values(GridCase{279, {{0, {79, 10}}, {1, {79, 140}}}}, // one centred column
                                           GridCase{280, {{0, {6, 10}}, {1, {132, 10}}, {2, {6, 136}}}}, // two, spacing 6
                                           GridCase{1293, {{0, {19, 10}}, {1, {158, 10}}, {2, {297, 10}}, {8, {1131, 10}}, {9, {19, 149}}}}));

// --- what a card shows -------------------------------------------------------------------------

struct CardCase {
    const char *stat;  // as stored; empty for NULL
    const char *price; // SQL literal
    const char *statName;
    QColor colour;
    const char *total;
};

class FloorCardTest : public FloorTest, public ::testing::WithParamInterface<CardCase> {};

TEST_P(FloorCardTest, LabelsAndColour)
{
    const CardCase &c = GetParam();
    if (c.price[0] == '\'')
        SKIP_ON_SERVER("a text in a number column");
    addDesk(QStringLiteral("桌A"), QString::fromUtf8(c.stat), QString::fromUtf8(c.price), 0, 4);
    addDesk(QStringLiteral("桌B"), QStringLiteral("0"), QStringLiteral("1")); // built after a bad price too
    createMain();
    const QList<QGroupBox *> all = cards();
    ASSERT_EQ(all.size(), 2);
    QGroupBox *card = all.first();
    EXPECT_EQ(card->palette().color(QPalette::Window), c.colour);
    EXPECT_TRUE(card->autoFillBackground());
    EXPECT_EQ(card->title(), QString());
    EXPECT_EQ(cardText(card, TDeskCard::Status), QString::fromUtf8(c.statName));
    EXPECT_EQ(cardText(card, TDeskCard::Number), QStringLiteral("B桌A"));
    EXPECT_EQ(cardText(card, TDeskCard::Price), QString::fromUtf8(c.total));
    EXPECT_EQ(cardText(card, TDeskCard::Guests), QStringLiteral("4人"));
    EXPECT_EQ(cardText(card, TDeskCard::Title), QStringLiteral("桌A"));
}

INSTANTIATE_TEST_SUITE_P(Stats, FloorCardTest,
                         ::testing::Values(CardCase{"0", "12.5", "空闲", QColor(225, 255, 225), "￥12.50"},
                                           CardCase{"1", "3", "占用", QColor(225, 225, 255), "￥3.00"},
                                           CardCase{"2", "2.999", "其他", QColor(255, 225, 225), "￥2.99"},
                                           CardCase{"", "''", "其他", QColor(255, 225, 225), "￥0.00"},
                                           CardCase{"0", "'abc'", "空闲", QColor(225, 255, 225), "￥0.00"}));

TEST_F(FloorTest, LabelGeometryOfACard)
{
    addDesk(QStringLiteral("T"), QStringLiteral("0"), QStringLiteral("0"));
    createMain();
    auto *card = qobject_cast<TDeskCard *>(cards().first());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->size(), QSize(120, 120));
    EXPECT_TRUE(card->children().isEmpty() || card->findChildren<QWidget *>().isEmpty()); // one widget: the texts are painted
    const std::pair<TDeskCard::TPart, QRect> expected[] = {{TDeskCard::Status, {5, 5, 50, 20}},  {TDeskCard::Number, {60, 5, 50, 20}},
                                                           {TDeskCard::Price, {5, 95, 50, 20}},  {TDeskCard::Guests, {60, 95, 50, 20}},
                                                           {TDeskCard::Title, {0, 45, 120, 30}}};
    for (const auto &[part, rect] : expected)
        EXPECT_EQ(TDeskCard::partRect(part), rect) << part;
    const QFont title = TDeskCard::titleFont(card->font());
    EXPECT_TRUE(title.bold());
    EXPECT_EQ(title.pointSize(), 10);
    // The texts are there for accessibility too.
    EXPECT_EQ(card->accessibleName(), QStringLiteral("T"));
    EXPECT_EQ(card->accessibleDescription(), QStringLiteral("空闲，BT号，￥0.00，0人"));
}

// The faces a text is drawn in, by name.
QStringList facesOf(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun &run : layout.glyphRuns())
        faces << run.rawFont().familyName();
    faces.sort();
    return faces;
}

// Chinese text is drawn in the system's Simplified Chinese face whatever the locale (the tests run
// in C.UTF-8, where the system's own choice for Han characters is a Japanese face); the floor is
// drawn in that face alone, its digits and letters included, and the other windows keep Tahoma for
// theirs.
TEST_F(FloorTest, ChineseIsDrawnInTheSimplifiedChineseFace)
{
    const QString chinese = chineseFaceFamily();
    ASSERT_FALSE(chinese.isEmpty()) << "no Simplified Chinese face installed";
    addDesk(QStringLiteral("A桌12"), QStringLiteral("0"), QStringLiteral("0"));
    createMain();
    auto *card = qobject_cast<TDeskCard *>(cards().first());
    ASSERT_NE(card, nullptr);
    for (const QFont &f : {card->font(), TDeskCard::titleFont(card->font()), FMain->menuBar->font()})
        EXPECT_EQ(facesOf(QStringLiteral("A桌12 空闲 ￥8.00"), f), QStringList{chinese}) << f.toString().toStdString();
    QStringList both{chinese, QStringLiteral("Tahoma")};
    both.sort();
    EXPECT_EQ(facesOf(QStringLiteral("桌位 12"), installedFont(QStringLiteral("Tahoma"), 8)), both) << "the Latin letters in Tahoma";
    EXPECT_EQ(facesOf(QStringLiteral("桌位"), installedFont(QStringLiteral("Segoe UI"), 9)), QStringList{chinese}); // a face the system lacks
}

// --- updating and clicking -----------------------------------------------------------------------

TEST_F(FloorTest, UpdateDeskInfoChangesOneCardInPlace)
{
    addDesk(QStringLiteral("一号"), QStringLiteral("0"), QStringLiteral("0"));
    addDesk(QStringLiteral("二号"), QStringLiteral("0"), QStringLiteral("0"));
    Tform_main *w = createMain();
    const int id = deskId(QStringLiteral("二号"));
    QGroupBox *card = w->FindDeskGroupBox(id);
    ASSERT_NE(card, nullptr);
    w->UpdateDeskInfo(id, QStringLiteral("贵宾"), QStringLiteral("V1"), QStringLiteral("6"), TDeskStat::Occupied, TMoney::fromCents(8880));
    EXPECT_EQ(w->FindDeskGroupBox(id), card); // the same card, not a reload
    EXPECT_EQ(cardText(card, TDeskCard::Status), QStringLiteral("占用"));
    EXPECT_EQ(cardText(card, TDeskCard::Number), QStringLiteral("V1"));
    EXPECT_EQ(cardText(card, TDeskCard::Price), QStringLiteral("￥88.80"));
    EXPECT_EQ(cardText(card, TDeskCard::Guests), QStringLiteral("6人"));
    EXPECT_EQ(cardText(card, TDeskCard::Title), QStringLiteral("贵宾"));
    EXPECT_EQ(card->palette().color(QPalette::Window), QColor(225, 225, 255));
    EXPECT_EQ(cardText(cards().first(), TDeskCard::Title), QStringLiteral("一号"));

    w->UpdateDeskPrice(id, TMoney::fromCents(300));
    EXPECT_EQ(cardText(card, TDeskCard::Price), QStringLiteral("￥3.00"));
    w->UpdateDeskInfo(9999, QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("1"), TDeskStat::Occupied, TMoney::fromCents(100)); // no card: nothing
    EXPECT_EQ(cards().size(), 2);

    exec(QStringLiteral("UPDATE qor_desk SET title='重读', price=5.5, stat=0 WHERE id=%1").arg(id));
    w->RefreshDeskByID(id);
    EXPECT_EQ(cardText(card, TDeskCard::Title), QStringLiteral("重读"));
    EXPECT_EQ(cardText(card, TDeskCard::Price), QStringLiteral("￥5.50"));
}

TEST_F(FloorTest, EveryPartOfACardOpensTheSameTable)
{
    addDesk(QStringLiteral("T"), QStringLiteral("0"), QStringLiteral("0"));
    Tform_main *w = createMain();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QSignalSpy spy(w, &Tform_main::deskClicked);
    QGroupBox *card = cards().first();
    // Clicks go in through the window, as a user's do, at the border and at the middle of each text.
    QList<QPoint> points{QPoint(2, 60)};
    for (TDeskCard::TPart part : {TDeskCard::Status, TDeskCard::Number, TDeskCard::Price, TDeskCard::Guests, TDeskCard::Title})
        points << TDeskCard::partRect(part).center();
    for (const QPoint &p : points)
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, card->mapTo(w, p));
    ASSERT_EQ(spy.size(), 6);
    for (const QList<QVariant> &call : spy)
        EXPECT_EQ(call.first().toInt(), deskId(QStringLiteral("T")));
}

TEST_F(FloorTest, CategoryClickSelectsAndFilters)
{
    exec(QStringLiteral("INSERT INTO qor_desk_class (id, title, sort) VALUES (5, '大厅', 2), (6, '包间', 1)"));
    addDesk(QStringLiteral("厅1"), QStringLiteral("0"), QStringLiteral("0"), 5);
    addDesk(QStringLiteral("间1"), QStringLiteral("0"), QStringLiteral("0"), 6);
    addDesk(QStringLiteral("孤1"), QStringLiteral("0"), QStringLiteral("0"), 77); // its category is gone
    Tform_main *w = createMain();
    w->show();
    const QList<QLabel *> labels = w->FCategoryPanel->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("所有分类"));
    EXPECT_EQ(labels[1]->text(), QStringLiteral("包间")); // by sort
    EXPECT_EQ(labels[1]->geometry(), QRect(100, 2, 80, 25));
    EXPECT_EQ(labels[2]->geometry(), QRect(190, 2, 80, 25));
    EXPECT_EQ(w->FCategoryPanel->width(), 110 + 90 * 2);
    EXPECT_EQ(cards().size(), 3);

    QTest::mouseClick(labels[2], Qt::LeftButton);
    EXPECT_EQ(w->FCurrentCategoryID, 5);
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(cardText(cards().first(), TDeskCard::Title), QStringLiteral("厅1"));
    EXPECT_TRUE(labels[2]->font().bold());
    EXPECT_EQ(labels[2]->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_FALSE(labels[0]->font().bold());
    EXPECT_EQ(labels[0]->palette().color(QPalette::WindowText), QColor(0, 0, 0));

    // Clicking the selected category again reads it again, in the same cards and new ones.
    QGroupBox *first = cards().first();
    exec(QStringLiteral("UPDATE qor_desk SET cid=5"));
    QTest::mouseClick(labels[2], Qt::LeftButton);
    EXPECT_EQ(cards().size(), 3);
    EXPECT_EQ(cards().first(), first);
    EXPECT_EQ(w->centralWidget()->findChildren<QScrollArea *>().size(), 2); // the strip and the one card area

    QTest::mouseClick(labels[0], Qt::LeftButton);
    EXPECT_EQ(w->FCurrentCategoryID, 0);
    EXPECT_EQ(cards().size(), 3);
}

TEST_F(FloorTest, ResizeRebuildsOnceAfterTheDragPauses)
{
    addDesk(QStringLiteral("T"), QStringLiteral("0"), QStringLiteral("0"));
    Tform_main *w = createMain();
    w->show();
    QTest::qWait(150);
    const QPoint before = cards().first()->pos();
    w->resize(800, 600);
    w->resize(700, 600);
    EXPECT_TRUE(w->TimerResize->isActive());
    EXPECT_EQ(w->TimerResize->interval(), 100);
    EXPECT_EQ(cards().first()->pos(), before); // nothing laid out again while the drag goes on
    QTest::qWait(250);
    EXPECT_FALSE(w->TimerResize->isActive());
    EXPECT_EQ(cards().first()->pos(), QPoint((700 - 20 - 5 * 120) / 6, 10));
}

} // namespace

namespace {

// With more table categories than the window is wide the strip scrolls, its bar below the
// labels, and a long table title stays inside its card.
TEST_F(FloorTest, ManyCategoriesScrollAndLongTitlesStayInTheCard)
{
    for (int i = 1; i <= 15; ++i)
        exec(QStringLiteral("INSERT INTO qor_desk_class (id, title, sort) VALUES (%1, '区域%1', %1)").arg(i));
    addDesk(QStringLiteral("二楼靠窗大包厢豪华十二人桌"), QStringLiteral("0"), QStringLiteral("0"), 15);
    Tform_main *w = createMain();
    w->resize(1000, 700);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QScrollArea *strip = w->FCategoryScrollBox;
    QScrollBar *bar = strip->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(strip->viewport()->height(), 30);
    EXPECT_GE(bar->mapTo(strip, QPoint(0, 0)).y(), 30);

    QWheelEvent wheel(QPointF(50, 15), strip->mapToGlobal(QPointF(50, 15)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);

    QLabel *last = nullptr;
    for (QLabel *l : w->FCategoryPanel->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("区域15"))
            last = l;
    ASSERT_NE(last, nullptr);
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(w->FCurrentCategoryID, 15);
    const QRect seen(strip->viewport()->mapFromGlobal(last->mapToGlobal(QPoint(0, 0))), last->size());
    EXPECT_TRUE(strip->viewport()->rect().contains(seen));

    ASSERT_EQ(cards().size(), 1);
    auto *card = qobject_cast<TDeskCard *>(cards()[0]);
    ASSERT_NE(card, nullptr);
    const QString title = card->text(TDeskCard::Title);
    EXPECT_TRUE(title.endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(TDeskCard::titleFont(card->font())).horizontalAdvance(title), TDeskCard::partRect(TDeskCard::Title).width() - 6);
    EXPECT_EQ(card->toolTipText(), QStringLiteral("二楼靠窗大包厢豪华十二人桌"));
}

// A floor of many tables makes the first screenful of cards before it is painted and the rest
// right after; a card asked for before then is made at once, and every card ends in its place.
TEST_F(FloorTest, CardsBelowTheFoldFollowTheFirstPaint)
{
    ASSERT_TRUE(createProgramSchema());
    {
        TProgramConnection db;
        TUnitOfWork trans(db);
        for (int i = 1; i <= 120; ++i)
            db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, bh, sort, stat, price, nums) VALUES ('厅%1', '%1', %1, 0, 0, 0)").arg(i));
        trans.commit();
    }
    Tform_main *w = createMain();
    w->resize(1000, 700);
    w->LoadDesksByCategory(0);
    const int made = static_cast<int>(cards().size());
    EXPECT_GT(w->cardsToCome(), 0);
    EXPECT_EQ(made + w->cardsToCome(), 120);
    const int width = w->centralWidget()->width();
    const int cols = (width - 20) / 130;
    EXPECT_GE(made, cols * (w->FScrollBox->viewport()->height() / 130 + 1)) << "the first screen is whole";

    // The last table asked for by the service windows (a refresh of its card) before any paint.
    exec(QStringLiteral("UPDATE qor_desk SET stat = 1 WHERE title = '厅120'"));
    w->RefreshDeskByID(deskId(QStringLiteral("厅120")));
    EXPECT_EQ(w->cardsToCome(), 0);
    ASSERT_EQ(cards().size(), 120);
    auto *last = qobject_cast<TDeskCard *>(w->FindDeskGroupBox(deskId(QStringLiteral("厅120"))));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(TDeskCard::Status), QStringLiteral("占用"));

    // Laid out again while shown: the new cards below the fold come after the paint, in their places.
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    exec(QStringLiteral("DELETE FROM qor_desk WHERE title NOT IN ('厅1', '厅2')"));
    w->LoadDesksByCategory(0);
    EXPECT_EQ(cards().size(), 2);
    {
        TProgramConnection db;
        TUnitOfWork trans(db);
        for (int i = 3; i <= 120; ++i)
            db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, bh, sort, stat, price, nums) VALUES ('厅%1', '%1', %1, 0, 0, 0)").arg(i));
        trans.commit();
    }
    w->LoadDesksByCategory(0);
    EXPECT_GT(w->cardsToCome(), 0);
    QElapsedTimer t;
    t.start();
    while (w->cardsToCome() > 0 && t.elapsed() < 3000)
        QTest::qWait(10);
    EXPECT_EQ(w->cardsToCome(), 0);
    ASSERT_EQ(cards().size(), 120);
    auto *far = qobject_cast<TDeskCard *>(w->FindDeskGroupBox(deskId(QStringLiteral("厅120"))));
    ASSERT_NE(far, nullptr);
    const int shownWidth = w->centralWidget()->width(); // the shown window fits the screen
    const int shownCols = (shownWidth - 20) / 130;
    const int spacing = (shownWidth - 20 - shownCols * 120) / (shownCols + 1);
    EXPECT_EQ(far->pos(), QPoint((119 % shownCols) * (120 + spacing) + spacing, (119 / shownCols) * (120 + spacing) + 10));
    EXPECT_TRUE(far->isVisibleTo(w));
}

} // namespace

namespace {

// Two tills on one qorpos.db: what the other one writes shows on this floor within a second.
TEST_F(TMainWindowTest, TheFloorFollowsAnotherTill)
{
    addDesk(QStringLiteral("桌位01"), QStringLiteral("0"), QStringLiteral("0"));
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    ASSERT_FALSE(main->terminateRequested());
    main->show();
    auto *watcher = main->findChild<TDatabaseWatcher *>(QStringLiteral("DatabaseWatcher"));
    ASSERT_TRUE(watcher);
    QGroupBox *card = main->FindDeskGroupBox(1);
    ASSERT_TRUE(card);
    EXPECT_EQ(cardText(card, TDeskCard::Status), QStringLiteral("空闲"));
    {
        TProgramConnection other; // the other till
        other.UseDurableJournal();
        other.ExecSQL(QStringLiteral("UPDATE qor_desk SET stat = 1, price = 88.5, nums = 3 WHERE id = 1"));
    }
    QSignalSpy seen(watcher, &TDatabaseWatcher::changedElsewhere);
    ASSERT_TRUE(seen.wait(2500));
    card = main->FindDeskGroupBox(1);
    EXPECT_EQ(cardText(card, TDeskCard::Status), QStringLiteral("占用"));
    EXPECT_EQ(cardText(card, TDeskCard::Price), QStringLiteral("￥88.50"));
    // This till's own writes are not news to it.
    main->database().ExecSQL(QStringLiteral("UPDATE qor_desk SET nums = 4 WHERE id = 1"));
    seen.clear();
    EXPECT_FALSE(seen.wait(1500));

    // The other till takes an order and settles the table: this floor shows it free again.
    {
        TProgramConnection other;
        other.ExecSQL(QStringLiteral("INSERT INTO qor_caipin (id, title, price) VALUES (1, '鱼', 44.25)"));
        other.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat) VALUES (1, 1, '鱼', 44.25, 2, 88.5, 0)"));
        deskservice::UpdateDesk(other, 1);
        TSettlement s;
        s.deskId = 1;
        s.bh = QStringLiteral("01");
        s.now = QStringLiteral("2026-12-18 20:00:00");
        for (const TDeskLine &l : deskservice::LoadLines(other, 1).lines)
            s.lineIds << l.id;
        s.shownLineIds = s.lineIds;
        s.total = TMoney::fromCents(8850);
        s.due = TMoney::fromCents(8850);
        s.paytype = TPayType::WeChat;
        s.shishou = s.due;
        ASSERT_GT(deskservice::SettleOrder(other, s), 0);
    }
    seen.clear();
    ASSERT_TRUE(seen.wait(2500));
    card = main->FindDeskGroupBox(1);
    EXPECT_EQ(cardText(card, TDeskCard::Status), QStringLiteral("空闲"));
    EXPECT_EQ(cardText(card, TDeskCard::Price), QStringLiteral("￥0.00"));
}

} // namespace
