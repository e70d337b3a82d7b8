/*
 * Edits the kitchen stations, each with a title, a printer, a paper width and a backup printer,
 * and assigns the dish categories to them. reload() reads everything from the database and fills
 * both tables; rowChosen() copies one station into the form and notes its id in FEditId, where 0
 * stands for a new station. save() and remove() act on that id and then reload. A category's
 * station is stored as soon as it is picked, without the save button.
 */
#include "printing/stations_window.h"

#include "common/notice.h"
#include "common/number_pad.h"
#include "common/prompts.h"
#include "common/screen_fit.h"
#include "common/text_pad.h"
#include "common/touch_controls.h"
#include "common/widget_helpers.h"
#include "data/database.h"
#include "platform/print_surface.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TForm_stations::TForm_stations(TDatabase &db, TPrintSurface *surface, QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FDatabase(db), FSurface(surface)
{
    setObjectName(QStringLiteral("Form_stations"));
    setWindowTitle(QStringLiteral("出品档口"));
    resize(820, 520);
    fitToScreen(this);
}

void TForm_stations::build()
{
    const bool touch = touchLayout();
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("档口（每个档口的厨房单打印到自己的打印机，失败时打印到备用打印机）"), this));
    tblStations = new QTableWidget(0, 4, this);
    tblStations->setObjectName(QStringLiteral("tblStations"));
    tblStations->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("打印机"), QStringLiteral("纸宽"), QStringLiteral("备用打印机")});
    tblStations->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblStations->setSelectionMode(QAbstractItemView::SingleSelection);
    tblStations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblStations->verticalHeader()->hide();
    tblStations->horizontalHeader()->setStretchLastSection(true);
    tblStations->setColumnWidth(0, 80);
    tblStations->setColumnWidth(1, 170);
    tblStations->setColumnWidth(2, 50);
    left->addWidget(tblStations, 1);
    // The signal also passes the column and the previous cell; the lambda takes only the new row.
    // It follows the keyboard as well as the mouse.
    connect(tblStations, &QTableWidget::currentCellChanged, this, [this](int row) { rowChosen(row); });

    auto *form = new QGridLayout;
    auto printerBox = [this](const char *name) {
        auto *box = new QComboBox(this);
        box->setObjectName(QString::fromUtf8(name));
        box->setEditable(true); // a queue of this computer, or escpos://address:port, escpos:/dev/…
        box->setToolTip(QStringLiteral("本机打印机，或网络/USB 小票机：escpos://IP:9100、escpos:/dev/usb/lp0"));
        return box;
    };
    form->addWidget(new QLabel(QStringLiteral("名称："), this), 0, 0);
    edtStationTitle = new QLineEdit(this);
    edtStationTitle->setObjectName(QStringLiteral("edtStationTitle"));
    edtStationTitle->setMaxLength(20);
    edtStationTitle->setPlaceholderText(QStringLiteral("如：热菜、凉菜、酒水"));
    form->addWidget(edtStationTitle, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("纸宽："), this), 0, 2);
    cmbStationPaper = new QComboBox(this);
    cmbStationPaper->setObjectName(QStringLiteral("cmbStationPaper"));
    // The item data is the width that save() stores. 80mm stands first, so it is also the fallback
    // when a stored width is not in the list.
    cmbStationPaper->addItem(QStringLiteral("80mm"), 80);
    cmbStationPaper->addItem(QStringLiteral("58mm"), 58);
    form->addWidget(cmbStationPaper, 0, 3);
    form->addWidget(new QLabel(QStringLiteral("打印机："), this), 1, 0);
    cmbStationPrinter = printerBox("cmbStationPrinter");
    form->addWidget(cmbStationPrinter, 1, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("备用打印机："), this), 2, 0);
    cmbStationBackup = printerBox("cmbStationBackup");
    form->addWidget(cmbStationBackup, 2, 1, 1, 3);
    form->setColumnStretch(1, 1);
    left->addLayout(form);
    attachTextPad(edtStationTitle, {QStringLiteral("档口名称"), false, false, 20, {}});

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // The rectangles are empty because the layout places these buttons; only the minimum size
    // below counts.
    btnNewStation = flatButton(this, QStringLiteral("新增"), QRect(), QColor(30, 159, 255));
    btnNewStation->setObjectName(QStringLiteral("btnNewStation"));
    btnSaveStation = flatButton(this, QStringLiteral("保存"), QRect(), QColor(0, 150, 136));
    btnSaveStation->setObjectName(QStringLiteral("btnSaveStation"));
    btnDeleteStation = flatButton(this, QStringLiteral("删除"), QRect(), QColor(255, 87, 34));
    btnDeleteStation->setObjectName(QStringLiteral("btnDeleteStation"));
    for (QPushButton *b : {btnNewStation, btnSaveStation, btnDeleteStation}) {
        b->setMinimumSize(80, touch ? kFingertip : 30);
        buttons->addWidget(b);
    }
    left->addLayout(buttons);
    layout->addLayout(left, 3);

    // Right: each dish category and its station.
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("菜品分类的出品档口"), this));
    tblCategories = new QTableWidget(0, 2, this);
    tblCategories->setObjectName(QStringLiteral("tblCategories"));
    tblCategories->setHorizontalHeaderLabels({QStringLiteral("菜品分类"), QStringLiteral("档口")});
    tblCategories->verticalHeader()->hide();
    tblCategories->horizontalHeader()->setStretchLastSection(true);
    tblCategories->setColumnWidth(0, 110);
    tblCategories->setEditTriggers(QAbstractItemView::NoEditTriggers);
    right->addWidget(tblCategories, 1);
    layout->addLayout(right, 2);
    if (touch) {
        for (QWidget *w : std::initializer_list<QWidget *>{edtStationTitle, cmbStationPaper, cmbStationPrinter, cmbStationBackup})
            fingertipSized(w);
        tblStations->verticalHeader()->setDefaultSectionSize(kFingertip);
        tblCategories->verticalHeader()->setDefaultSectionSize(kFingertip + 4);
    }
    connect(btnNewStation, &QPushButton::clicked, this, [this] {
        // rowChosen(-1) is called outright because clearing the current cell signals nothing when
        // there was none, as in an empty table. It sets FEditId to 0, so the next save adds a
        // station instead of changing the last one shown.
        tblStations->setCurrentCell(-1, -1);
        rowChosen(-1);
        edtStationTitle->setFocus();
    });
    connect(btnSaveStation, &QPushButton::clicked, this, &TForm_stations::save);
    connect(btnDeleteStation, &QPushButton::clicked, this, &TForm_stations::remove);
}

// Reading again on each show picks up stations and categories changed elsewhere since the last
// time.
void TForm_stations::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reload();
}

void TForm_stations::reload()
{
    ensureBuilt();
    QList<QPair<int, QString>> categories;
    QHash<int, int> stationOf;
    // All reads come before the first change to a widget, so a failed one leaves both tables as
    // they were.
    try {
        FStations = kitchen::Stations(FDatabase);
        stationOf = kitchen::CategoryStations(FDatabase);
        for (TQueryResult t = FDatabase.GetTable(QStringLiteral("SELECT id, title FROM qor_caipin_class ORDER BY sort, id")); !t.Eof(); t.Next())
            categories << qMakePair(static_cast<int>(t.FieldAsInteger(0)), t.FieldAsString(1));
    } catch (const EDatabaseError &e) {
        laymsg(QStringLiteral("加载失败: ") + e.message(), 0, this);
        return;
    }
    const QStringList installed = FSurface ? FSurface->printers() : QStringList();
    for (QComboBox *box : {cmbStationPrinter, cmbStationBackup}) {
        const QString typed = box->currentText();
        box->clear();
        if (box == cmbStationBackup)
            box->addItem(QString()); // no backup
        box->addItems(installed);
        box->setCurrentText(typed);
    }
    // Changing the row count can move the current cell, which would call rowChosen() and overwrite
    // FEditId before the search below has used it.
    tblStations->blockSignals(true);
    tblStations->setRowCount(static_cast<int>(FStations.size()));
    for (int r = 0; r < FStations.size(); ++r) {
        const TStation &s = FStations[r];
        const QString cells[] = {s.title, s.printer, QString::number(s.paperMm), s.backup};
        for (int c = 0; c < 4; ++c)
            tblStations->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    tblStations->blockSignals(false);
    // The station being edited is found again by its id, since its row may have moved. If it is
    // gone, or a new one was being entered, row stays -1 and the form is emptied.
    int row = -1;
    for (int r = 0; r < FStations.size(); ++r)
        if (FStations[r].id == FEditId)
            row = r;
    if (row >= 0)
        tblStations->selectRow(row);
    // Called even after selectRow(), which signals nothing if that row was already current. The
    // form then shows the stored values, and text not yet saved is replaced.
    rowChosen(row);

    tblCategories->setRowCount(static_cast<int>(categories.size()));
    for (int r = 0; r < categories.size(); ++r) {
        const auto &[id, title] = categories[r];
        tblCategories->setItem(r, 0, new QTableWidgetItem(title));
        auto *box = new QComboBox(tblCategories);
        box->setObjectName(QStringLiteral("cmbCategoryStation%1").arg(id));
        box->addItem(QStringLiteral("厨房打印机"), 0);
        for (const TStation &s : FStations)
            box->addItem(s.title, s.id);
        // A category without a station is missing from the hash and gives 0, the data of the first
        // entry. With stations 3 and 5 listed, a category assigned to 5 gets index 2; an id no
        // longer listed gives -1, which max() turns into 0.
        box->setCurrentIndex(std::max(0, box->findData(stationOf.value(id))));
        // activated comes only from the user's choice, so setting the index above writes nothing.
        // id = id makes a copy because before C++20 a lambda can't capture a structured binding
        // directly.
        connect(box, &QComboBox::activated, this, [this, box, id = id] {
            try {
                kitchen::SetCategoryStation(FDatabase, id, box->currentData().toInt());
            } catch (const EStationError &e) {
                laymsg(QStringLiteral("保存失败: ") + e.message(), 0, this);
                // Puts the box back to the station that is really stored.
                reload();
            }
        });
        // The table takes ownership of the box, so the boxes of an earlier load need no deletion
        // here.
        tblCategories->setCellWidget(r, 1, box);
    }
}

void TForm_stations::rowChosen(int row)
{
    // Guards the index: -1 means no row, and the table's rows follow the order of FStations, so a
    // valid row is also a valid index.
    const bool chosen = row >= 0 && row < FStations.size();
    FEditId = chosen ? FStations[row].id : 0;
    edtStationTitle->setText(chosen ? FStations[row].title : QString());
    cmbStationPrinter->setCurrentText(chosen ? FStations[row].printer : QString());
    cmbStationBackup->setCurrentText(chosen ? FStations[row].backup : QString());
    // No station, or a width not offered, selects 80mm: for 72, findData() gives -1 and max()
    // makes it 0.
    cmbStationPaper->setCurrentIndex(std::max(0, cmbStationPaper->findData(chosen ? FStations[row].paperMm : 80)));
    btnDeleteStation->setEnabled(chosen);
}

void TForm_stations::save()
{
    TStation s;
    s.id = FEditId;
    s.title = edtStationTitle->text();
    s.printer = cmbStationPrinter->currentText();
    s.backup = cmbStationBackup->currentText();
    s.paperMm = cmbStationPaper->currentData().toInt();
    // The form has no field for the sort value, so it is carried over from the loaded station;
    // otherwise saving an edit would lose the station's place in the order.
    for (const TStation &old : FStations)
        if (old.id == s.id)
            s.sort = old.sort;
    // A new station goes to the end: with three stations loaded it gets 4.
    if (s.id == 0)
        s.sort = static_cast<int>(FStations.size()) + 1;
    try {
        // The returned id matters for a new station: with it, reload() finds and selects the row
        // just added. On a refusal the function returns before reloading, so the typed values stay
        // in the form for another try.
        FEditId = kitchen::SaveStation(FDatabase, s).id;
    } catch (const EStationError &e) {
        laymsg(QStringLiteral("保存失败: ") + e.message(), 0, this);
        return;
    }
    laymsg(QStringLiteral("保存成功"), 0, this);
    reload();
}

void TForm_stations::remove()
{
    // The id is tested first, so no question appears when no stored station is chosen.
    if (FEditId <= 0 || !askOkCancel(this, QStringLiteral("确定删除这个档口吗？它的菜品分类改为打印到厨房打印机。")))
        return;
    try {
        kitchen::DeleteStation(FDatabase, FEditId);
    } catch (const EStationError &e) {
        laymsg(QStringLiteral("删除失败: ") + e.message(), 0, this);
        return;
    }
    // With no id to look for, reload() selects no row and clears the form.
    FEditId = 0;
    reload();
}
