/*
 * Lists the dishes and edits one dish together with its specifications, each shown as a row of
 * controls in a scrolling area. Showing the editor fills the category box, clears the old rows and
 * then loads the dish or a blank form, in that order. Adding a row changes only the form until the
 * dish is saved, whereas deleting a stored one is written at once. Saving collects the form into
 * one record, and the ids that come back are put into the editor and its rows, so the next save
 * updates them.
 */
#include "catalogue/dish_windows.h"

#include "common/pricing.h"

#include "data/query_builder.h"
#include "catalogue/category_windows.h"
#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "common/prompts.h"
#include "data/database.h"
#include "common/widget_helpers.h"
#include "catalogue/catalogue_service.h"
#include "common/screen_fit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

namespace {
TListConfig caipinConfig()
{
    TListConfig c;
    c.objectName = QStringLiteral("Form_caipin");
    c.caption = QStringLiteral("菜品管理");
    c.clientSize = QSize(906, 682);
    c.query = catalogueservice::DishList();
    c.columns = {{QStringLiteral("编号"), 50},     {QStringLiteral("菜品名称"), 70}, {QStringLiteral("菜品价格"), 80},
                 {QStringLiteral("所属分类"), 150}, {QStringLiteral("排序号"), 50},   {QStringLiteral("多规格"), 80},
                 {QStringLiteral("编辑"), 50, TListIcon::Edit}, {QStringLiteral("删除"), 50, TListIcon::Delete}};
    // Column positions counted from 0: 6 is the edit icon and 7 the delete icon, so they have to
    // follow any change to the columns above.
    c.zones = {{6, TListAction::Edit}, {7, TListAction::Delete}};
    c.iconSize = 32;
    // Gives the texts for the first six columns, in their order; the two icon columns get none. A
    // price or flag that is not a number throws instead of being shown as 0.
    c.convert = [](const TQueryResult &t) {
        auto text = [&](const char *f) { return t.FieldAsString(t.FieldIndex(QString::fromUtf8(f))); };
        double price = 0;
        if (!TryStrToFloatC(text("price"), price))
            throw std::runtime_error("price is not a number");
        const QString issku = text("issku");
        if (!IsInt(issku))
            throw std::runtime_error("issku is not a number");
        // The price is shown with two decimals, so 29.8 becomes ￥29.80. Only a flag of exactly 1
        // reads as having several specifications.
        return QStringList{text("id"), text("title"), QStringLiteral("￥") + QString::number(price, 'f', 2), text("cname"), text("sort"),
                           issku.trimmed().toInt() == 1 ? QStringLiteral("多规格") : QStringLiteral("无")};
    };
    c.addCaption = QStringLiteral("添加菜品");
    c.refresh1Caption = QStringLiteral("菜品分类");
    c.refresh2Caption = QStringLiteral("做法口味");
    return c;
}
} // namespace

TForm_caipin::TForm_caipin(TDatabase &db, QWidget *parent) : TPagedListWindow(db, caipinConfig(), parent) {}

// ---------------------------------------------------------------------------------------------

TSkuControlGroup::TSkuControlGroup(QWidget *owner, int id, const QString &name, const QString &price, bool isNew, int n)
    : SkuId(id), IsNew(isNew)
{
    // The controls become children of the owner, while this object only arranges and removes them.
    // The number n keeps the object names of the rows apart.
    NameEdit = new QLineEdit(name, owner);
    NameEdit->setObjectName(QStringLiteral("SkuName_%1").arg(n));
    NameEdit->resize(160, 21); // ends before the price's caption: no control covers another
    FNameLabel = new QLabel(QStringLiteral("做法名称："), owner);
    FNameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PriceEdit = new QLineEdit(price, owner);
    PriceEdit->setObjectName(QStringLiteral("SkuPrice_%1").arg(n));
    PriceEdit->resize(100, 21);
    FPriceLabel = new QLabel(QStringLiteral("价格："), owner);
    FPriceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DeleteButton = new QPushButton(QStringLiteral("删除"), owner);
    DeleteButton->setObjectName(QStringLiteral("SkuDelete_%1").arg(n));
    DeleteButton->resize(60, 25);
    // Qt leaves a child hidden when it is added to a parent already on screen, so each control has
    // to be shown explicitly.
    for (QWidget *w : {static_cast<QWidget *>(NameEdit), static_cast<QWidget *>(FNameLabel), static_cast<QWidget *>(PriceEdit),
                       static_cast<QWidget *>(FPriceLabel), static_cast<QWidget *>(DeleteButton)})
        w->show();
}

TSkuControlGroup::~TSkuControlGroup()
{
    // The delete button may be the one whose click is being handled: let that finish first.
    for (QWidget *w : {static_cast<QWidget *>(NameEdit), static_cast<QWidget *>(FNameLabel), static_cast<QWidget *>(PriceEdit),
                       static_cast<QWidget *>(FPriceLabel), static_cast<QWidget *>(DeleteButton)}) {
        // Hidden at once, because deleteLater waits for the event loop and the old row would
        // otherwise stay visible beneath the rows that move up.
        w->hide();
        w->deleteLater();
    }
}

void TSkuControlGroup::setTop(int top)
{
    NameEdit->move(80, top); // 80–240, "价格：" 245–287, the price from 290
    FNameLabel->setGeometry(0, top, 77, 21);
    PriceEdit->move(80 + 200 + 10, top);
    FPriceLabel->setGeometry(290 - 45, top, 42, 21);
    // The button is 25 pixels high and the edits 21, so starting 2 higher lines up their middles.
    DeleteButton->move(290 + 100 + 10, top - 2);
}

TForm_caipin_edit::TForm_caipin_edit(TDatabase &db, QWidget *parent) : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form_caipin_edit"));
    setWindowTitle(QStringLiteral("菜品添加/编辑"));
    setFixedSize(850, 566);
    fitToScreen(this);
    // Only the connection is stored here. No control exists before the first show, so callers must
    // not touch the fields earlier.
    FDatabase = &db;
}

// The controls are made when the editor is first shown.
void TForm_caipin_edit::build()
{
    edtTitle = labelledEdit(this, "edtTitle", QStringLiteral("菜品名称："), QRect(88, 8, 321, 21));
    edtPrice = labelledEdit(this, "edtPrice", QStringLiteral("菜品价格："), QRect(571, 8, 113, 21), QStringLiteral("0"));
    auto *label = new QLabel(QStringLiteral("所属分类："), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->move(25, 53);
    com_cid = new QComboBox(this);
    com_cid->setObjectName(QStringLiteral("com_cid"));
    com_cid->setGeometry(91, 50, 145, 21);
    edtSort = labelledEdit(this, "edtSort", QStringLiteral("排序号："), QRect(571, 50, 113, 21), QStringLiteral("0"));
    chk_iszk = new QCheckBox(QStringLiteral("参与整单折扣"), this);
    chk_iszk->setObjectName(QStringLiteral("chk_iszk"));
    chk_iszk->setToolTip(QStringLiteral("不勾选：结账打折时此菜品按原价计算"));
    chk_iszk->setGeometry(700, 52, 140, 18);
    // Ticked is the default, as in TDishRecord: a dish takes the bill's discount unless someone
    // opts it out.
    chk_iszk->setChecked(true);
    connect(editorButton(this, "btnAddSku", QStringLiteral("新增菜品做法"), QRect(88, 84, 98, 28), QColor(135, 184, 127)),
            &QPushButton::clicked, this, &TForm_caipin_edit::btnAddSkuClick);
    scrollSpecs = new QScrollArea(this);
    scrollSpecs->setObjectName(QStringLiteral("scrollSpecs"));
    scrollSpecs->setGeometry(88, 118, 745, 405);
    scrollSpecs->setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget below takes ownership of it. The specification rows
    // are children of this widget, not of the window.
    FSkuArea = new QWidget;
    // It is 20 pixels narrower than the scroll area, which leaves room for the vertical scroll
    // bar. The height is set anew as rows come and go.
    FSkuArea->resize(725, 10);
    scrollSpecs->setWidget(FSkuArea);
    connect(editorButton(this, "btnAdd", QStringLiteral("提交保存"), QRect(88, 529, 83, 29), QColor(30, 159, 255)), &QPushButton::clicked,
            this, &TForm_caipin_edit::btnAddClick);
}

TForm_caipin_edit::~TForm_caipin_edit()
{
    // A row's destructor still calls its widgets, so the rows have to go while FSkuArea and its
    // children are alive.
    FSkuControls.clear();
}

void TForm_caipin_edit::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Has to come before the dish is loaded, because LoadDataToForm looks the dish's category up
    // among the entries of this box.
    LoadCid();
    // Loading only appends rows, so without this a window shown twice would list each
    // specification twice.
    ClearSkuControls();
    openEditorFor(this, editid, QStringLiteral("添加菜品"), QStringLiteral("编辑菜品"), edtSort, editid <= 0 ? GetMaxSortValue() : 0,
                  [this] { ClearForm(); }, [this] { LoadDataToForm(); });
}

void TForm_caipin_edit::LoadCid()
{
    QString error;
    // The editor stays open with an empty category box after this notice.
    if (!FillCategories(com_cid, FDatabase, QStringLiteral("qor_caipin_class"), &error))
        laymsg(QStringLiteral("加载类别失败: ") + error, 0, this);
}

int TForm_caipin_edit::GetMaxSortValue()
{
    return MaxSortValue(FDatabase, QStringLiteral("qor_caipin"));
}

void TForm_caipin_edit::ClearForm()
{
    edtTitle->clear();
    edtPrice->setText(QStringLiteral("0"));
    edtSort->setText(QStringLiteral("0"));
    chk_iszk->setChecked(true);
    // No entry chosen; saved like this, the dish gets cid 0.
    com_cid->setCurrentIndex(-1);
    ClearSkuControls();
}

void TForm_caipin_edit::LoadDataToForm()
{
    if (editid <= 0 || !FDatabase)
        return;
    std::optional<TDishRecord> dish;
    try {
        dish = catalogueservice::LoadDish(*FDatabase, editid);
    } catch (const std::exception &e) {
        laymsg(QStringLiteral("加载失败: ") + QString::fromUtf8(e.what()), 0, this);
        return;
    }
    if (!dish)
        return;
    edtTitle->setText(dish->title);
    edtPrice->setText(FloatToStrG(dish->price.toYuan()));
    edtSort->setText(QString::number(dish->sort));
    chk_iszk->setChecked(dish->discountable);
    // If the dish's category no longer exists, findData gives -1 and the box shows no choice.
    com_cid->setCurrentIndex(com_cid->findData(dish->cid));
    // These rows are stored already, so they are added as not new and keep their ids for the
    // update.
    for (const TSpecRecord &spec : dish->specs)
        AddSkuControl(spec.id, spec.title, FloatToStrG(spec.price.toYuan()), false);
}

void TForm_caipin_edit::AddSkuControl(int SkuId, const QString &SkuName, const QString &SkuPrice, bool IsNew)
{
    // The number only counts up while rows are added or deleted, so a name is not reused: after
    // rows 0, 1 and 2, deleting row 1 makes the next one SkuName_3.
    auto row = std::make_unique<TSkuControlGroup>(FSkuArea, SkuId, SkuName, SkuPrice, IsNew, FSkuNumber++);
    QPushButton *button = row->DeleteButton;
    // The button identifies the row, because a row's position in the list changes when one before
    // it is deleted.
    connect(button, &QPushButton::clicked, this, [this, button] { SkuDeleteButtonClick(button); });
    row->setTop(FNextSkuTop);
    FSkuControls.push_back(std::move(row));
    // Rows stand 40 pixels apart, so from a cleared form they start at 10, 50 and 90.
    FNextSkuTop += 40;
    // The scroll area goes by this widget's size. Without the resize a new row would lie outside
    // it and could not be scrolled to; three rows make it 130 high.
    FSkuArea->resize(725, std::max(FNextSkuTop, 10));
}

void TForm_caipin_edit::SkuDeleteButtonClick(QPushButton *button)
{
    // Finds the row by its button's address; a button that belongs to no row is ignored.
    auto it = std::find_if(FSkuControls.begin(), FSkuControls.end(), [button](const auto &r) { return r->DeleteButton == button; });
    if (it == FSkuControls.end())
        return;
    TSkuControlGroup &row = **it;
    if (!askOkCancel(this, QStringLiteral("确定要删除做法 \"%1\" 吗？").arg(row.NameEdit->text().trimmed())))
        return;
    // Only a stored specification needs the database. A row that was never saved has no id above 0
    // and just leaves the form.
    if (row.SkuId > 0 && !row.IsDeleted && FDatabase) {
        // The dish's flag follows at once, so a dish without specifications never offers an
        // empty specification dialog.
        try {
            // The database comes first and the row is removed only after it succeeds, so the form
            // does not hide a specification that is still stored. This does not wait for the save
            // button.
            catalogueservice::DeleteSpec(*FDatabase, editid, row.SkuId);
            row.IsDeleted = true;
            laymsg(QStringLiteral("删除做法成功"), 0, this);
        } catch (const std::exception &e) {
            laymsg(QStringLiteral("删除做法失败: ") + QString::fromUtf8(e.what()), 0, this);
            return; // the row stays, as the file does
        }
    }
    // Destroys the row, so the reference taken above must not be used after this. The clicked
    // button itself lives on until the event loop runs, thanks to deleteLater.
    FSkuControls.erase(it);
    RearrangeSkuControls();
}

void TForm_caipin_edit::RearrangeSkuControls()
{
    // Closes the gap: when the second of three rows goes, the third moves from 90 to 50 and the
    // next new row will start at 90.
    for (std::size_t i = 0; i < FSkuControls.size(); ++i)
        FSkuControls[i]->setTop(10 + 40 * static_cast<int>(i));
    FNextSkuTop = 10 + 40 * static_cast<int>(FSkuControls.size());
    FSkuArea->resize(725, FNextSkuTop);
}

void TForm_caipin_edit::ClearSkuControls()
{
    // Removes the rows from the form only; the stored specifications are not touched.
    FSkuControls.clear();
    FNextSkuTop = 10;
    FSkuNumber = 0;
}

// Checks the fields one after another and stops at the first bad one, so the user gets one notice
// with the cursor already in that field.
bool TForm_caipin_edit::ValidateForm()
{
    // Returns false itself, so each check can report and leave in a single statement.
    auto fail = [this](const QString &text, QWidget *focus) {
        laymsg(text, 0, this);
        focus->setFocus();
        return false;
    };
    if (edtTitle->text().trimmed().isEmpty())
        return fail(QStringLiteral("请输入菜品名称！"), edtTitle);
    const QString price = edtPrice->text().trimmed();
    if (price.isEmpty())
        return fail(QStringLiteral("请输入菜品价格！"), edtPrice);
    double v = 0;
    if (!TryStrToFloatC(price, v))
        return fail(QStringLiteral("价格格式不正确！"), edtPrice);
    if (v < 0)
        return fail(QStringLiteral("价格不能为负数！"), edtPrice);
    const QString sort = edtSort->text().trimmed();
    // An empty sort number is allowed; SaveDataFromForm stores it as 0.
    if (!sort.isEmpty() && !IsInt(sort))
        return fail(QStringLiteral("排序值必须是整数！"), edtSort);
    for (const auto &row : FSkuControls) {
        if (row->IsDeleted)
            continue;
        if (row->NameEdit->text().trimmed().isEmpty())
            return fail(QStringLiteral("请输入做法名称！"), row->NameEdit);
        const QString p = row->PriceEdit->text().trimmed();
        if (p.isEmpty())
            return fail(QStringLiteral("请输入做法价格！"), row->PriceEdit);
        if (!TryStrToFloatC(p, v))
            return fail(QStringLiteral("做法价格格式不正确！"), row->PriceEdit);
    }
    return true;
}

namespace {
// A price as typed (checked to be a number before), by the one rounding rule of prices.
TMoney typedPrice(const QString &text)
{
    double v = 0;
    // The result is not tested, because ValidateForm has already refused text that does not parse.
    // SaveDataFromForm must therefore run only after it.
    TryStrToFloatC(text.trimmed(), v);
    return pricing::storedAmount(v);
}
} // namespace

bool TForm_caipin_edit::SaveDataFromForm()
{
    if (!FDatabase)
        return false;
    TDishRecord dish;
    dish.id = editid > 0 ? editid : 0;
    dish.title = edtTitle->text();
    dish.price = typedPrice(edtPrice->text());
    dish.sort = IsInt(edtSort->text().trimmed()) ? edtSort->text().trimmed().toInt() : 0;
    // The entry's data is the category id that FillCategories attached; no choice becomes 0.
    dish.cid = com_cid->currentIndex() >= 0 ? com_cid->currentData().toInt() : 0;
    dish.discountable = chk_iszk->isChecked();
    // Runs parallel to dish.specs: rows[i] is the row that specs[i] was read from. Both have to be
    // filled together, or the new ids below would land on the wrong rows.
    QList<TSkuControlGroup *> rows;
    for (const auto &row : FSkuControls) {
        if (row->IsDeleted)
            continue;
        TSpecRecord spec;
        // An id of 0 tells the service to insert this specification.
        spec.id = row->IsNew ? 0 : row->SkuId;
        spec.title = row->NameEdit->text().trimmed();
        spec.price = typedPrice(row->PriceEdit->text().trimmed());
        dish.specs << spec;
        rows << row.get();
    }
    // The dish and its specifications go in together, or not at all.
    try {
        // Writes the new ids into dish, but only on success. After a failure editid and the rows
        // are as before, so the user can simply press save again.
        catalogueservice::SaveDish(*FDatabase, dish, getunittime(nowLocal()));
    } catch (const std::exception &e) {
        laymsg(QStringLiteral("保存失败: ") + QString::fromUtf8(e.what()), 0, this);
        return false;
    }
    // Has to be taken before editid is overwritten, or an addition would be reported as an edit.
    const bool added = editid <= 0;
    // From here on the open editor belongs to the stored dish, so pressing save again updates it
    // instead of adding a second one.
    editid = dish.id;
    for (int i = 0; i < rows.size(); ++i) {
        // With its id the row can now be deleted in the database, and the next save updates it
        // instead of inserting a copy.
        rows[i]->SkuId = dish.specs[i].id;
        rows[i]->IsNew = false;
    }
    laymsg(added ? QStringLiteral("添加成功") : QStringLiteral("保存成功"), 0, this);
    return true;
}

void TForm_caipin_edit::btnAddClick()
{
    // Saving is tried only with a valid form. Either step shows its own notice when it fails, so
    // nothing more is said here and the list is not reloaded.
    if (!ValidateForm() || !SaveDataFromForm())
        return;
    if (onSaved)
        onSaved();
    laymsg(QStringLiteral("保存成功"), 0, this);
}
