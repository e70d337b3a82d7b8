/*
 * Lists the dish and dining table categories, edits one category in a small window, and holds the
 * helpers the dish editor shares. The opener sets editid before showing the editor; each show then
 * fills the form, either blank with the next sort number or from the stored row. The save button
 * validates, writes through catalogueservice and, only on success, calls onSaved. Exceptions from
 * the database end here, as a notice, an error text or a default value.
 */
#include "catalogue/category_windows.h"

#include "data/query_builder.h"
#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/paths.h"
#include "data/database.h"
#include "common/widget_helpers.h"
#include "catalogue/catalogue_service.h"
#include "common/screen_fit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Both category lists are built from this one configuration and differ only in name, caption, size
// and table.
TListConfig categoryConfig(const char *objectName, const char *caption, QSize size, const char *table)
{
    TListConfig c;
    c.objectName = QString::fromUtf8(objectName);
    c.caption = QString::fromUtf8(caption);
    c.clientSize = size;
    c.query = catalogueservice::CategoryList(QString::fromUtf8(table));
    c.columns = {{QStringLiteral("编号"), 50}, {QStringLiteral("分类名称"), 70}, {QStringLiteral("排序号"), 80},
                 {QStringLiteral("编辑"), 50, TListIcon::Edit}, {QStringLiteral("删除"), 50, TListIcon::Delete}};
    // The numbers are column positions counted from 0: 3 is the edit icon and 4 the delete icon.
    // Moving a column above means changing them here too.
    c.zones = {{3, TListAction::Edit}, {4, TListAction::Delete}};
    c.softDelete = false;
    c.category = true;
    c.iconSize = 32;
    // The texts have to come in the order of the first three columns. Fields are looked up by
    // name, so the order in the SELECT does not matter.
    c.convert = [](const TQueryResult &t) {
        return QStringList{t.FieldAsString(t.FieldIndex(QStringLiteral("id"))), t.FieldAsString(t.FieldIndex(QStringLiteral("title"))),
                           t.FieldAsString(t.FieldIndex(QStringLiteral("sort")))};
    };
    c.addCaption = QStringLiteral("添加分类");
    return c;
}
} // namespace

TForm_caipin_class::TForm_caipin_class(TDatabase &db, QWidget *parent)
    : TPagedListWindow(db, categoryConfig("Form_caipin_class", "菜品分类", QSize(907, 685), "qor_caipin_class"), parent)
{
}

TForm_desk_class::TForm_desk_class(TDatabase &db, QWidget *parent)
    : TPagedListWindow(db, categoryConfig("Form_desk_class", "桌位分类", QSize(906, 682), "qor_desk_class"), parent)
{
}

// ---------------------------------------------------------------------------------------------

QPushButton *editorButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry, const QColor &colour)
{
    QPushButton *b = flatButton(parent, caption, geometry, colour);
    // The object name is how findChild or a style sheet can single out this button.
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

int MaxSortValue(TDatabase *db, const QString &table)
{
    // The value is only a suggestion for a new row, so a failed read is swallowed and the editor
    // still opens, proposing 1.
    try {
        return db ? catalogueservice::MaxSort(*db, table) : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

bool FillCategories(QComboBox *box, TDatabase *db, const QString &table, QString *error)
{
    // Emptied first, because an editor shown again fills the same box again.
    box->clear();
    // Without a database the box stays empty, and that does not count as a failure.
    if (!db)
        return true;
    try {
        // The whole list is read before the first entry is added, so a failed read leaves the box
        // empty and not half filled.
        for (const auto &[id, title] : catalogueservice::LoadCategories(*db, table))
            box->addItem(title, id);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    // Qt selects the first entry added to an empty box. Without this reset a new dish would
    // silently get the first category.
    box->setCurrentIndex(-1);
    return true;
}

// Only the pointers in the kind are copied, so its texts have to outlive the editor; the two
// subclasses pass literals.
TCategoryEditor::TCategoryEditor(TDatabase &db, const TKind &kind, QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FKind(kind)
{
    setObjectName(QString::fromUtf8(kind.objectName));
    setWindowTitle(QString::fromUtf8(kind.designCaption));
    setFixedSize(364, 181);
    fitToScreen(this);
    FDatabase = &db;
}

// The controls are made when the editor is first shown.
void TCategoryEditor::build()
{
    edtTitle = labelledEdit(this, "edtTitle", QStringLiteral("分类名称："), QRect(88, 15, 220, 21));
    edtSort = labelledEdit(this, "edtSort", QStringLiteral("排序编号："), QRect(88, 65, 220, 21));
    connect(editorButton(this, "btnAdd", QStringLiteral("提交保存"), QRect(88, 115, FKind.buttonWidth, 35), QColor(30, 159, 255)),
            &QPushButton::clicked, this, &TCategoryEditor::btnAddClick);
}

TCategoryEditor::~TCategoryEditor() = default;

void openEditorFor(QWidget *editor, int editid, const QString &addCaption, const QString &editCaption, QLineEdit *sort, int maxSort,
                   const std::function<void()> &clearForm, const std::function<void()> &loadRow)
{
    if (editid <= 0) {
        editor->setWindowTitle(addCaption);
        // Has to come before the sort number is set, because the forms' clearing puts 0 there. A
        // highest value of 7 then gives 8, and an empty table gives 1.
        clearForm();
        sort->setText(QString::number(maxSort + 1));
    } else {
        editor->setWindowTitle(editCaption);
        loadRow();
    }
}

void TCategoryEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The controls must exist by now, since edtSort is passed by value. The highest sort number is
    // queried only for a new row.
    openEditorFor(this, editid, QString::fromUtf8(FKind.addCaption), QString::fromUtf8(FKind.editCaption), edtSort, editid <= 0 ? GetMaxSortValue() : 0,
                  [this] { ClearForm(); }, [this] { LoadDataToForm(); });
}

void TCategoryEditor::ClearForm()
{
    edtTitle->clear();
    edtSort->setText(QStringLiteral("0"));
}

int TCategoryEditor::GetMaxSortValue()
{
    return MaxSortValue(FDatabase, QString::fromUtf8(FKind.table));
}

void TCategoryEditor::LoadDataToForm()
{
    if (editid <= 0 || !FDatabase)
        return;
    std::optional<TCategoryRecord> category;
    try {
        category = catalogueservice::LoadCategory(*FDatabase, QString::fromUtf8(FKind.table), editid);
    } catch (const std::exception &e) {
        laymsg(QStringLiteral("加载失败: ") + QString::fromUtf8(e.what()), 0, this);
        return;
    }
    if (!category)
        return;
    edtTitle->setText(category->title);
    edtSort->setText(category->sort);
}

bool TCategoryEditor::ValidateForm()
{
    if (edtTitle->text().trimmed().isEmpty()) {
        laymsg(QStringLiteral("请输入分类名称！"), 0, this);
        edtTitle->setFocus();
        return false;
    }
    // The kind decides whether blanks around the number are removed before the test or passed to
    // it as typed.
    const QString sort = FKind.trimSort ? edtSort->text().trimmed() : edtSort->text();
    if (!IsInt(sort)) {
        laymsg(QStringLiteral("排序值必须为整数！"), 0, this);
        edtSort->setFocus();
        return false;
    }
    return true;
}

void TCategoryEditor::SaveDataFromForm()
{
    if (!FDatabase)
        return;
    // An id of 0 makes the service insert. The sort text is trimmed for both kinds here, and falls
    // back to 0 if it is no integer.
    TCategoryRecord category{editid > 0 ? editid : 0, edtTitle->text(),
                             IsInt(edtSort->text().trimmed()) ? edtSort->text().trimmed() : QStringLiteral("0")};
    // A write that fails says so, instead of the success notice.
    try {
        catalogueservice::SaveCategory(*FDatabase, QString::fromUtf8(FKind.table), category);
    } catch (const std::exception &e) {
        laymsg(QStringLiteral("保存失败: ") + QString::fromUtf8(e.what()), 0, this);
        return;
    }
    // Here editid still has the value the editor opened with, which tells an addition from an
    // edit.
    laymsg(editid <= 0 ? QStringLiteral("添加成功") : QStringLiteral("保存成功"), 0, this);
    if (onSaved)
        onSaved();
}

void TCategoryEditor::btnAddClick()
{
    if (ValidateForm())
        SaveDataFromForm();
}

// The last two values are the kind's trimSort, off for dishes, and the width of the save button in
// pixels.
TForm_caipin_class_edit::TForm_caipin_class_edit(TDatabase &db, QWidget *parent)
    : TCategoryEditor(db, {"Form_caipin_class_edit", "菜品分类添加/编辑", "添加菜品分类", "编辑菜品分类", "qor_caipin_class", false, 201}, parent)
{
}

TForm_desk_class_edit::TForm_desk_class_edit(TDatabase &db, QWidget *parent)
    : TCategoryEditor(db, {"Form_desk_class_edit", "添加/编辑桌位分类", "添加桌位分类", "编辑桌位分类", "qor_desk_class", true, 220}, parent)
{
}
