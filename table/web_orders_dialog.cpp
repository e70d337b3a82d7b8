/*
 * Shows one table's pending orders as rows and hands them, as a batch, to weborders to be
 * accepted, taken into the cart or refused. load() fills FOrders and derives the rows, the total
 * and the button states from it; the handlers walk that same list, so they act on what the waiter
 * last saw. An order that fails with EWebOrderError does not stop the ones after it, and the
 * messages are gathered into one box. The caller reads FChoice and FAccepted once exec() returns.
 */
#include "table/web_orders_dialog.h"

#include "common/notice.h"
#include "common/number_pad.h"
#include "common/prompts.h"
#include "common/touch_controls.h"
#include "common/widget_helpers.h"
#include "data/database.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TWebOrdersDialog::TWebOrdersDialog(TDatabase &db, int deskId, QWidget *parent) : QDialog(parent), FDatabase(db), FDeskId(deskId)
{
    setObjectName(QStringLiteral("WebOrdersDialog"));
    setWindowTitle(QStringLiteral("扫码订单"));
    const bool touch = touchLayout();
    resize(touch ? 720 : 640, touch ? 520 : 420);
    auto *layout = new QVBoxLayout(this);
    auto *caption = new QLabel(QStringLiteral("顾客扫码点的菜，确认后下单到厨房："), this);
    layout->addWidget(caption);
    tblRows = new QTableWidget(0, 5, this);
    tblRows->setObjectName(QStringLiteral("tblRows"));
    tblRows->setHorizontalHeaderLabels(
        {QStringLiteral("时间"), QStringLiteral("菜品"), QStringLiteral("做法"), QStringLiteral("数量"), QStringLiteral("金额")});
    tblRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblRows->setSelectionMode(QAbstractItemView::NoSelection);
    tblRows->verticalHeader()->hide();
    tblRows->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tblRows->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // The header is hidden, yet its default section size still sets the row height.
    if (touch)
        tblRows->verticalHeader()->setDefaultSectionSize(kFingertip);
    layout->addWidget(tblRows, 1);
    labTotal = new QLabel(this);
    labTotal->setObjectName(QStringLiteral("labTotal"));
    labTotal->setFont(sizedFont(font(), 12, true));
    layout->addWidget(labTotal);

    auto *buttons = new QHBoxLayout;
    // Each call also adds its button to the row, so the order of the calls below is the order on
    // screen.
    const auto button = [&](const QString &text, const char *name, const QColor &colour) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:4px;padding:0 14px;}")
                             .arg(colour.name()));
        b->setMinimumHeight(touch ? kFingertip : 32);
        if (touch)
            b->setMinimumWidth(kFingertip * 2);
        buttons->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("接受下单"), "btnAcceptOrders", QColor(46, 125, 50)), &QPushButton::clicked, this,
            &TWebOrdersDialog::accept_);
    connect(button(QStringLiteral("修改后下单"), "btnEditOrders", QColor(30, 136, 229)), &QPushButton::clicked, this,
            &TWebOrdersDialog::intoCart);
    connect(button(QStringLiteral("拒绝"), "btnRefuseOrders", QColor(198, 40, 40)), &QPushButton::clicked, this,
            &TWebOrdersDialog::refuse);
    buttons->addStretch(1);
    connect(button(QStringLiteral("关闭"), "btnCloseOrders", QColor(117, 117, 117)), &QPushButton::clicked, this,
            &QDialog::reject);
    layout->addLayout(buttons);
    // Comes last because load() writes to tblRows and labTotal and finds the action buttons by
    // object name.
    load();
}

void TWebOrdersDialog::load()
{
    try {
        FOrders = weborders::Pending(FDatabase, FDeskId);
    } catch (const EDatabaseError &e) {
        // After a failed read the list is empty, not stale, so the code below switches the action
        // buttons off.
        laymsg(QStringLiteral("加载失败: ") + e.message(), 0, this);
        FOrders.clear();
    }
    // Without this a reload would append its rows below the ones already shown.
    tblRows->setRowCount(0);
    TMoney total;
    int dishes = 0;
    for (const TWebOrder &o : FOrders) {
        for (const TWebOrderLine &l : o.lines) {
            const int r = tblRows->rowCount();
            tblRows->insertRow(r);
            // A line 鱼 with the spec 大 that is gone reads 鱼（大） [已下架]; an empty spec drops the
            // brackets too.
            const QString title = (l.spec.isEmpty() ? l.title : QStringLiteral("%1（%2）").arg(l.title, l.spec)) +
                                  (l.gone ? QStringLiteral(" [已下架]") : QString());
            const QStringList cells{o.time.toString(QStringLiteral("HH:mm")), title, notesText(l.notes),
                                    QString::number(l.quantity), l.amount().display()};
            for (int c = 0; c < cells.size(); ++c) {
                auto *item = new QTableWidgetItem(cells[c]);
                if (l.gone)
                    item->setForeground(QColor(198, 40, 40));
                tblRows->setItem(r, c, item);
            }
        }
        total += o.total();
        dishes += o.dishCount();
    }
    labTotal->setText(FOrders.isEmpty()
                          ? QStringLiteral("没有待确认的扫码订单")
                          : QStringLiteral("%1 单，共 %2 份，%3").arg(FOrders.size()).arg(dishes).arg(total.display()));
    // These names must match those given in the constructor, since the result of findChild() is
    // used directly. 关闭 is left out and stays usable with an empty list.
    for (const char *name : {"btnAcceptOrders", "btnEditOrders", "btnRefuseOrders"})
        findChild<QPushButton *>(QString::fromLatin1(name))->setEnabled(!FOrders.isEmpty());
}

// If the second of three orders fails, FAccepted gains two entries and one message is shown. The
// list is then read again: the dialog stays open while an order is still pending, otherwise it
// closes.
void TWebOrdersDialog::accept_()
{
    // Each order as one confirmation, the oldest first; one that cannot be stays for the waiter.
    QStringList problems;
    for (const TWebOrder &o : FOrders) {
        try {
            FAccepted << weborders::Accept(FDatabase, o.id);
        } catch (const EWebOrderError &e) {
            problems << e.message();
        }
    }
    // FAccepted is only appended to, so orders accepted by an earlier press count here too.
    // Closing later with 关闭 makes exec() return Rejected while choice() still says Accepted.
    if (!FAccepted.isEmpty())
        FChoice = Accepted;
    if (!problems.isEmpty()) {
        laybox(problems.join(QLatin1Char('\n')), this);
        load();
        if (!FOrders.isEmpty())
            return;
    }
    done(FAccepted.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

// The same for every order shown, the oldest first: what could not be done is said together, and
// the dialog closes when anything was done (else it shows the orders as they now are).
void TWebOrdersDialog::forEachOrder(TChoice choice, const std::function<void(qint64)> &handle)
{
    QStringList problems;
    bool any = false;
    for (const TWebOrder &o : FOrders) {
        try {
            handle(o.id);
            any = true;
        } catch (const EWebOrderError &e) {
            problems << e.message();
        }
    }
    if (!problems.isEmpty())
        laybox(problems.join(QLatin1Char('\n')), this);
    // Unlike in accept_(), one success closes the dialog even when other orders failed. FChoice is
    // set before done() so the caller finds it when exec() returns.
    if (any) {
        FChoice = choice;
        done(QDialog::Accepted);
    } else {
        load();
    }
}

void TWebOrdersDialog::intoCart()
{
    forEachOrder(IntoCart, [this](qint64 id) { weborders::TakeIntoCart(FDatabase, id); });
}

// The reason is asked once and goes to each order in the list. No value means nothing is refused
// and the dialog stays as it was. Capturing the reason by reference works because forEachOrder()
// calls the function before it returns.
void TWebOrdersDialog::refuse()
{
    const std::optional<QString> reason =
        askText(this, QStringLiteral("拒绝扫码订单的原因（顾客手机上可见）："), kPromptCaption, QStringLiteral("菜品已售完"));
    if (reason)
        forEachOrder(Refused, [this, &reason](qint64 id) { weborders::Refuse(FDatabase, id, *reason); });
}
