/*
 * Lists the notes offered for dishes, with their surcharge and category, and lets one at a time be
 * added, changed or deleted in the fields below the table. FPresets holds the notes in table
 * order, so a row number is also the index there. FEditId is the id of the note in the fields, or
 * 0 for a new one. Choosing a row copies it into the fields; saving and deleting go through
 * linenotes, and then reload() reads the list again and finds the row by that id.
 */
#include "catalogue/notes_window.h"

#include "catalogue/catalogue_service.h"
#include "common/notice.h"
#include "common/number_pad.h"
#include "common/prompts.h"
#include "common/screen_fit.h"
#include "common/text_pad.h"
#include "common/touch_controls.h"
#include "common/widget_helpers.h"
#include "data/database.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Sets up the bare window only. The control pointers stay null until build() has run, so code that
// touches them has to come after ensureBuilt(), as in reload().
TForm_notes::TForm_notes(TDatabase &db, QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FDatabase(db)
{
    setObjectName(QStringLiteral("Form_notes"));
    setWindowTitle(QStringLiteral("做法口味"));
    resize(640, 460);
    fitToScreen(this);
}

void TForm_notes::build()
{
    auto *layout = new QVBoxLayout(this);
    tblNotes = new QTableWidget(0, 3, this);
    tblNotes->setObjectName(QStringLiteral("tblNotes"));
    tblNotes->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("加价"), QStringLiteral("适用分类")});
    tblNotes->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblNotes->setSelectionMode(QAbstractItemView::SingleSelection);
    tblNotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblNotes->verticalHeader()->hide();
    tblNotes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tblNotes->setColumnWidth(1, 90);
    tblNotes->setColumnWidth(2, 150);
    layout->addWidget(tblNotes, 1);
    // The signal gives row -1 when no cell is current, which rowChosen() takes as a new note.
    connect(tblNotes, &QTableWidget::currentCellChanged, this, [this](int row) { rowChosen(row); });

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("名称："), this), 0, 0);
    edtNoteTitle = new QLineEdit(this);
    edtNoteTitle->setObjectName(QStringLiteral("edtNoteTitle"));
    edtNoteTitle->setMaxLength(kMaxNoteLength);
    edtNoteTitle->setPlaceholderText(QStringLiteral("如：不要辣、加蛋、打包"));
    form->addWidget(edtNoteTitle, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("加价(元)："), this), 0, 2);
    edtNotePrice = new QLineEdit(QStringLiteral("0"), this);
    edtNotePrice->setObjectName(QStringLiteral("edtNotePrice"));
    edtNotePrice->setToolTip(QStringLiteral("0 为不加价的备注；加价计入菜品单价，随菜品打折"));
    form->addWidget(edtNotePrice, 0, 3);
    form->addWidget(new QLabel(QStringLiteral("适用分类："), this), 1, 0);
    cmbNoteCategory = new QComboBox(this);
    cmbNoteCategory->setObjectName(QStringLiteral("cmbNoteCategory"));
    form->addWidget(cmbNoteCategory, 1, 1);
    form->setColumnStretch(1, 1);
    layout->addLayout(form);
    attachTextPad(edtNoteTitle, {QStringLiteral("做法名称"), false, false, kMaxNoteLength, {}});
    attachNumberPad(edtNotePrice, {QStringLiteral("加价"), 2, amountRefusal(QStringLiteral("加价必须是不小于0、最多两位小数的金额")), {}});

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnNewNote = flatButton(this, QStringLiteral("新增"), QRect(), QColor(30, 159, 255));
    btnNewNote->setObjectName(QStringLiteral("btnNewNote"));
    btnSaveNote = flatButton(this, QStringLiteral("保存"), QRect(), QColor(0, 150, 136));
    btnSaveNote->setObjectName(QStringLiteral("btnSaveNote"));
    btnDeleteNote = flatButton(this, QStringLiteral("删除"), QRect(), QColor(255, 87, 34));
    btnDeleteNote->setObjectName(QStringLiteral("btnDeleteNote"));
    for (QPushButton *b : {btnNewNote, btnSaveNote, btnDeleteNote}) {
        b->setMinimumSize(90, touchLayout() ? kFingertip : 30);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    if (touchLayout()) {
        for (QWidget *w : std::initializer_list<QWidget *>{edtNoteTitle, edtNotePrice, cmbNoteCategory})
            fingertipSized(w);
        tblNotes->verticalHeader()->setDefaultSectionSize(kFingertip);
    }
    connect(btnNewNote, &QPushButton::clicked, this, [this] {
        tblNotes->setCurrentCell(-1, -1); // a tap on any row afterwards chooses it again
        // Called directly as well: when no cell was current, setCurrentCell() changes nothing and
        // signals nothing, and text already typed for a new note would stay in the fields.
        rowChosen(-1);
        edtNoteTitle->setFocus();
    });
    connect(btnSaveNote, &QPushButton::clicked, this, &TForm_notes::save);
    connect(btnDeleteNote, &QPushButton::clicked, this, &TForm_notes::remove);
}

void TForm_notes::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reload();
}

// Refills the category box and the table, then puts the choice back on the note whose id is
// FEditId. If that note is gone, the fields go back to a new one.
void TForm_notes::reload()
{
    ensureBuilt();
    QList<QPair<int, QString>> categories;
    try {
        FPresets = linenotes::Presets(FDatabase);
        categories = catalogueservice::LoadCategories(FDatabase, QStringLiteral("qor_caipin_class"));
    } catch (const EDatabaseError &e) {
        laymsg(QStringLiteral("加载失败: ") + e.message(), 0, this);
        return;
    }
    cmbNoteCategory->clear();
    cmbNoteCategory->addItem(QStringLiteral("全部分类"), 0);
    for (const auto &[id, title] : categories)
        cmbNoteCategory->addItem(title, id);
    // Changing the row count can move the current cell. With signals on, that would run
    // rowChosen() and overwrite FEditId before the loop below has looked for it.
    tblNotes->blockSignals(true);
    tblNotes->setRowCount(static_cast<int>(FPresets.size()));
    for (int r = 0; r < FPresets.size(); ++r) {
        const TNotePreset &p = FPresets[r];
        const int at = cmbNoteCategory->findData(p.categoryId);
        const QString cells[] = {p.title, p.price.toString(), at >= 0 ? cmbNoteCategory->itemText(at) : QStringLiteral("（已删除的分类）")};
        for (int c = 0; c < 3; ++c)
            tblNotes->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    tblNotes->blockSignals(false);
    int row = -1;
    for (int r = 0; r < FPresets.size(); ++r)
        if (FPresets[r].id == FEditId)
            row = r;
    if (row >= 0)
        tblNotes->selectRow(row);
    // Needed beside selectRow(), which signals nothing if the row is already current and is not
    // called at all when the note was not found.
    rowChosen(row);
}

void TForm_notes::rowChosen(int row)
{
    const bool chosen = row >= 0 && row < FPresets.size();
    FEditId = chosen ? FPresets[row].id : 0;
    edtNoteTitle->setText(chosen ? FPresets[row].title : QString());
    edtNotePrice->setText(chosen ? FPresets[row].price.toString() : QStringLiteral("0"));
    // findData() gives -1 for a category no longer in the box; max() turns that into index 0, the
    // entry for all categories, so the box is never left without a choice.
    cmbNoteCategory->setCurrentIndex(std::max(0, cmbNoteCategory->findData(chosen ? FPresets[row].categoryId : 0)));
    btnDeleteNote->setEnabled(chosen);
}

void TForm_notes::save()
{
    // An empty price counts as 0, a note without surcharge; other text has to parse as an amount
    // or nothing is saved.
    const std::optional<TMoney> price = TMoney::parse(edtNotePrice->text().trimmed().isEmpty() ? QStringLiteral("0") : edtNotePrice->text().trimmed());
    if (!price) {
        laymsg(QStringLiteral("加价必须是不小于0、最多两位小数的金额"), 0, this);
        return;
    }
    TNotePreset p;
    p.id = FEditId;
    p.title = edtNoteTitle->text();
    p.price = *price;
    p.categoryId = cmbNoteCategory->currentData().toInt();
    try {
        // A new note goes in with id 0. Taking the id from the saved preset lets reload() select
        // the row just added, and makes the next save change that note instead of adding a second
        // one.
        FEditId = linenotes::SavePreset(FDatabase, p).id;
    } catch (const ELineNoteError &e) {
        laymsg(QStringLiteral("保存失败: ") + e.message(), 0, this);
        return;
    }
    laymsg(QStringLiteral("保存成功"), 0, this);
    reload();
}

void TForm_notes::remove()
{
    // The id is tested first, so with no note chosen the question is not even asked.
    if (FEditId <= 0 || !askOkCancel(this, QStringLiteral("确定删除这个做法吗？已点的菜品保留原来的做法。")))
        return;
    try {
        linenotes::DeletePreset(FDatabase, FEditId);
    } catch (const ELineNoteError &e) {
        laymsg(QStringLiteral("删除失败: ") + e.message(), 0, this);
        return;
    }
    // Cleared before reload(), so that it looks for no row and leaves the fields empty for a new
    // note.
    FEditId = 0;
    reload();
}
