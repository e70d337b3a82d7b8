/*
 * Shows the settled orders as a paged list and one order in a window of its own. The list is a
 * configuration handed to TPagedListWindow, and choosing a cashier swaps its query. For the detail
 * window, Ordid is set first and getdata() then builds the controls if needed and fills them from
 * the order service. Printing and reopening go out through onPrint and onReverse, so the window
 * itself changes no order; after a reopening attempt it reads the order again.
 */
#include "history/order_history_windows.h"

#include "people/staff_windows.h"
#include "people/staff_service.h"

#include "data/query_builder.h"
#include "catalogue/category_windows.h"
#include "common/time_and_numbers.h"
#include "common/paths.h"
#include "data/database.h"
#include "common/number_pad.h"
#include "common/touch_controls.h"
#include "common/widget_helpers.h"
#include "history/order_service.h"
#include "common/pricing.h"
#include "common/screen_fit.h"
#include "common/notice.h"
#include "common/prompts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {
// The cells that convert returns, the column list and the zones go by position, so a column
// inserted in one means changing the others. Zones count from 0: 5, 6 and 7 are the three icon
// columns after the five text ones.
TListConfig ordersConfig()
{
    TListConfig c;
    c.objectName = QStringLiteral("Form_Orders");
    c.caption = QStringLiteral("我的订单");
    c.clientSize = QSize(1014, 672);
    c.query = orderservice::OrderList();
    c.columns = {{QStringLiteral("编号"), 50},      {QStringLiteral("订单名称"), 70}, {QStringLiteral("金额"), 60},
                 {QStringLiteral("桌位号"), 60},    {QStringLiteral("结算时间"), 130}, {QStringLiteral("详情"), 50, TListIcon::Detail},
                 {QStringLiteral("打印"), 50, TListIcon::Print}, {QStringLiteral("删除"), 50, TListIcon::Delete}};
    c.zones = {{5, TListAction::Detail}, {6, TListAction::Print}, {7, TListAction::Delete}};
    c.iconSize = 24;
    c.convert = [](const TQueryResult &t) {
        // Fields are found by name, so the order of the SELECT list does not matter, but a column
        // renamed there has to be renamed here.
        auto text = [&](const char *f) { return t.FieldAsString(t.FieldIndex(QString::fromUtf8(f))); };
        const QString mark = t.FieldAsInteger(t.FieldIndex(QStringLiteral("reversed"))) != 0 ? kReversedMark : QString();
        return QStringList{text("id"), mark + text("title"), QStringLiteral("￥") + FormatPno(t.FieldAsDouble(t.FieldIndex(QStringLiteral("price"))), 2),
                           text("bh"), text("addtime")};
    };
    c.refreshCaption = QStringLiteral("刷新");
    // Authorize() answers with the reason for a refusal; an empty text means the deletion may go
    // on.
    c.deleteRefusal = [](TDatabase &db) { return people::Authorize(db, TAction::DeleteOrder); };
    return c;
}
} // namespace

TForm_Orders::TForm_Orders(TDatabase &db, QWidget *parent) : TPagedListWindow(db, ordersConfig(), parent), FOrdersDb(db) {}

// The cashier box is made once, at the first showing, after ensureBuilt() so that the bar it sits
// in can be found. Its choices are loaded again at each showing, before the base class shows the
// window, so that they follow the staff accounts.
void TForm_Orders::setVisible(bool visible)
{
    if (visible && !cmbCashier) {
        ensureBuilt();
        auto *bar = findChild<QWidget *>(QStringLiteral("GroupBox2"));
        cmbCashier = new QComboBox(bar);
        cmbCashier->setObjectName(QStringLiteral("cmbCashier"));
        cmbCashier->setGeometry(touchLayout() ? QRect(690, 7, 110, kFingertip) : QRect(620, 8, 110, 23));
        cmbCashier->setToolTip(QStringLiteral("只看某位收银员结算的订单"));
        connect(cmbCashier, &QComboBox::activated, this, &TForm_Orders::cashierChosen);
    }
    if (visible)
        loadCashiers();
    TPagedListWindow::setVisible(visible);
}

void TForm_Orders::loadCashiers()
{
    fillStaffChoice(cmbCashier, FOrdersDb, QStringLiteral("全部收银员"));
}

// The box's data is the account id. An entry without one reads as 0, for which OrderList() gives
// everyone's orders; id 7 adds cashierid=7 to the conditions and takes that person's kept total.
void TForm_Orders::cashierChosen()
{
    setQuery(orderservice::OrderList(cmbCashier->currentData().toInt()));
}

// ---------------------------------------------------------------------------------------------

TForm_orders_detail::TForm_orders_detail(TDatabase &db, QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FDatabase(db)
{
    setObjectName(QStringLiteral("Form_orders_detail"));
    setWindowTitle(QStringLiteral("订单详情"));
    setFixedSize(650, 484);
    fitToScreen(this);
}

// The controls are made when the window is first shown or filled, not at start.
void TForm_orders_detail::build()
{
    // Each row holds a caption with its position, then the value label's object name, position and
    // width. getdata() reaches these labels by name through value(), so a name changed here must
    // change there too.
    const struct {
        const char *caption;
        int cx, cy;
        const char *name;
        int vx, vy, width;
    } header[] = {{"订单名称：", 8, 15, "edtTitle", 74, 15, 335},     {"订单编号：", 429, 16, "labOrderNumber", 495, 16, 143},
                  {"订单金额：", 8, 45, "edtPrice", 74, 45, 127},     {"实收金额：", 215, 45, "edtReceived", 281, 45, 88},
                  {"找零金额：", 429, 45, "edtChange", 495, 45, 143}, {"下单时间：", 8, 75, "labSettledAt", 74, 75, 135},
                  {"桌位号码：", 215, 75, "edtNumber", 281, 75, 88},      {"用餐人数：", 429, 75, "edtGuests", 495, 75, 143},
                  {"预订电话：", 8, 105, "edtBookerPhone", 74, 105, 127},   {"开台押金：", 215, 105, "edtDeposit", 281, 95, 88},
                  {"预订人名：", 429, 105, "edtBookedBy", 495, 105, 111}, {"服务人员：", 8, 135, "edtWaiter", 74, 135, 135}};
    for (const auto &h : header) {
        (new QLabel(QString::fromUtf8(h.caption), this))->move(h.cx, h.cy);
        auto *v = new QLabel(this);
        v->setObjectName(QString::fromUtf8(h.name));
        v->setGeometry(h.vx, h.vy, h.width, 16);
    }
    QPushButton *print = editorButton(this, "btn_keda", QStringLiteral("打印小票"), QRect(215, 127, 60, 30), QColor(0, 150, 136));
    // Ordid is read at the click, not when the button is made, so one window can serve one order
    // after another. With onPrint unset the button does nothing.
    connect(print, &QPushButton::clicked, this, [this] {
        if (onPrint && IsInt(Ordid))
            onPrint(Ordid.toInt());
    });
    // 反结账: an order of today goes back to its table, with the reason asked for.
    btnReverse = editorButton(this, "btnReverse", QStringLiteral("反结账"), QRect(285, 127, 60, 30), QColor(255, 87, 34));
    connect(btnReverse, &QPushButton::clicked, this, &TForm_orders_detail::btnReverseClick);
    (new QLabel(QStringLiteral("订单明细"), this))->move(429, 135);
    // What came off the bill, and the reversal of the order.
    labDiscount = new QLabel(this);
    labDiscount->setObjectName(QStringLiteral("labDiscount"));
    labDiscount->setGeometry(8, 165, 635, 18);
    labReversed = new QLabel(this);
    labReversed->setObjectName(QStringLiteral("labReversed"));
    labReversed->setGeometry(8, 185, 635, 18);
    setTextColour(labReversed, QColor(220, 38, 38));
    tblRows = new QTableWidget(0, 5, this);
    tblRows->setObjectName(QStringLiteral("tblRows"));
    tblRows->setGeometry(8, 207, 635, 275);
    tblRows->setFrameShape(QFrame::NoFrame);
    tblRows->setHorizontalHeaderLabels({QStringLiteral("菜品名称"), QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("小计"),
                                          QStringLiteral("做法")});
    tblRows->verticalHeader()->hide();
    tblRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblRows->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblRows->horizontalHeader()->setStretchLastSection(false);
    const int widths[] = {100, 80, 50, 80, 140};
    for (int i = 0; i < 5; ++i)
        tblRows->setColumnWidth(i, widths[i]);
    if (touchLayout())
        growRowsForTouch(this); // the buttons a fingertip; the lines give way at their top
}

// Null for a name build() did not give, and for every name before build() has run; getdata()
// therefore calls ensureBuilt() first.
QLabel *TForm_orders_detail::value(const char *name) const
{
    return findChild<QLabel *>(QString::fromUtf8(name));
}

void TForm_orders_detail::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    listviewwidth(0, tblRows);
}

// Fills the window from the order named by Ordid; a text that is no whole number leaves it
// untouched. Both loads ask for the history permission and raise EDatabaseError when it is
// refused, which ends here without a message.
void TForm_orders_detail::getdata()
{
    ensureBuilt();
    if (!IsInt(Ordid))
        return;
    const int id = Ordid.trimmed().toInt();
    try {
        if (const std::optional<TOrderRecord> o = orderservice::LoadOrder(FDatabase, id)) {
            value("edtTitle")->setText(o->title);
            value("labOrderNumber")->setText(o->ordid);
            value("edtPrice")->setText(o->price.display());
            // A discounted bill shows what it was before and what came off.
            pricing::TDiscountedBill bill;
            // With allprice at 0 the price serves as the gross: a price of 88 gives 88 before and
            // 88 due, no difference, while an allprice of 100 gives 100 and 88, so 12 came off.
            bill.gross = o->allprice.cents() > 0 ? o->allprice : o->price;
            bill.due = o->price;
            bill.percentOff = o->percentOff;
            bill.amountOff = o->amountOff;
            bill.roundingOff = o->roundingOff;
            labDiscount->setText(pricing::describeOff(bill, o->percent));
            value("edtReceived")->setText(o->shishou.display());
            value("edtChange")->setText(o->zhaoling.display());
            value("labSettledAt")->setText(o->addtime);
            value("edtNumber")->setText(o->bh);
            value("edtGuests")->setText(o->nums);
            value("edtBookerPhone")->setText(o->ydtel);
            value("edtDeposit")->setText(QStringLiteral("￥") + o->yj);
            value("edtBookedBy")->setText(o->ydtruename);
            value("edtWaiter")->setText(o->fwy);
            labReversed->setText(o->reversed ? kReversedMark + o->reversetime + QStringLiteral("，原因：") + o->reversereason : QString());
            // Only an order of today that is still settled can be reopened.
            FReversible = !o->reversed && o->addtime.left(10) == nowLocal().toString(QStringLiteral("yyyy-MM-dd"));
            // Three things enable the button: an order of today not yet reopened, a handler, and
            // an empty answer from Authorize(). The handler must therefore be set before getdata()
            // runs.
            btnReverse->setEnabled(FReversible && onReverse && people::Authorize(FDatabase, TAction::Reopen).isEmpty());
        }
        // Read before the table is emptied, so a failed read keeps the rows already shown.
        const QList<TOrderLine> lines = orderservice::LoadOrderLines(FDatabase, id);
        tblRows->setRowCount(0);
        for (int r = 0; r < lines.size(); ++r) {
            const TOrderLine &l = lines[r];
            tblRows->insertRow(r);
            const QStringList cells{l.title, l.unitPrice.display(), l.quantity, l.amount.display(), l.sku};
            for (int c = 0; c < 5; ++c)
                tblRows->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
    } catch (const EDatabaseError &) {
        // an order that cannot be read leaves the window as it was
    }
}

void TForm_orders_detail::btnReverseClick()
{
    if (!onReverse || !IsInt(Ordid))
        return;
    const std::optional<QString> reason =
        askText(this, QStringLiteral("反结账后订单将标记为已反结账，菜品回到原桌位重新结算。\n请填写反结账原因："), QStringLiteral("反结账"));
    if (!reason) {
        laymsg(QStringLiteral("您取消了操作"), 0, this);
        return;
    }
    QString note;
    // An empty answer is success; note may then carry a further result, which is added to the
    // message after a semicolon.
    const QString error = onReverse(Ordid.trimmed().toInt(), *reason, note);
    if (error.isEmpty())
        laymsg(QStringLiteral("反结账成功，菜品已回到桌位") + (note.isEmpty() ? QString() : QStringLiteral("；") + note), note.isEmpty() ? 0 : 4, this);
    else
        laybox(QStringLiteral("反结账失败：") + error, this);
    // Run after a failure too, so the window shows what is stored now. After a success the order
    // reads as reopened and the button is disabled.
    getdata();
}
