#include "catalogue/dish_windows.h"
#include "catalogue/category_windows.h"
#include "catalogue/table_windows.h"
#include "history/order_history_windows.h"
#include "data/schema.h"
#include "common/notice.h"
#include "history/order_service.h"
#include "common/paths.h"
#include "common/prompts.h"
#include "data/database.h"
#include "testsupport.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <memory>

namespace {

struct ListCase {
    const char *name;
    std::function<std::unique_ptr<TPagedListWindow>(TDatabase &)> make;
    const char *table;
    std::function<QString(int i)> row; // an INSERT for row i (1-based); titles are "项目<i>"
    bool soft;
    QList<int> zoneStarts; // the columns where a click zone begins
};

QString deskRow(int i)
{
    // A single arg call fills every %1, so row 3 gets the title 项目3, the bh '3' and the sort 3.
    return QStringLiteral("INSERT INTO qor_desk (title, bh, sort) VALUES ('项目%1', '%1', %1)").arg(i);
}

const ListCase kLists[] = {
    {"DishCategories", [](TDatabase &db) { return std::make_unique<TForm_caipin_class>(db); }, "qor_caipin_class",
     [](int i) { return QStringLiteral("INSERT INTO qor_caipin_class (title, sort) VALUES ('项目%1', %1)").arg(i); }, false, {3, 4}},
    {"TableCategories", [](TDatabase &db) { return std::make_unique<TForm_desk_class>(db); }, "qor_desk_class",
     [](int i) { return QStringLiteral("INSERT INTO qor_desk_class (title, sort) VALUES ('项目%1', %1)").arg(i); }, false, {3, 4}},
    {"Dishes", [](TDatabase &db) { return std::make_unique<TForm_caipin>(db); }, "qor_caipin",
     [](int i) { return QStringLiteral("INSERT INTO qor_caipin (title, price, sort) VALUES ('项目%1', %1.5, %1)").arg(i); }, true, {6, 7}},
    {"Tables", [](TDatabase &db) { return std::make_unique<TForm_desk>(db); }, "qor_desk", deskRow, true, {4, 6}},
    {"Orders", [](TDatabase &db) { return std::make_unique<TForm_Orders>(db); }, "qor_orders",
     [](int i) { return QStringLiteral("INSERT INTO qor_orders (title, price, bh, addtime, deleted) VALUES ('项目%1', 10, 'A', '', 0)").arg(i); },
     true, {5, 6, 7}},
};

class ListTest : public TProgramFolderTest, public ::testing::WithParamInterface<ListCase> {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        ASSERT_TRUE(createProgramSchema());
        clearPromptLog();
        setPromptAnswerer([](const TPromptCall &) { return true; });
    }
    void TearDown() override { setPromptAnswerer({}); }
    void fill(int n)
    {
        TProgramConnection db;
        TUnitOfWork t(db);
        for (int i = 1; i <= n; ++i)
            db.ExecSQL(GetParam().row(i));
        t.commit();
    }
    std::unique_ptr<TPagedListWindow> open()
    {
        auto w = GetParam().make(programDb());
        w->show();
        return w;
    }
    static QString state(TPagedListWindow &w)
    {
        return w.lblPageInfo->text() + QStringLiteral(" %1%2%3%4 rows %5")
                                           .arg(w.btnFirstPage->isEnabled())
                                           .arg(w.btnPrevPage->isEnabled())
                                           .arg(w.btnNextPage->isEnabled())
                                           .arg(w.btnLastPage->isEnabled())
                                           .arg(w.rows().size());
    }
    QString col(const QString &sql)
    {
        TProgramConnection db;
        return db.GetTable(sql).FieldAsString(0);
    }
};

TEST_P(ListTest, PageLabelAndButtons)
{
    auto hidden = GetParam().make(programDb());
    EXPECT_EQ(hidden->tblRows, nullptr); // the controls are made on first show
    EXPECT_TRUE(hidden->rows().isEmpty()); // or first use
    EXPECT_NE(hidden->tblRows, nullptr);
    auto w = open();
    EXPECT_EQ(state(*w), QStringLiteral("共0条记录，1/0页 0000 rows 0"));
    fill(20);
    w->btnRefreshClick();
    EXPECT_EQ(state(*w), QStringLiteral("共20条记录，1/1页 0000 rows 20"));
    fill(1); // 21 rows now (the 21st repeats "项目1")
    w->btnRefreshClick();
    EXPECT_EQ(state(*w), QStringLiteral("共21条记录，1/2页 0011 rows 20"));
    w->btnLastPageClick();
    EXPECT_EQ(state(*w), QStringLiteral("共21条记录，2/2页 1100 rows 1"));
    // Deleting the only row of the last page goes back to the new last page.
    w->DeleteItem(w->rows().first().first());
    EXPECT_EQ(state(*w), QStringLiteral("共20条记录，1/1页 0000 rows 20"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromUtf8(GetParam().table))),
              GetParam().soft ? QStringLiteral("21") : QStringLiteral("20"));
}

TEST_P(ListTest, KeywordSearch)
{
    fill(25);
    auto w = open();
    // The spaces around the keyword must be dropped, as no title contains them.
    w->edtKeyword->setText(QStringLiteral(" 项目2 "));
    w->btnSearchClick();
    EXPECT_EQ(state(*w), QStringLiteral("共7条记录，1/1页 0000 rows 7")); // 2, 20–25
    // Shorter than the order history's three-character index: found all the same.
    w->edtKeyword->setText(QStringLiteral("目2"));
    w->btnSearchClick();
    EXPECT_EQ(state(*w), QStringLiteral("共7条记录，1/1页 0000 rows 7"));
    // A keyword of blanks is no filter at all, so all 25 rows return on two pages.
    w->edtKeyword->setText(QStringLiteral("   "));
    w->btnSearchClick();
    EXPECT_EQ(state(*w), QStringLiteral("共25条记录，1/2页 0011 rows 20"));
    // What is typed is searched for, whatever it holds: quotes, SQL, a NUL.
    clearPromptLog();
    // Each text must match nothing. If the last were cut at its NUL, it would search for 项目 and
    // find all 25 rows.
    const QString typedTexts[] = {QString(3, QLatin1Char('\'')), QStringLiteral("项目1'; DROP TABLE qor_desk; --"),
                                  QStringLiteral("项目") + QChar(0) + QStringLiteral("2")};
    for (const QString &typed : typedTexts) {
        w->edtKeyword->setText(typed);
        w->btnSearchClick();
        EXPECT_EQ(w->rows().size(), 0) << typed.toStdString();
    }
    EXPECT_TRUE(promptLog().isEmpty()); // no error box
    // The table is still there with its 25 rows, so the typed SQL was not run.
    EXPECT_EQ(programDb().GetTable(QStringLiteral("SELECT count(*) FROM ") + QString::fromUtf8(GetParam().table)).FieldAsInteger(0), 25);
    // A new show lists everything again, whatever the keyword box says.
    w->edtKeyword->setText(QStringLiteral("项目2"));
    // The filter is put in force before hiding, so that the full list after the show proves it was
    // dropped while the text stayed.
    w->btnSearchClick();
    w->hide();
    w->show();
    EXPECT_EQ(state(*w), QStringLiteral("共25条记录，1/2页 0011 rows 20"));
    EXPECT_EQ(w->edtKeyword->text(), QStringLiteral("项目2"));
}

TEST_P(ListTest, ACancelledDeleteSaysSoAndKeepsTheRow)
{
    fill(1);
    auto w = open();
    setPromptAnswerer([](const TPromptCall &) { return false; });
    const int cols = w->tblRows->model()->columnCount();
    w->HandleListViewClick(0, w->columnStart(cols - 1) + w->tblRows->columnWidth(cols - 1) / 2);
    EXPECT_EQ(promptLog().last().text, QStringLiteral("确认要删除吗？"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("您取消了操作"));
    EXPECT_EQ(w->rows().size(), 1);
}

TEST_P(ListTest, ClickZones)
{
    fill(1);
    auto w = open();
    QStringList acted;
    w->onEdit = [&](int id) { acted << QStringLiteral("edit %1").arg(id); };
    w->onDetail = [&](int id) { acted << QStringLiteral("detail %1").arg(id); };
    w->onPrint = [&](int id) { acted << QStringLiteral("print %1").arg(id); };
    const int cols = w->tblRows->model()->columnCount();
    // Boundaries belong to no zone; then the middle of each column, left to right.
    for (int c : GetParam().zoneStarts)
        w->HandleListViewClick(0, w->columnStart(c));
    EXPECT_TRUE(acted.isEmpty());
    EXPECT_TRUE(promptLog().isEmpty());
    for (int c = 0; c < cols; ++c)
        w->HandleListViewClick(0, w->columnStart(c) + w->tblRows->columnWidth(c) / 2);
    const QString name = QString::fromUtf8(GetParam().name);
    QStringList expected;
    if (name == QStringLiteral("Orders"))
        expected = {"detail 1", "print 1"};
    else if (name == QStringLiteral("Tables"))
        expected = {"edit 1", "edit 1"}; // "排序号" edits too
    else
        expected = {"edit 1"};
    EXPECT_EQ(acted, expected);
    // The delete column asked once, and the row went.
    EXPECT_EQ(promptLog().size(), 1);
    EXPECT_EQ(promptLog().first().text, QStringLiteral("确认要删除吗？"));
    EXPECT_EQ(w->rows().size(), 0);
    const QString left = joinRows(QStringLiteral("SELECT count(*), max(%2) FROM %1")
                                 .arg(QString::fromUtf8(GetParam().table), GetParam().soft ? QStringLiteral("deleted") : QStringLiteral("id")), QStringLiteral(","), QStringLiteral(":"));
    EXPECT_EQ(left, GetParam().soft ? QStringLiteral("1:1") : QStringLiteral("0:"));
}

INSTANTIATE_TEST_SUITE_P(Windows, ListTest, ::testing::ValuesIn(kLists), [](const auto &info) { return std::string(info.param.name); });

TEST(ListWindows, CaptionsSizesAndRows)
{
    QTemporaryDir dir;
    setProgramFolder(dir.path());
    ASSERT_TRUE(createProgramSchema());
    {
        TProgramConnection db;
        db.ExecSQL(QStringLiteral("INSERT INTO qor_caipin_class (id, title) VALUES (3, '热菜')"));
        db.ExecSQL(QStringLiteral("INSERT INTO qor_caipin (title, price, cid, sort, issku) VALUES ('鱼', 12.5, 3, 1, 1), ('虾', 'abc', 0, 2, 0), ('蟹', 8, 0, 3, 0)"));
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (id, title, price, bh, addtime, ordid) VALUES (1, 'a', 2.999, 'A1', '2024-05-01 13:05:09', 'x'), (2, 'b', 3, 'A2', '', 'y')"));
    }
    TProgramConnection db;
    TForm_caipin dishes(db);
    dishes.show();
    EXPECT_EQ(dishes.windowTitle(), QStringLiteral("菜品管理"));
    EXPECT_EQ(dishes.size(), QSize(906, 682));
    ASSERT_EQ(dishes.rows().size(), 3);
    EXPECT_EQ(dishes.rows()[0], (QStringList{"1", "鱼", "￥12.50", "热菜", "1", "多规格"}));
    EXPECT_EQ(dishes.rows()[1], (QStringList{"2", "虾", "￥0.00", "", "2", "无"})); // a REAL column reads text as 0
    EXPECT_EQ(dishes.tblRows->verticalHeader()->defaultSectionSize(), 28);
    TForm_Orders orders(db);
    orders.show();
    ASSERT_EQ(orders.rows().size(), 2);
    EXPECT_EQ(orders.rows()[0].first(), QStringLiteral("2")); // newest first
    EXPECT_EQ(orders.rows()[1], (QStringList{"1", "a", "￥2.99", "A1", "2024-05-01 13:05:09"}));
    TForm_caipin_class classes(db);
    classes.show();
    EXPECT_EQ(classes.tblRows->verticalHeader()->defaultSectionSize(), 32);
}

} // namespace

namespace {

// Drawn with the faces the program registers at start (Tahoma), the widest values a list shows
// fit their columns whole.
TEST(ListWidthsTest, TheWidestValuesFitTheirColumns)
{
    QTemporaryDir dir;
    setProgramFolder(dir.path());
    ASSERT_TRUE(createProgramSchema());
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Tahoma"))) << "fonts-wine's Tahoma is not registered";
    TProgramConnection db;
    db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (title, price, bh, addtime, deleted) VALUES ('2025-11-21 12:30:45结算订单', 9999.99, '188', "
                              "'2025-11-21 12:30:45', 0)"));
    db.ExecSQL(QStringLiteral("INSERT INTO qor_caipin (title, price, sort) VALUES ('鱼', 999999.99, 1)")); // a dish under a million
    struct {
        std::unique_ptr<TPagedListWindow> window;
        int column;
    } cases[] = {{std::make_unique<TForm_Orders>(db), 4}, {std::make_unique<TForm_Orders>(db), 2}, {std::make_unique<TForm_caipin>(db), 2}};
    for (auto &c : cases) {
        c.window->show();
        ASSERT_FALSE(c.window->rows().isEmpty());
        const QString widest = c.window->rows().first().value(c.column);
        QFont f = c.window->tblRows->font();
        f.setPointSize(9);
        const int room = c.window->tblRows->columnWidth(c.column) - 4; // the painter's left padding
        EXPECT_LE(QFontMetrics(f).horizontalAdvance(widest), room) << widest.toStdString() << " in " << c.window->objectName().toStdString();
        EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("Tahoma"));
    }
}

} // namespace

namespace {

// A list long enough for its scroll bar: the columns leave it room, the 删除 column shows whole.
TEST(ListWidthsTest, TheScrollBarCoversNoColumn)
{
    QTemporaryDir dir;
    setProgramFolder(dir.path());
    ASSERT_TRUE(createProgramSchema());
    TProgramConnection db;
    for (int i = 1; i <= 20; ++i)
        db.ExecSQL(QStringLiteral("INSERT INTO qor_caipin_class (title, sort) VALUES ('分类%1', %1)").arg(i));
    TForm_caipin_class list(db);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_EQ(list.rows().size(), 20);
    QApplication::processEvents();
    ASSERT_TRUE(list.tblRows->verticalScrollBar()->isVisible());
    int total = 0;
    for (int c = 0; c < list.tblRows->horizontalHeader()->count(); ++c)
        total += list.tblRows->columnWidth(c);
    EXPECT_LE(total, list.tblRows->viewport()->width());
}


// A search through the order history's title index leaves the total open: each page says how
// many rows there are at least, the page that shows the last rows says how many there are, and
// 尾页 counts them.
class OrderSearchTest : public TProgramFolderTest {
protected:
    // Orders 1 to count, titled and deleted as given, in one transaction.
    void addOrders(int count, const std::function<QString(int)> &title, const std::function<bool(int)> &deleted = {})
    {
        TProgramConnection db;
        TUnitOfWork t(db);
        for (int i = 1; i <= count; ++i)
            db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (title, price, bh, addtime, deleted) VALUES (?, 10, 'A', '', ?)"),
                       {title(i), qint64(deleted && deleted(i) ? 1 : 0)});
        t.commit();
    }
};

TEST_F(OrderSearchTest, ASearchThroughTheIndexSaysWhatItKnows)
{
    SKIP_ON_SERVER("the title index is the file's; the server counts the matches");
    ASSERT_TRUE(createProgramSchema());
    addOrders(
        50, [](int i) { return QStringLiteral("2024-05-%1 结算订单").arg(i, 2, 10, QLatin1Char('0')); }, [](int i) { return i > 45; });
    setPromptAnswerer([](const TPromptCall &) { return true; });
    TForm_Orders w(programDb());
    w.show();
    auto state = [&] {
        return w.lblPageInfo->text() + QStringLiteral(" %1%2%3%4 rows %5 first %6")
                                           .arg(w.btnFirstPage->isEnabled())
                                           .arg(w.btnPrevPage->isEnabled())
                                           .arg(w.btnNextPage->isEnabled())
                                           .arg(w.btnLastPage->isEnabled())
                                           .arg(w.rows().size())
                                           .arg(w.rows().isEmpty() ? QString() : w.rows().first().at(0));
    };
    EXPECT_EQ(state(), QStringLiteral("共45条记录，1/3页 0011 rows 20 first 45")); // the total kept by the file
    // Pages in the far half are read from the other end: the same rows in the same order.
    w.btnNextPageClick();
    EXPECT_EQ(state(), QStringLiteral("共45条记录，2/3页 1111 rows 20 first 25"));
    EXPECT_EQ(w.rows().last().at(0), QStringLiteral("6"));
    w.btnLastPageClick();
    EXPECT_EQ(state(), QStringLiteral("共45条记录，3/3页 1100 rows 5 first 5"));
    EXPECT_EQ(w.rows().last().at(0), QStringLiteral("1"));
    w.edtKeyword->setText(QStringLiteral("结算订单"));
    w.btnSearchClick();
    EXPECT_EQ(state(), QStringLiteral("至少21条记录，第1页 0011 rows 20 first 45"));
    w.btnNextPageClick();
    EXPECT_EQ(state(), QStringLiteral("至少41条记录，第2页 1111 rows 20 first 25"));
    w.btnNextPageClick();
    EXPECT_EQ(state(), QStringLiteral("共45条记录，3/3页 1100 rows 5 first 5"));
    w.btnFirstPageClick();
    w.btnLastPageClick();
    EXPECT_EQ(state(), QStringLiteral("共45条记录，3/3页 1100 rows 5 first 5"));
    EXPECT_EQ(w.rows().last().at(0), QStringLiteral("1"));
    // The last page was read from the other end of the index and turned round; the page before it
    // reads on from the newest again, the count kept.
    w.btnPrevPageClick();
    EXPECT_EQ(state(), QStringLiteral("共45条记录，2/3页 1111 rows 20 first 25"));
    EXPECT_EQ(w.rows().last().at(0), QStringLiteral("6"));
    // Quotes are part of the phrase searched for; a deleted order is never found.
    w.edtKeyword->setText(QStringLiteral("5-4\" OR \"订单"));
    w.btnSearchClick();
    EXPECT_EQ(state(), QStringLiteral("共0条记录，1/0页 0000 rows 0 first "));
    w.edtKeyword->setText(QStringLiteral("2024-05-46"));
    w.btnSearchClick();
    EXPECT_EQ(state(), QStringLiteral("共0条记录，1/0页 0000 rows 0 first "));
    w.edtKeyword->setText(QStringLiteral("2024-05-45"));
    w.btnSearchClick();
    EXPECT_EQ(state(), QStringLiteral("共1条记录，1/1页 0000 rows 1 first 45"));
    setPromptAnswerer({});
}

// The page label once the count from beside the window has been taken (or after 5 s).
QString labelOnceCounted(const TForm_Orders &w)
{
    for (int waited = 0; w.lblPageInfo->text().startsWith(QStringLiteral("至少")) && waited < 5000; waited += 10)
        QTest::qWait(10);
    QTest::qWait(50); // a count of an earlier reading, were it taken, would be by now
    return w.lblPageInfo->text();
}

// The matches are counted on another thread once the search's first page shows: the label says
// how many a moment later without a click, 尾页 then reads only its page, and a count of an
// earlier search or one overtaken by a deleted row is not taken.
TEST_F(OrderSearchTest, TheMatchesAreCountedBesideTheWindow)
{
    SKIP_ON_SERVER("the title index is the file's; the server counts the matches");
    ASSERT_TRUE(createProgramSchema());
    addOrders(50, [](int i) { return QStringLiteral("2024-%1-01 结算订单").arg(i % 2 ? QStringLiteral("05") : QStringLiteral("06")); });
    setPromptAnswerer([](const TPromptCall &) { return true; });
    TForm_Orders w(programDb());
    w.show();
    w.edtKeyword->setText(QStringLiteral("2024-05"));
    w.btnSearchClick();
    EXPECT_EQ(w.lblPageInfo->text(), QStringLiteral("至少21条记录，第1页"));
    EXPECT_EQ(labelOnceCounted(w), QStringLiteral("共25条记录，1/2页"));
    EXPECT_TRUE(w.btnLastPage->isEnabled());
    w.btnLastPageClick();
    EXPECT_EQ(w.lblPageInfo->text(), QStringLiteral("共25条记录，2/2页"));
    EXPECT_EQ(w.rows().size(), 5);
    // Two characters go through LIKE, and are counted beside the window as well.
    w.edtKeyword->setText(QStringLiteral("05"));
    w.btnSearchClick();
    EXPECT_EQ(labelOnceCounted(w), QStringLiteral("共25条记录，1/2页"));
    w.edtKeyword->setText(QStringLiteral("2024-05"));

    // Two searches before either count is back: the label ends with the second one's.
    w.btnSearchClick();
    w.edtKeyword->setText(QStringLiteral("结算订单"));
    w.btnSearchClick();
    EXPECT_EQ(labelOnceCounted(w), QStringLiteral("共50条记录，1/3页"));

    // A row deleted while the count is under way: the list is read again and counted again.
    w.btnSearchClick();
    programDb().ExecSQL(QStringLiteral("UPDATE qor_orders SET deleted = 1 WHERE id = 50"));
    w.btnRefreshClick();
    EXPECT_EQ(labelOnceCounted(w), QStringLiteral("共49条记录，1/3页"));

    // A count that cannot open the file (gone from its place while the window's connection still
    // reads it) hands nothing over and makes no empty file there; 尾页 counts on the window's own.
    ASSERT_TRUE(QFile::rename(sqlitename, sqlitename + QStringLiteral(".away")));
    w.edtKeyword->setText(QStringLiteral("2024-05"));
    w.btnSearchClick();
    QTest::qWait(300);
    EXPECT_EQ(w.lblPageInfo->text(), QStringLiteral("至少21条记录，第1页"));
    EXPECT_FALSE(QFile::exists(sqlitename));
    w.btnLastPageClick();
    EXPECT_EQ(w.lblPageInfo->text(), QStringLiteral("共25条记录，2/2页"));
    ASSERT_TRUE(QFile::rename(sqlitename + QStringLiteral(".away"), sqlitename));
    setPromptAnswerer({});
}

// A search through the title index reads the index first, with or without a cashier's filter:
// started from the orders, a count ran the match once for every order (seconds at 10,000).
TEST_F(OrderSearchTest, TheTitleIndexIsReadFirst)
{
    SKIP_ON_SERVER("the title index is the file's");
    ASSERT_TRUE(createProgramSchema());
    for (const int cashier : {0, 7}) {
        const TListQuery q = orderservice::OrderList(cashier);
        const QString page = q.indexedBaseSQL + QStringLiteral(" WHERE ") + q.indexedCondition;
        for (const QString &sql : {QStringLiteral("SELECT COUNT(*) FROM (") + page + QStringLiteral(") AS page"),
                                   page + QStringLiteral(" ORDER BY ") + q.indexedOrder + QStringLiteral(" LIMIT 20"),
                                   QStringLiteral("SELECT * FROM (") + page + QStringLiteral(" ORDER BY ") + q.indexedReverseOrder
                                       + QStringLiteral(" LIMIT 20) AS page ORDER BY ") + q.indexedOuterOrder}) {
            TQueryResult plan = programDb().GetTable(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, {QStringLiteral("\"结算订单\"")});
            QStringList steps;
            for (; !plan.Eof(); plan.Next())
                if (!plan.FieldAsString(3).startsWith(QStringLiteral("CO-ROUTINE"))) // the page read from the other end
                    steps << plan.FieldAsString(3);
            ASSERT_GE(steps.size(), 2) << sql.toStdString();
            EXPECT_TRUE(steps[0].startsWith(QStringLiteral("SCAN f VIRTUAL TABLE"))) << steps.join(QStringLiteral(" / ")).toStdString();
            EXPECT_EQ(steps[1], QStringLiteral("SEARCH o USING INTEGER PRIMARY KEY (rowid=?)")) << steps.join(QStringLiteral(" / ")).toStdString();
        }
    }
}

// A short keyword is matched literally: "%" and "_" are only themselves, in the history and in
// the catalogue; deleting the only row of a search's last page shows the new last page.
TEST_F(OrderSearchTest, AShortKeywordIsMatchedLiterallyAndADeletedLastRowMovesBack)
{
    ASSERT_TRUE(createProgramSchema());
    addOrders(22, [](int i) { return i <= 21 ? QStringLiteral("2024-05-01 结算订单 %1").arg(i) : QStringLiteral("打九折_100%"); });
    programDb().ExecSQL(QStringLiteral("INSERT INTO qor_caipin (title, price, deleted) VALUES ('鱼', 10, 0), ('半价%', 5, 0)"));
    setPromptAnswerer([](const TPromptCall &) { return true; });
    TForm_Orders w(programDb());
    w.show();
    for (const auto &[keyword, found] : {std::pair{QStringLiteral("%"), 1}, std::pair{QStringLiteral("_1"), 1}, std::pair{QStringLiteral("\\"), 0},
                                         std::pair{QStringLiteral("21"), 1}, std::pair{QString(QChar(0)) + QStringLiteral("x"), 0},
                                         std::pair{QStringLiteral("结算") + QChar(0), 0}})
    {
        w.edtKeyword->setText(keyword);
        w.btnSearchClick();
        EXPECT_EQ(w.lblPageInfo->text().section(QLatin1Char(','), 0, 0).left(2 + QString::number(found).size()), QStringLiteral("共%1条").arg(found)) << keyword.toStdString();
    }
    TForm_caipin dishes(programDb());
    dishes.show();
    dishes.edtKeyword->setText(QStringLiteral("%"));
    dishes.btnSearchClick();
    ASSERT_EQ(dishes.rows().size(), 1);
    EXPECT_EQ(dishes.rows().first().at(1), QStringLiteral("半价%"));

    // 22 orders found through the index: the last page holds the oldest, alone; deleted, the list
    // shows the first page again with the 21 left.
    w.edtKeyword->setText(QStringLiteral("结算订单"));
    w.btnSearchClick();
    w.btnLastPageClick();
    ASSERT_EQ(w.lblPageInfo->text(), QStringLiteral("共21条记录，2/2页"));
    ASSERT_EQ(w.rows().size(), 1);
    w.DeleteItem(w.rows().first().at(0));
    EXPECT_EQ(w.lblPageInfo->text(), QStringLiteral("共20条记录，1/1页"));
    EXPECT_EQ(w.rows().size(), 20);
    setPromptAnswerer({});
}

// One cashier's list reads that cashier's kept total, as the whole list reads its own: never a
// count of every order they settled.
TEST_F(OrderSearchTest, ACashiersListReadsTheirKeptTotal)
{
    SKIP_ON_SERVER("the kept totals are the file's; the server counts");
    ASSERT_TRUE(createProgramSchema());
    for (int i = 1; i <= 25; ++i)
        programDb().ExecSQL(QStringLiteral("INSERT INTO qor_orders (title, price, bh, addtime, deleted, cashierid) VALUES ('订单', 10, 'A', '', 0, ?)"), {qint64(i % 2 ? 7 : 8)});
    setPromptAnswerer([](const TPromptCall &) { return true; });
    TForm_Orders w(programDb());
    w.show();
    w.cmbCashier->addItem(QStringLiteral("小李"), 7);
    w.cmbCashier->setCurrentIndex(w.cmbCashier->count() - 1);
    w.cashierChosen();
    EXPECT_EQ(w.lblPageInfo->text(), QStringLiteral("共13条记录，1/1页"));
    programDb().ExecSQL(QStringLiteral("UPDATE qor_orders_cashier_total SET n = 41 WHERE cashierid = 7")); // what the list reads
    w.btnRefreshClick();
    EXPECT_EQ(w.lblPageInfo->text(), QStringLiteral("共41条记录，1/3页"));
    setPromptAnswerer({});
}

} // namespace
