#include "catalogue/table_windows.h"

#include "data/query_builder.h"
#include "catalogue/category_windows.h"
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
TListConfig deskConfig()
{
    TListConfig c;
    c.objectName = QStringLiteral("Form_desk");
    c.caption = QStringLiteral("桌位管理");
    c.clientSize = QSize(908, 681);
    c.query = catalogueservice::DeskList();
    c.columns = {{QStringLiteral("编号"), 50},       {QStringLiteral("桌位名称"), 70}, {QStringLiteral("桌位编号"), 100},
                 {QStringLiteral("所属分类"), 150},  {QStringLiteral("排序号"), 60},   {QStringLiteral("编辑"), 50, TListIcon::Edit},
                 {QStringLiteral("删除"), 50, TListIcon::Delete}};
    c.zones = {{4, TListAction::Edit}, {6, TListAction::Delete}};
    c.iconSize = 32;
    c.convert = [](const TQueryResult &t) {
        QStringList r;
        for (const char *f : {"id", "title", "bh", "cname", "sort"})
            r << t.FieldAsString(t.FieldIndex(QString::fromUtf8(f)));
        return r;
    };
    c.addCaption = QStringLiteral("添加桌位");
    c.refresh1Caption = QStringLiteral("桌位分类");
    return c;
}
} // namespace

TForm_desk::TForm_desk(TDatabase &db, QWidget *parent) : TPagedListWindow(db, deskConfig(), parent) {}

// ---------------------------------------------------------------------------------------------

TForm_desk_edit::TForm_desk_edit(TDatabase &db, QWidget *parent) : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form_desk_edit"));
    setWindowTitle(QStringLiteral("添加/编辑桌位"));
    setFixedSize(441, 227);
    fitToScreen(this);
    FDatabase = &db;
}

// The controls are made when the editor is first shown.
void TForm_desk_edit::build()
{
    edtTitle = labelledEdit(this, "edtTitle", QStringLiteral("菜品名称："), QRect(88, 10, 321, 21));
    edtNumber = labelledEdit(this, "edtNumber", QStringLiteral("桌位编号："), QRect(88, 50, 70, 21));
    auto *label = new QLabel(QStringLiteral("所属分类："), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->move(25, 94);
    com_cid = new QComboBox(this);
    com_cid->setObjectName(QStringLiteral("com_cid"));
    com_cid->setGeometry(88, 90, 145, 21);
    edtSort = labelledEdit(this, "edtSort", QStringLiteral("排序号："), QRect(88, 130, 70, 21), QStringLiteral("0"));
    connect(editorButton(this, "btnAdd", QStringLiteral("提交保存"), QRect(104, 176, 83, 29), QColor(30, 159, 255)), &QPushButton::clicked,
            this, &TForm_desk_edit::btnAddClick);
}

TForm_desk_edit::~TForm_desk_edit() = default;

void TForm_desk_edit::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    LoadCid();
    openEditorFor(this, editid, QStringLiteral("添加桌位"), QStringLiteral("编辑桌位"), edtSort, editid <= 0 ? GetMaxSortValue() : 0,
                  [this] { ClearForm(); }, [this] { LoadDataToForm(); });
}

void TForm_desk_edit::LoadCid()
{
    QString error;
    if (!FillCategories(com_cid, FDatabase, QStringLiteral("qor_desk_class"), &error))
        laymsg(QStringLiteral("加载失败: ") + error, 0, this);
}

int TForm_desk_edit::GetMaxSortValue()
{
    return MaxSortValue(FDatabase, QStringLiteral("qor_desk"));
}

void TForm_desk_edit::ClearForm()
{
    edtTitle->clear();
    edtNumber->clear();
    edtSort->setText(QStringLiteral("0"));
    com_cid->setCurrentIndex(-1);
}

void TForm_desk_edit::LoadDataToForm()
{
    if (editid <= 0 || !FDatabase)
        return;
    std::optional<TDeskRecord> desk;
    try {
        desk = catalogueservice::LoadDesk(*FDatabase, editid);
    } catch (const std::exception &e) {
        laymsg(QStringLiteral("加载失败: ") + QString::fromUtf8(e.what()), 0, this);
        return;
    }
    if (!desk)
        return;
    edtTitle->setText(desk->title);
    edtNumber->setText(desk->bh);
    edtSort->setText(QString::number(desk->sort));
    com_cid->setCurrentIndex(com_cid->findData(desk->cid));
}

bool TForm_desk_edit::ValidateForm()
{
    if (edtTitle->text().trimmed().isEmpty()) {
        laymsg(QStringLiteral("请输入菜品名称！"), 0, this);
        edtTitle->setFocus();
        return false;
    }
    if (!edtSort->text().trimmed().isEmpty() && !IsInt(edtSort->text())) {
        laymsg(QStringLiteral("排序值必须是整数！"), 0, this);
        edtSort->setFocus();
        return false;
    }
    return true;
}

bool TForm_desk_edit::SaveDataFromForm()
{
    if (!FDatabase)
        return false;
    TDeskRecord desk{editid > 0 ? editid : 0, edtTitle->text(), edtNumber->text().trimmed(),
                     IsInt(edtSort->text().trimmed()) ? edtSort->text().trimmed().toInt() : 0,
                     com_cid->currentIndex() >= 0 ? com_cid->currentData().toInt() : 0};
    try {
        catalogueservice::SaveDesk(*FDatabase, desk, getunittime(nowLocal()));
    } catch (const std::exception &e) {
        laymsg(QStringLiteral("保存失败: ") + QString::fromUtf8(e.what()), 0, this);
        return false;
    }
    laymsg(editid <= 0 ? QStringLiteral("添加成功") : QStringLiteral("保存成功"), 0, this);
    return true;
}

void TForm_desk_edit::btnAddClick()
{
    if (ValidateForm() && SaveDataFromForm() && onSaved)
        onSaved();
}
