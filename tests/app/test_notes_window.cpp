// 做法口味: a note added with its price and category, refused with its reason, changed and deleted.
#include "apptest.h"

#include "catalogue/notes_window.h"
#include "common/notice.h"
#include "app/main_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

class NotesWindowTest : public TMainWindowTest {};

TEST_F(NotesWindowTest, ANoteIsAddedRefusedChangedAndDeleted)
{
    exec(QStringLiteral("INSERT INTO qor_caipin_class (id, title, sort) VALUES (1, '热菜', 1), (2, '酒水', 2)"));
    createMain();
    TForm_notes w(FMain->database());
    w.show();
    ASSERT_EQ(w.cmbNoteCategory->count(), 3); // 全部分类, 热菜, 酒水
    w.edtNoteTitle->setText(QStringLiteral(" 加蛋 "));
    w.edtNotePrice->setText(QStringLiteral("2"));
    w.cmbNoteCategory->setCurrentIndex(1);
    QTest::mouseClick(w.btnSaveNote, Qt::LeftButton);
    EXPECT_EQ(joinRows(QStringLiteral("SELECT title, price, cid FROM qor_note")), QStringLiteral("加蛋:2:1"));
    ASSERT_EQ(w.tblNotes->rowCount(), 1);
    EXPECT_EQ(w.tblNotes->item(0, 2)->text(), QStringLiteral("热菜"));

    // Refused: no name, a price that is not an amount; nothing written.
    w.edtNotePrice->setText(QStringLiteral("两元"));
    QTest::mouseClick(w.btnSaveNote, Qt::LeftButton);
    EXPECT_EQ(laymsgLastText(), QStringLiteral("加价必须是不小于0、最多两位小数的金额"));
    QTest::mouseClick(w.btnNewNote, Qt::LeftButton);
    QTest::mouseClick(w.btnSaveNote, Qt::LeftButton);
    EXPECT_EQ(laymsgLastText(), QStringLiteral("保存失败: 请填写做法名称"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT count(*) FROM qor_note")), QStringLiteral("1"));

    // Chosen again, changed to every category at 2.50; then deleted.
    w.tblNotes->selectRow(0);
    EXPECT_EQ(w.edtNoteTitle->text(), QStringLiteral("加蛋"));
    w.edtNotePrice->setText(QStringLiteral("2.5"));
    w.cmbNoteCategory->setCurrentIndex(0);
    QTest::mouseClick(w.btnSaveNote, Qt::LeftButton);
    EXPECT_EQ(joinRows(QStringLiteral("SELECT title, price, cid FROM qor_note")), QStringLiteral("加蛋:2.5:0"));
    answer({true});
    QTest::mouseClick(w.btnDeleteNote, Qt::LeftButton);
    EXPECT_EQ(joinRows(QStringLiteral("SELECT count(*) FROM qor_note")), QStringLiteral("0"));
    EXPECT_EQ(w.tblNotes->rowCount(), 0);
}

} // namespace
