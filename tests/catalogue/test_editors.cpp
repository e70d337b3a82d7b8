/*
 * Drives the dish, category and table editors and the order detail window as a user would: it
 * fills their public controls, calls their click handlers, then checks the last notice, the stored
 * rows and what the window shows. Each test starts from a new schema made by the EditorTest
 * fixture, whose scripted answerer replies to confirmation prompts. An editor opens in add mode
 * unless editid is set before show(), since showing is what loads the record or proposes a sort
 * value. The order detail differs: Ordid is set and getdata() called before its contents are read.
 */
#include "catalogue/dish_windows.h"
#include "catalogue/category_windows.h"
#include "catalogue/table_windows.h"
#include "history/order_history_windows.h"
#include "data/schema.h"
#include "common/notice.h"
#include "common/paths.h"
#include "common/prompts.h"
#include "data/database.h"
#include "testsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

class EditorTest : public TProgramFolderTest {
protected:
    // The base set-up comes first because the schema is created in the program folder. The prompt
    // log is emptied so that promptLog().last() can only be a prompt of the running test.
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        ASSERT_TRUE(createProgramSchema());
        clearPromptLog();
        // The lambda reads the member at each prompt, not once here, so a test can change its
        // reply halfway through.
        setPromptAnswerer([this](const TPromptCall &) { return answer; });
    }
    // The installed answerer points at this fixture, so it has to go before the object does.
    void TearDown() override { setPromptAnswerer({}); }
    void exec(const QString &sql)
    {
        TProgramConnection db;
        db.ExecSQL(sql);
    }
    // Gives the first column of the first row as text, which is why counts are compared with
    // strings such as "1".
    QString col(const QString &sql)
    {
        TProgramConnection db;
        return db.GetTable(sql).FieldAsString(0);
    }
    bool answer = true;
};

// --- sort proposals and validation --------------------------------------------------------------

TEST_F(EditorTest, SortProposals)
{
    TForm_caipin_class_edit cls(programDb());
    cls.show();
    // With no rows the proposal is 1; otherwise it is the highest sort plus one.
    EXPECT_EQ(cls.edtSort->text(), QStringLiteral("1"));
    EXPECT_EQ(cls.windowTitle(), QStringLiteral("添加菜品分类"));
    // The highest sort sits on the deleted row: 41 + 1 = 42. Looking at live rows alone would
    // propose 7 + 1 = 8.
    exec(QStringLiteral("INSERT INTO qor_desk (title, sort, deleted) VALUES ('旧', 41, 1), ('新', 7, 0)"));
    TForm_desk_edit desk(programDb());
    desk.show();
    EXPECT_EQ(desk.edtSort->text(), QStringLiteral("42")); // deleted tables count
    // The only dish is a deleted one, so 10 shows that it counts here too; an empty list would
    // give 1.
    exec(QStringLiteral("INSERT INTO qor_caipin (title, sort, deleted) VALUES ('旧', 9, 1)"));
    TForm_caipin_edit dish(programDb());
    dish.show();
    EXPECT_EQ(dish.edtSort->text(), QStringLiteral("10"));
}

// What is typed into the three boxes, as UTF-8, and the notice expected after the click.
struct DishCheck {
    const char *title, *price, *sort, *notice;
};

class DishValidationTest : public EditorTest, public ::testing::WithParamInterface<DishCheck> {};

TEST_P(DishValidationTest, FirstFailureIsShown)
{
    TForm_caipin_edit dish(programDb());
    dish.show();
    dish.edtTitle->setText(QString::fromUtf8(GetParam().title));
    dish.edtPrice->setText(QString::fromUtf8(GetParam().price));
    dish.edtSort->setText(QString::fromUtf8(GetParam().sort));
    dish.btnAddClick();
    EXPECT_EQ(laymsgLastText(), QString::fromUtf8(GetParam().notice));
    // The expected notice also decides the row count: a refused dish must leave the table empty.
    const bool ok = QString::fromUtf8(GetParam().notice) == QStringLiteral("保存成功");
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_caipin")), ok ? QStringLiteral("1") : QStringLiteral("0"));
    if (ok) {
        EXPECT_EQ(joinRows(QStringLiteral("SELECT title, sort FROM qor_caipin"), QStringLiteral(","), QStringLiteral("|")), QStringLiteral(" 鱼 |0")); // title as typed
    }
}

// Each refused case has a single bad field, so the notice identifies the check that caught it. The
// last case is accepted: spaces around a title are stored, though a title of spaces alone is
// refused, and an empty sort is stored as 0.
INSTANTIATE_TEST_SUITE_P(Cases, DishValidationTest,
                         ::testing::Values(DishCheck{"   ", "1", "1", "请输入菜品名称！"}, DishCheck{"鱼", " ", "1", "请输入菜品价格！"},
                                           DishCheck{"鱼", "abc", "1", "价格格式不正确！"}, DishCheck{"鱼", "-1", "1", "价格不能为负数！"},
                                           DishCheck{"鱼", "12", "1.5", "排序值必须是整数！"}, DishCheck{" 鱼 ", "12", "", "保存成功"}));

TEST_F(EditorTest, CategoryAndTableValidation)
{
    TForm_caipin_class_edit dishClass(programDb());
    dishClass.show();
    dishClass.edtTitle->setText(QStringLiteral("热菜"));
    // An empty sort is refused here, whereas the dish and table editors store it as 0.
    dishClass.edtSort->setText(QString());
    dishClass.btnAddClick();
    EXPECT_EQ(laymsgLastText(), QStringLiteral("排序值必须为整数！"));
    dishClass.edtSort->setText(QStringLiteral(" 5 ")); // the dish category editor checks the text as typed
    dishClass.btnAddClick();
    EXPECT_EQ(laymsgLastText(), QStringLiteral("排序值必须为整数！"));

    TForm_desk_class_edit deskClass(programDb());
    deskClass.show();
    deskClass.edtTitle->setText(QStringLiteral("大厅"));
    // The same text the dish category editor refused is accepted for a table category and stored
    // as 5.
    deskClass.edtSort->setText(QStringLiteral(" 5 "));
    deskClass.btnAddClick();
    EXPECT_EQ(laymsgLastText(), QStringLiteral("添加成功"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT title, sort FROM qor_desk_class"), QStringLiteral(","), QStringLiteral(":")), QStringLiteral("大厅:5"));

    TForm_desk_edit desk(programDb());
    desk.show();
    desk.edtTitle->setText(QStringLiteral("A1"));
    desk.edtSort->setText(QString());
    int saved = 0;
    desk.onSaved = [&] { ++saved; };
    desk.btnAddClick();
    desk.btnAddClick(); // add mode stays: a second row
    // Count, highest sort and highest number: two rows, both with sort 0, and the number left
    // empty. A new proposal put in the box after the first save would have given the second row a
    // higher sort.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT count(*), max(sort), max(bh) FROM qor_desk"), QStringLiteral(","), QStringLiteral(":")), QStringLiteral("2:0:"));
    EXPECT_EQ(saved, 2);
}

TEST_F(EditorTest, TableEditorLoadsAndKeepsAGoneCategoryOut)
{
    exec(QStringLiteral("INSERT INTO qor_desk_class (id, title) VALUES (1, '大厅'), (2, '包间')"));
    // Table 6 points at category 99, which does not exist.
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, sort, cid) VALUES (5, '五号', '05', 3, 2), (6, '六号', '06', 4, 99)"));
    TForm_desk_edit desk(programDb());
    desk.editid = 5;
    desk.show();
    EXPECT_EQ(desk.windowTitle(), QStringLiteral("编辑桌位"));
    EXPECT_EQ(desk.edtNumber->text(), QStringLiteral("05"));
    EXPECT_EQ(desk.com_cid->currentText(), QStringLiteral("包间"));
    // Changing editid alone loads nothing; the window is hidden and shown again to read the other
    // table.
    desk.hide();
    desk.editid = 6;
    desk.show();
    EXPECT_EQ(desk.com_cid->currentIndex(), -1);
    // With nothing selected the save writes 0, so the dangling 99 does not survive it.
    desk.btnAddClick();
    EXPECT_EQ(col(QStringLiteral("SELECT cid FROM qor_desk WHERE id=6")), QStringLiteral("0"));
}

// --- dishes and their specifications ----------------------------------------------------------

// A price typed with more than two decimals is kept as the bill charges it (cut to the cent), so
// the editor, the dish card and the bill show one amount.
TEST_F(EditorTest, ATypedPriceIsKeptAsTheBillChargesIt)
{
    TForm_caipin_edit dish(programDb());
    dish.show();
    dish.edtTitle->setText(QStringLiteral("豆浆"));
    // Rounding would make this 20.00; cutting gives 19.99.
    dish.edtPrice->setText(QStringLiteral("19.999"));
    dish.btnAddSkuClick();
    dish.skuRows()[0]->NameEdit->setText(QStringLiteral("大杯"));
    dish.skuRows()[0]->PriceEdit->setText(QStringLiteral("2.345"));
    dish.btnAddClick();
    EXPECT_EQ(laymsgLastText(), QStringLiteral("保存成功"));
    // in ten-thousandths, so a third decimal would show
    EXPECT_EQ(formatRow(programDb(), QStringLiteral("%d"), QStringLiteral("SELECT round(price * 10000) FROM qor_caipin")), QStringLiteral("199900"));
    // 2.345 is cut to 2.34, hence 23400; kept whole it would read 23450, and rounded up 23500. The
    // SQL round() absorbs the binary error of the stored fraction.
    EXPECT_EQ(formatRow(programDb(), QStringLiteral("%d"), QStringLiteral("SELECT round(price * 10000) FROM qor_caipin_sku")), QStringLiteral("23400"));
    dish.hide();
    // Reopens the saved dish by its id, so the price checked next comes from the database and not
    // from the text typed earlier.
    dish.editid = static_cast<int>(col(QStringLiteral("SELECT id FROM qor_caipin")).toInt());
    dish.show();
    EXPECT_EQ(dish.edtPrice->text(), QStringLiteral("19.99"));
}

TEST_F(EditorTest, DishSavedTwiceInAddModeIsStoredOnce)
{
    TForm_caipin_edit dish(programDb());
    int saved = 0;
    dish.onSaved = [&] { ++saved; };
    dish.show();
    dish.edtTitle->setText(QStringLiteral("水煮鱼"));
    dish.edtPrice->setText(QStringLiteral("58"));
    dish.btnAddSkuClick();
    dish.skuRows()[0]->NameEdit->setText(QStringLiteral("大份"));
    dish.skuRows()[0]->PriceEdit->setText(QStringLiteral("68"));
    dish.btnAddClick();
    // Changed between the two saves to tell an update from a skipped write: one specification must
    // remain, at 70 and not 68.
    dish.skuRows()[0]->PriceEdit->setText(QStringLiteral("70"));
    dish.btnAddClick();
    EXPECT_EQ(saved, 2);
    // One dish after two saves, unlike the table editor, which adds a row at each click.
    EXPECT_EQ(joinRows(QStringLiteral("SELECT count(*), max(issku) FROM qor_caipin"), QStringLiteral(","), QStringLiteral(":")), QStringLiteral("1:1"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT count(*), max(price), max(rootid) FROM qor_caipin_sku"), QStringLiteral(","), QStringLiteral(":")), QStringLiteral("1:70:1"));
    // An added row must be filled in or removed: its empty name stops the whole save.
    dish.btnAddSkuClick(); // left empty
    dish.btnAddClick();
    EXPECT_EQ(laymsgLastText(), QStringLiteral("请输入做法名称！"));
}

// A dish and its specifications are one save: a specification that cannot be written leaves no
// half-saved dish behind, and the editor stays in add mode.
TEST_F(EditorTest, ADishIsSavedWithAllItsSpecificationsOrNotAtAll)
{
    // Makes the database refuse just the specification titled 特大. It is the second one added, so
    // the failure comes after an acceptable row and the save has something to undo.
    refuseWrites(QStringLiteral("no_big"), QStringLiteral("INSERT"), QStringLiteral("qor_caipin_sku"), QStringLiteral("spec refused"),
                 QStringLiteral("NEW.title = '特大'"));
    TForm_caipin_edit dish(programDb());
    dish.show();
    dish.edtTitle->setText(QStringLiteral("水煮鱼"));
    dish.edtPrice->setText(QStringLiteral("58"));
    for (const char *name : {"大份", "特大"}) {
        dish.btnAddSkuClick();
        dish.skuRows().back()->NameEdit->setText(QString::fromUtf8(name));
        dish.skuRows().back()->PriceEdit->setText(QStringLiteral("68"));
    }
    dish.btnAddClick();
    EXPECT_TRUE(laymsgLastText().startsWith(QStringLiteral("保存失败: "))) << laymsgLastText().toStdString();
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_caipin")), QStringLiteral("0"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_caipin_sku")), QStringLiteral("0"));
    // An id kept from the undone insert would make the next save update a dish that is not there.
    EXPECT_EQ(dish.editid, 0);

    // Only the refused row is renamed. 大份 must be written again too, so its row may not pass for
    // stored after the failed save.
    dish.skuRows().back()->NameEdit->setText(QStringLiteral("小份"));
    dish.btnAddClick();
    EXPECT_EQ(laymsgLastText(), QStringLiteral("保存成功"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT count(*), max(issku) FROM qor_caipin"), QStringLiteral(","), QStringLiteral(":")), QStringLiteral("1:1"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT title FROM qor_caipin_sku ORDER BY id")), QStringLiteral("大份,小份"));
}

TEST_F(EditorTest, RemovingRowsRestacksAndTheFlagFollows)
{
    exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, issku) VALUES (1, '鸡', 30, 1)"));
    exec(QStringLiteral("INSERT INTO qor_caipin_sku (id, title, price, rootid) VALUES (11, '小', 20, 1), (12, '中', 30, 1), (13, '大', 40, 1)"));
    TForm_caipin_edit dish(programDb());
    dish.editid = 1;
    dish.show();
    ASSERT_EQ(dish.skuRows().size(), 3u);

    answer = false;
    // The handler finds the row from the button passed to it, as a real click would supply it.
    dish.SkuDeleteButtonClick(dish.skuRows()[0]->DeleteButton);
    EXPECT_EQ(dish.skuRows().size(), 3u); // No keeps it
    EXPECT_EQ(promptLog().last().text, QStringLiteral("确定要删除做法 \"小\" 吗？"));

    answer = true;
    // Three rows less one, plus the new one, makes three again, now 中, 大 and an empty row.
    dish.SkuDeleteButtonClick(dish.skuRows()[0]->DeleteButton);
    dish.btnAddSkuClick();
    ASSERT_EQ(dish.skuRows().size(), 3u);
    QList<int> tops;
    QStringList names;
    for (const auto &r : dish.skuRows()) {
        tops << r->NameEdit->y();
        names << r->NameEdit->objectName();
    }
    // Rows are 40 pixels apart starting at 10, so the remaining two moved up and the new one took
    // the third place.
    EXPECT_EQ(tops, (QList<int>{10, 50, 90}));
    // Names are numbered afresh after a removal; otherwise the first row would still be SkuName_2.
    EXPECT_EQ(names, (QStringList{"SkuName_1", "SkuName_2", "SkuName_3"}));
    EXPECT_EQ(dish.skuRows()[0]->PriceEdit->x(), 290);
    EXPECT_EQ(dish.skuRows()[0]->DeleteButton->x(), 400);
    EXPECT_EQ(col(QStringLiteral("SELECT deleted FROM qor_caipin_sku WHERE id=11")), QStringLiteral("1")); // stored at once

    // Every stored specification removed: the dish stops offering them at once, without a save.
    for (int i = 0; i < 2; ++i)
        dish.SkuDeleteButtonClick(dish.skuRows()[0]->DeleteButton);
    // Index 0 was removed twice because the rows close up, which took 中 and 大. The unsaved empty
    // row is still in the editor and does not hold the flag at 1.
    EXPECT_EQ(col(QStringLiteral("SELECT issku FROM qor_caipin WHERE id=1")), QStringLiteral("0"));
}

// --- the order detail --------------------------------------------------------------------------

TEST_F(EditorTest, OrderDetailShowsOneOrderAndAllItsLines)
{
    exec(QStringLiteral("INSERT INTO qor_orders (id, title, ordid, price, shishou, zhaoling, addtime, bh, nums, yj) VALUES "
                        "(1, '第一单', '20240501130509123', 88.5, 100, 11.5, '2024-05-01 13:05:09', 'A1', 4, '50.5'), "
                        "(2, '第二单', '20240502130509456', 20, 20, 0, '2024-05-02 13:05:09', 'A2', 2, '0')"));
    // Order 1 has three lines with different stat values and order 2 has one, so both a filter on
    // stat and a mix-up of orders would change the row counts below.
    exec(QStringLiteral("INSERT INTO qor_orders_detail (title, oneprice, quantity, price, sku, stat, rootid) VALUES "
                        "('鱼', 3.335, 2, 6.67, '大份', 0, 1), ('虾', 10, 1, 10, '', 7, 1), ('蟹', 5, 1, 5, '', 8, 1), ('饭', 2, 10, 20, '', 3, 2)"));
    TForm_orders_detail d(programDb());
    // This is the row id as text, which the lines refer to by rootid, and not the long number in
    // the ordid column.
    d.Ordid = QStringLiteral("1");
    d.getdata();
    d.show();
    // Looks labels up by object name and uses the result at once, so the name must exist in the
    // window.
    auto value = [&](const char *n) { return d.findChild<QLabel *>(QString::fromUtf8(n))->text(); };
    EXPECT_EQ(value("labOrderNumber"), QStringLiteral("20240501130509123"));
    EXPECT_EQ(value("edtPrice"), QStringLiteral("￥88.50"));
    EXPECT_EQ(value("edtChange"), QStringLiteral("￥11.50"));
    EXPECT_EQ(value("edtDeposit"), QStringLiteral("￥50.5")); // as stored
    ASSERT_EQ(d.tblRows->rowCount(), 3); // returned and removed lines too
    // 3.335 is cut to the cent, not rounded to 3.34.
    EXPECT_EQ(d.tblRows->item(0, 1)->text(), QStringLiteral("￥3.33"));
    EXPECT_EQ(d.tblRows->item(0, 4)->text(), QStringLiteral("大份"));
    d.Ordid = QStringLiteral("2");
    d.getdata();
    // Reading another order replaces the lines; appending would give four.
    ASSERT_EQ(d.tblRows->rowCount(), 1);
    EXPECT_EQ(d.tblRows->item(0, 0)->text(), QStringLiteral("饭"));
    EXPECT_EQ(value("edtNumber"), QStringLiteral("A2"));
}

} // namespace

namespace {

// No control of the dish editor covers another, in the specification rows as elsewhere.
TEST_F(EditorTest, NoControlOfTheDishEditorCoversAnother)
{
    TForm_caipin_edit dish(programDb());
    dish.show();
    dish.btnAddSkuClick();
    dish.btnAddSkuClick();
    QList<QWidget *> controls;
    // The search goes through all levels, so controls inside containers are included. Children of
    // a combo box are left out because they lie on top of it by design.
    for (QWidget *w : dish.findChildren<QWidget *>())
        if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QLabel *>(w) || qobject_cast<QPushButton *>(w) || qobject_cast<QComboBox *>(w))
            && w->isVisibleTo(&dish) && !qobject_cast<QComboBox *>(w->parentWidget()))
            controls << w;
    // Starting j after i compares each pair once and no control with itself.
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j) {
            // geometry() is relative to the parent, so rectangles are comparable only between
            // siblings.
            if (controls[i]->parentWidget() != controls[j]->parentWidget())
                continue;
            // Edges that merely touch do not intersect. The message adds a label's text, which
            // identifies labels that have no object name.
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->objectName().toStdString() << "/" << qPrintable(qobject_cast<QLabel *>(controls[i]) ? qobject_cast<QLabel *>(controls[i])->text() : QString())
                << " and " << controls[j]->objectName().toStdString() << "/" << qPrintable(qobject_cast<QLabel *>(controls[j]) ? qobject_cast<QLabel *>(controls[j])->text() : QString());
        }
}

} // namespace
