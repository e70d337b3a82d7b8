/*
 * Shows the recent tickets from the log in a table and prints a chosen one again. Each show and
 * each refresh reads the list into FTickets and fills the table from it, row for row, so a row
 * number is also an index into FTickets. A reprint goes through the ticket printer, whose answer
 * brings a message and another reload.
 */
#include "printing/recent_tickets_window.h"

#include "common/notice.h"
#include "printing/print_config.h"
#include "common/screen_fit.h"
#include "data/database.h"
#include "common/number_pad.h"
#include "common/touch_controls.h"
#include "common/widget_helpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Sets up only the window itself; the table and buttons do not exist until build has run, so
// methods that touch them call ensureBuilt first.
TForm_tickets::TForm_tickets(TDatabase &db, QWidget *parent) : TBuiltOnFirstShow<QWidget>(parent, Qt::Window), FDatabase(db)
{
    setObjectName(QStringLiteral("Form_tickets"));
    setWindowTitle(QStringLiteral("最近小票"));
    setFont(installedFont(QStringLiteral("Tahoma"), 9));
    resize(960, 560);
    fitToScreen(this);
}

// The controls are made when the window is first shown: a start that never opens it does not pay.
void TForm_tickets::build()
{
    auto *layout = new QVBoxLayout(this);
    tblTickets = new QTableWidget(0, 5, this);
    tblTickets->setObjectName(QStringLiteral("tblTickets"));
    tblTickets->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("小票"), QStringLiteral("桌号/订单"), QStringLiteral("打印机"), QStringLiteral("结果")});
    tblTickets->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblTickets->setSelectionMode(QAbstractItemView::SingleSelection);
    tblTickets->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblTickets->verticalHeader()->hide();
    tblTickets->horizontalHeader()->setStretchLastSection(true);
    tblTickets->setColumnWidth(0, 150);
    tblTickets->setColumnWidth(1, 90);
    tblTickets->setColumnWidth(2, 150);
    tblTickets->setColumnWidth(3, 200);
    layout->addWidget(tblTickets);
    auto *buttons = new QHBoxLayout;
    btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnReprint = new QPushButton(QStringLiteral("重新打印"), this);
    btnReprint->setObjectName(QStringLiteral("btnReprint"));
    for (QPushButton *b : {btnRefresh, btnReprint})
        b->setMinimumSize(110, touchLayout() ? kFingertip + 8 : 36);
    if (touchLayout()) // a ticket is a fingertip's row
        tblTickets->verticalHeader()->setDefaultSectionSize(kFingertip);
    buttons->addStretch();
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnReprint);
    layout->addLayout(buttons);
    connect(btnRefresh, &QPushButton::clicked, this, &TForm_tickets::reload);
    connect(btnReprint, &QPushButton::clicked, this, &TForm_tickets::reprintSelected);
    // A double click makes its row current before this signal comes, so the same slot serves both
    // the button and the table.
    connect(tblTickets, &QTableWidget::cellDoubleClicked, this, &TForm_tickets::reprintSelected);
}

// Reads the log on every show, so tickets printed while the window was hidden appear.
void TForm_tickets::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reload();
}

void TForm_tickets::reload()
{
    ensureBuilt();
    try {
        // If reading throws, FTickets and the table both keep their former content and still match
        // each other.
        FTickets = ticketlog::Recent(FDatabase);
    } catch (const EDatabaseError &e) {
        laymsg(QStringLiteral("无法读取最近小票：") + e.message(), 0, this);
        return;
    }
    tblTickets->setRowCount(static_cast<int>(FTickets.size()));
    for (int r = 0; r < FTickets.size(); ++r) {
        const ticketlog::TTicket &t = FTickets[r];
        // Table 12 with order 57 reads 桌位12 订单57; without a table number only 订单57 remains, with
        // no leading space.
        QString where = t.bh.isEmpty() ? QString() : QStringLiteral("桌位") + t.bh;
        if (t.orderId > 0)
            where += (where.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("订单") + QString::number(t.orderId);
        // Same order as the header labels set in build; the loop below counts on five cells.
        const QString cells[] = {t.addtime, t.kind, where, t.printer, ticketlog::stateText(t)};
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (t.state == ticketlog::TState::Failed)
                item->setForeground(QColor(0xb0, 0x00, 0x20));
            // The result can hold a long failure text, so the tooltip shows it in full when the
            // column cuts it.
            if (c == 4)
                item->setToolTip(cells[c]);
            // The table takes ownership of the item and deletes the one that stood in this cell
            // before.
            tblTickets->setItem(r, c, item);
        }
    }
}

void TForm_tickets::reprintSelected()
{
    ensureBuilt();
    const int row = tblTickets->currentRow();
    // currentRow is -1 when nothing is selected.
    if (row < 0 || row >= FTickets.size()) {
        laymsg(QStringLiteral("请先选择要重新打印的小票"), 0, this);
        return;
    }
    if (!FPrinter) {
        laymsg(QStringLiteral("打印失败：没有设置小票打印机"), 0, this);
        return;
    }
    // A copy, because the callback's reload replaces FTickets, and for a printer that is not raw
    // that happens before reprintThen returns.
    const ticketlog::TTicket t = FTickets[row];
    laymsg(QStringLiteral("正在重新打印%1……").arg(t.kind), 0, this);
    // The window is the context, so a queued answer is dropped if the window has been destroyed
    // meanwhile.
    FPrinter->reprintThen(t, this, [this, kind = t.kind](const QString &status) {
        laymsg(status == kPrintDone ? kind + QStringLiteral("已重新打印") : status == kPrintSent ? kind + status : kind + QStringLiteral("未打印：") + status, 0,
               this);
        // The reprint is already in the log at this point, failed or not, so the reload can show
        // it.
        reload();
    });
}
