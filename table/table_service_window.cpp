/*
 * Runs the window in which a cashier looks after one table: its open lines, party details,
 * discount, payment and tickets. DeskID chooses the table. SetDeskID clears the previous bill's
 * choices, LoadDataToForm reads the party, and LoadOrderDetails fills tblRows and ends in
 * showBill. From then on the widgets hold the bill: currentBill works it out from the rows and
 * fields for both the display and the settlement, so the two use the same sums. Writes go through
 * deskservice, several of them with the ids of the lines shown, so that a table changed elsewhere
 * is refused and read again. FLoading marks changes made by code rather than by the cashier, and
 * FBillUnread holds settlement back until a read succeeds.
 */
#include "table/table_service_window.h"

#include "table/table_code_dialog.h"
#include "table/web_orders_dialog.h"
#include "web/web_settings.h"

#include "common/number_pad.h"

#include "people/member_service.h"
#include "data/database.h"
#include "people/staff_service.h"

#include "table/table_service.h"
#include "table/menu_service.h"
#include "table/ordering_window.h"
#include "table/notes_dialog.h"
#include "printing/tickets_print.h"
#include "printing/print_config.h"
#include "printing/tickets.h"
#include "common/change_notifier.h"
#include "common/table_floor.h"
#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/number_text.h"
#include "common/prompts.h"
#include "common/text_pad.h"
#include "common/touch_controls.h"
#include "common/widget_helpers.h"
#include "common/screen_fit.h"
#include "common/states.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QListWidget>
#include <QScrollArea>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>

#include <memory>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSet>
#include <QRadioButton>
#include <QTableWidget>

namespace {
// Columns of tblRows. The title item also carries the line's data: Qt::UserRole is the line id, +1
// its status, +2 whether it is discountable, +3 the category id and +4 the bare title without
// notes. The other code reads these roles, not the displayed title, so a new value needs a role of
// its own.
const int kColTitle = 0, kColQuantity = 1, kColUnit = 2, kColSubtotal = 3, kColStatus = 4;

} // namespace

TForm_desk_open::TForm_desk_open(TDatabase &db, TDeskFloor *floor, TForm_diancan *ordering, QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FDatabase(db), FFloor(floor), FOrdering(ordering)
{
    // Just the frame is prepared here. The controls do not exist until build() has run, so code
    // that can be reached earlier either calls ensureBuilt() or tests built() before it touches
    // them.
    setObjectName(QStringLiteral("Form_desk_open"));
    setWindowTitle(QStringLiteral("请选择操作"));
    setFont(installedFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(1020, 623);
    fitToScreen(this);
    // The table shown, changed elsewhere (the kitchen's screen marked a dish out, the guests sent an
    // order from their phones, another till): what it shows follows.
    connect(&TChangeNotifier::program(), &TChangeNotifier::deskChanged, this, [this](int deskId) {
        // FShownDeskId equals DeskID once this table's rows, or its emptied list after a failed
        // read, are on screen. A notice that comes in the middle of a fill or for another table is
        // passed over, and a hidden window reads its lines again in showEvent.
        if (isVisible() && deskId == DeskID && FShownDeskId == DeskID && !FLoading)
            refreshFromElsewhere();
    });
}

// Compares a fresh read with the rows on screen and takes the mildest update that fits: status
// cells alone when the bill is the same, a full reload with the ticks put back when it is not. A
// failed read changes nothing in the list, because nothing in it has been touched by then.
void TForm_desk_open::refreshFromElsewhere()
{
    showScanOrders();
    TDeskLines lines;
    try {
        lines = deskservice::LoadLines(FDatabase, DeskID);
    } catch (const EDatabaseError &) {
        return; // the next look reads it
    }
    // The bill counts as the same when the total, the number of lines and the ids in their order
    // all agree. A priced line returned elsewhere drops out of the total, so it takes the full
    // reload, while a dish going from waiting to served leaves all three alone and only its status
    // moves.
    bool same = lines.total == FBillTotal && lines.lines.size() == tblRows->rowCount();
    for (int r = 0; same && r < lines.lines.size(); ++r)
        same = tblRows->item(r, kColTitle)->data(Qt::UserRole).toInt() == lines.lines[r].id;
    if (!same) {
        // Another bill: read again with what was ticked still ticked (the amount received starts
        // over, as the bill it was typed for is gone).
        QSet<int> ticked;
        // Ticks are remembered by line id, not by row, since lines may have been added, removed or
        // moved up. The reload unticks every row, so this has to come before LoadOrderDetails. An
        // id that is no longer on the table is simply not found again.
        for (int r = 0; r < tblRows->rowCount(); ++r)
            if (tblRows->item(r, kColTitle)->checkState() == Qt::Checked)
                ticked << tblRows->item(r, kColTitle)->data(Qt::UserRole).toInt();
        LoadOrderDetails();
        FLoading = true;
        for (int r = 0; r < tblRows->rowCount(); ++r)
            if (ticked.contains(tblRows->item(r, kColTitle)->data(Qt::UserRole).toInt()))
                tblRows->item(r, kColTitle)->setCheckState(Qt::Checked);
        FLoading = false;
        return;
    }
    // The same bill: only the dishes' states move, nothing the cashier typed or ticked.
    FLoading = true;
    // The ids matched row by row above, so index r means the same line in both lists. The status
    // is kept twice, as a role for the calculations and as text for the eye, and both must change
    // together: currentBill decides from the role whether a line is billable.
    for (int r = 0; r < lines.lines.size(); ++r) {
        QTableWidgetItem *title = tblRows->item(r, kColTitle);
        if (title->data(Qt::UserRole + 1).toInt() == static_cast<int>(lines.lines[r].stat))
            continue;
        title->setData(Qt::UserRole + 1, static_cast<int>(lines.lines[r].stat));
        tblRows->item(r, kColStatus)->setText(getcaipinstat(lines.lines[r].stat));
    }
    FLoading = false;
}

// The controls are made when the window is first opened for a table (or shown), not at start.
void TForm_desk_open::build()
{

    // Notices sit over the middle of the list of lines, clear of the payment methods, the bill and
    // the buttons the next table's settlement is made with.
    setProperty(kNoticeAreaProperty, QRect(10, 180, 510, 220));

    // Left: the lines, their totals and the batch buttons.
    auto *left = new QWidget(this);
    left->setGeometry(0, 0, 530, 623);
    tblRows = new QTableWidget(0, 5, left);
    tblRows->setObjectName(QStringLiteral("tblRows"));
    // The column is 623 high: 35 at the bottom for the buttons, 27 above them for the totals
    // strip, and the list gets 623 - 27 - 35 - 2 = 559. The strip therefore starts at 561 and the
    // buttons at 593. A change to one of these numbers has to be carried through the other
    // expressions.
    tblRows->setGeometry(1, 1, 528, 623 - 27 - 35 - 2);
    tblRows->setHorizontalHeaderLabels({QStringLiteral("菜品名称"), QStringLiteral("数量"), QStringLiteral("单价"),
                                          QStringLiteral("小计"), QStringLiteral("状态")});
    tblRows->verticalHeader()->hide();
    tblRows->verticalHeader()->setDefaultSectionSize(24);
    tblRows->verticalHeader()->setMinimumSectionSize(24);
    tblRows->horizontalHeader()->setStretchLastSection(false);
    tblRows->setShowGrid(true);
    tblRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblRows->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblRows->setColumnWidth(kColQuantity, 50);
    tblRows->setColumnWidth(kColUnit, 80);
    tblRows->setColumnWidth(kColSubtotal, 80);
    tblRows->setColumnWidth(kColStatus, 100);
    listviewwidth(kColTitle, tblRows);

    const int stripTop = 623 - 27 - 35;
    auto *l1 = new QLabel(QStringLiteral("合计："), left);
    l1->setGeometry(8, stripTop + 5, 40, 18);
    l1->setFont(sizedFont(font(), 8, true));
    labTotalAmount = new QLabel(QStringLiteral("￥0.00"), left);
    labTotalAmount->setObjectName(QStringLiteral("labTotalAmount"));
    labTotalAmount->setGeometry(48, stripTop + 3, 150, 22);
    labTotalAmount->setFont(sizedFont(font(), 12, true));
    setTextColour(labTotalAmount, Qt::red);
    auto *l2 = new QLabel(QStringLiteral("菜品数量："), left);
    l2->setGeometry(230, stripTop + 5, 64, 18);
    l2->setFont(sizedFont(font(), 8, true));
    labTotalDishes = new QLabel(QStringLiteral("0"), left);
    labTotalDishes->setObjectName(QStringLiteral("labTotalDishes"));
    labTotalDishes->setGeometry(294, stripTop + 4, 100, 20);
    labTotalDishes->setFont(sizedFont(font(), 10, true));
    setTextColour(labTotalDishes, Qt::red);

    const int buttonsTop = 623 - 35 + 5;
    connect(flatButton(QStringLiteral("全选"), "btnSelectAll", QRect(2, buttonsTop, 75, 25), QColor(0, 150, 136), left), &QPushButton::clicked,
            this, &TForm_desk_open::btnSelectAllClick);
    connect(flatButton(QStringLiteral("已出菜"), "btnBatchFinished", QRect(92, buttonsTop, 75, 25), QColor(135, 184, 127), left),
            &QPushButton::clicked, this, &TForm_desk_open::btnBatchFinishedClick);
    connect(flatButton(QStringLiteral("待制作"), "btnBatchCooking", QRect(182, buttonsTop, 75, 25), QColor(135, 184, 127), left),
            &QPushButton::clicked, this, &TForm_desk_open::btnBatchCookingClick);
    connect(flatButton(QStringLiteral("退菜"), "btnSelectNone", QRect(272, buttonsTop, 75, 25), QColor(0, 150, 136), left), &QPushButton::clicked,
            this, &TForm_desk_open::btnSelectNoneClick);
    connect(flatButton(QStringLiteral("拆分数量"), "btnSplitLine", QRect(362, buttonsTop, 75, 25), QColor(30, 159, 255), left),
            &QPushButton::clicked, this, &TForm_desk_open::btnSplitLineClick);
    connect(flatButton(QStringLiteral("做法"), "btnLineNotes", QRect(452, buttonsTop, 75, 25), QColor(255, 152, 0), left), &QPushButton::clicked,
            this, &TForm_desk_open::btnLineNotesClick);

    // Right: the table, its guests, its buttons and the bill.
    auto *deskLabel = new QLabel(QStringLiteral("桌位号："), this);
    deskLabel->setObjectName(QStringLiteral("labTable_label"));
    deskLabel->move(555, 16);
    labTable = new QLabel(this);
    labTable->setObjectName(QStringLiteral("labTable"));
    labTable->setGeometry(621, 8, 270, 23);
    // The table's scan-to-order code, for the guests to scan from the screen; shown when the shop
    // takes orders from phones.
    QPushButton *code = flatButton(QStringLiteral("本桌二维码"), "btnTableCode", QRect(896, 6, 116, 26), QColor(232, 89, 12));
    // The setting is read when the controls are built, not each time a table is opened.
    code->setVisible(TWebSettings::Load().scan);
    // The lambda reads DeskID and the label when it is clicked, so the one button made here serves
    // whichever table the window shows at that moment.
    connect(code, &QPushButton::clicked, this, [this] {
        if (DeskID <= 0)
            return;
        TTableCodeDialog dialog(FDatabase, DeskID, labTable->text(), this);
        dialog.exec();
    });
    labTable->setFont(sizedFont(font(), 14, false));
    edtGuests = ::labelledEdit(this, "edtGuests", QStringLiteral("用餐人数："), QRect(616, 50, 120, 21));
    edtWaiter = ::labelledEdit(this, "edtWaiter", QStringLiteral("服务人员："), QRect(836, 50, 120, 21));
    edtBookedBy = ::labelledEdit(this, "edtBookedBy", QStringLiteral("预订人："), QRect(616, 90, 120, 21));
    edtBookerPhone = ::labelledEdit(this, "edtBookerPhone", QStringLiteral("预订电话："), QRect(836, 90, 120, 21));
    edtDeposit = ::labelledEdit(this, "edtDeposit", QStringLiteral("预订押金："), QRect(616, 130, 120, 21));
    connect(flatButton(QStringLiteral("提交保存"), "btnSaveGuests", QRect(836, 130, 120, 30), QColor(30, 159, 255)), &QPushButton::clicked, this,
            &TForm_desk_open::btnSaveGuestsClick);

    const QColor teal(0, 150, 136);
    connect(flatButton(QStringLiteral("开台"), "btnOpenTable", QRect(546, 195, 60, 30), teal), &QPushButton::clicked, this,
            &TForm_desk_open::btnOpenTableClick);
    connect(flatButton(QStringLiteral("清台"), "btnAdd", QRect(647, 195, 60, 30), teal), &QPushButton::clicked, this,
            &TForm_desk_open::btnAddClick);
    // The ticket buttons work once a printer service is given.
    QPushButton *keda = flatButton(QStringLiteral("客打小票"), "btn_keda", QRect(748, 195, 60, 30), teal);
    keda->setEnabled(false);
    connect(keda, &QPushButton::clicked, this, &TForm_desk_open::btn_kedaClick);
    QPushButton *chuda = flatButton(QStringLiteral("厨打小票"), "btn_chuda", QRect(849, 195, 60, 30), teal);
    chuda->setEnabled(false);
    connect(chuda, &QPushButton::clicked, this, &TForm_desk_open::btn_chudaClick);
    connect(flatButton(QStringLiteral("下单点餐"), "btnOrder", QRect(952, 195, 60, 30), QColor(135, 184, 127)), &QPushButton::clicked,
            this, &TForm_desk_open::btnOrderClick);
    // The party's table: move it to a free one, or take another table's party onto it.
    connect(flatButton(QStringLiteral("换台"), "btnMoveDesk", QRect(546, 232, 60, 28), QColor(30, 159, 255)), &QPushButton::clicked, this,
            &TForm_desk_open::btnMoveClick);
    connect(flatButton(QStringLiteral("并台"), "btnMergeDesk", QRect(647, 232, 60, 28), QColor(30, 159, 255)), &QPushButton::clicked, this,
            &TForm_desk_open::btnMergeClick);
    connect(flatButton(QStringLiteral("催菜"), "btnHurry", QRect(748, 232, 60, 28), QColor(255, 87, 34)), &QPushButton::clicked, this,
            &TForm_desk_open::btnHurryClick);
    // Shown while the table's guests have an order from their phones that no waiter took yet.
    QPushButton *scan = flatButton(QStringLiteral("扫码订单"), "btnScanOrders", QRect(849, 232, 163, 28), QColor(232, 89, 12));
    scan->hide();
    connect(scan, &QPushButton::clicked, this, &TForm_desk_open::btnScanOrdersClick);

    boxPayment = new QGroupBox(QStringLiteral("支付方式"), this);
    boxPayment->setObjectName(QStringLiteral("boxPayment"));
    boxPayment->setGeometry(536, 268, 475, 77);
    // The radio button's "tag" property is the link back to the method: resetBillChoices and
    // btnSettleClick both turn it into a TPayType with payTypeOf. TPayType::None has no button,
    // which is how "nothing chosen" stays distinct from a real choice.
    const struct {
        TPayType method;
        int left, top, width;
    } pays[] = {{TPayType::WeChat, 10, 19, 78},       {TPayType::Alipay, 120, 19, 78}, {TPayType::BankCard, 230, 19, 78},
                {TPayType::Cash, 330, 19, 78},        {TPayType::PrepaidCard, 411, 19, 54}, {TPayType::BalanceDebit, 10, 42, 78},
                {TPayType::Free, 122, 42, 78},        {TPayType::Other, 232, 42, 78},  {TPayType::MemberBalance, 330, 42, 90}};
    for (const auto &p : pays) {
        auto *r = new QRadioButton(payTypeName(p.method), boxPayment);
        r->setObjectName(QStringLiteral("pay%1").arg(payValue(p.method)));
        r->setProperty("tag", static_cast<int>(p.method));
        r->setGeometry(p.left, p.top, p.width, 17);
    }

    // The discount of this bill: a percentage to pay, an amount off, the small change dropped;
    // 拆单 settles the ticked lines only.
    edtPercent = ::labelledEdit(this, "edtPercent", QStringLiteral("折扣(%)："), QRect(616, 356, 60, 24), QStringLiteral("100"));
    edtPercent->setToolTip(QStringLiteral("付款比例：88即八八折，100为不打折；不打折的菜品和桌位费不参与。"
                                          "查找会员后这里填入会员折扣：整单只按一个折扣，会员折扣与其他折扣不叠加"));
    percentHint = new QLabel(QStringLiteral("88=八八折"), this);
    percentHint->setObjectName(QStringLiteral("labPercentHint"));
    percentHint->setGeometry(682, 356, 92, 24);
    setTextColour(percentHint, QColor(120, 120, 120));
    edtAmountOff = ::labelledEdit(this, "edtAmountOff", QStringLiteral("减免金额："), QRect(836, 356, 120, 24), QStringLiteral("0"));
    cmbMoling = new QComboBox(this);
    cmbMoling->setObjectName(QStringLiteral("cmbMoling"));
    // The order of these entries matters: currentBill casts the current index straight to
    // pricing::TRounding. A new or moved entry must keep the same position as its enumerator.
    // Index 0, no rounding, is also what resetBillChoices goes back to.
    cmbMoling->addItems({QStringLiteral("不抹零"), QStringLiteral("抹零到角"), QStringLiteral("抹零到元")});
    cmbMoling->setGeometry(616, 390, 120, 24);
    auto *molingLabel = new QLabel(QStringLiteral("抹零："), this);
    molingLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    molingLabel->setGeometry(616 - 63, 390, 60, 24);
    chkSplitBill = new QCheckBox(QStringLiteral("拆单：只结算勾选的菜品"), this);
    chkSplitBill->setObjectName(QStringLiteral("chkSplitBill"));
    chkSplitBill->setGeometry(776, 393, 230, 18);
    // The table fee of the bill, shown before settling; it can be waived for this bill.
    labTableFee = new QLabel(this);
    labTableFee->setObjectName(QStringLiteral("labTableFee"));
    labTableFee->setGeometry(546, 424, 330, 22);
    chkWaiveFee = new QCheckBox(QStringLiteral("免收桌位费"), this);
    chkWaiveFee->setObjectName(QStringLiteral("chkWaiveFee"));
    chkWaiveFee->setGeometry(890, 426, 120, 18);
    labTableFee->hide();
    chkWaiveFee->hide();
    labDue = new QLabel(QStringLiteral("应收：￥0.00"), this);
    labDue->setObjectName(QStringLiteral("labDue"));
    labDue->setGeometry(546, 452, 466, 30);
    labDue->setFont(sizedFont(font(), 14, true));
    setTextColour(labDue, QColor(244, 15, 64));
    labDiscount = new QLabel(this);
    labDiscount->setObjectName(QStringLiteral("labDiscount"));
    labDiscount->setGeometry(546, 482, 466, 20);
    labDiscount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A member found by mobile number: their discount, their balance to pay from.
    edtMember = ::labelledEdit(this, "edtMember", QStringLiteral("会员手机："), QRect(616, 505, 120, 24));
    btnFindMember = flatButton(QStringLiteral("查找会员"), "btnFindMember", QRect(742, 505, 70, 24), QColor(255, 152, 0));
    connect(btnFindMember, &QPushButton::clicked, this, &TForm_desk_open::btnFindMemberClick);
    connect(edtMember, &QLineEdit::returnPressed, this, &TForm_desk_open::btnFindMemberClick);
    labMember = new QLabel(this);
    labMember->setObjectName(QStringLiteral("labMember"));
    labMember->setGeometry(818, 505, 195, 24);

    edtReceived = ::labelledEdit(this, "edtReceived", QStringLiteral("实收金额："), QRect(614, 532, 120, 27));
    edtReceived->setText(QStringLiteral("0"));
    edtReceived->setFont(sizedFont(font(), 12, false));
    setTextColour(edtReceived, QColor(244, 15, 64));
    // Connected after the starting "0" is set, so that first text does not run the handler. Later
    // changes do, whether typed or set by code, unless the signals are blocked as showBill does.
    connect(edtReceived, &QLineEdit::textChanged, this, &TForm_desk_open::receivedChanged);
    edtChange = ::labelledEdit(this, "edtChange", QStringLiteral("找零金额："), QRect(890, 532, 120, 27));
    edtChange->setText(QStringLiteral("0"));
    edtChange->setFont(sizedFont(font(), 12, false));
    edtChange->setReadOnly(true);

    // On the touch screen each number field opens the keypad, which refuses what the field refuses.
    attachNumberPad(edtReceived, {QStringLiteral("实收金额"), 2, amountRefusal(QStringLiteral("实收金额必须是数字，请重新输入")),
                                  [this] { return quickCashAmounts(FDue); }});
    // The check takes both the guests and the deposit, and an empty field counts as a right 0.
    // Passing an empty text for the other one makes the keypad judge this field alone, by the same
    // rule that saving and settling use.
    attachNumberPad(edtGuests, {QStringLiteral("用餐人数"), 0, [](const QString &v) { return deskservice::CheckGuestFields(v, QString()).error; }, {}});
    attachNumberPad(edtDeposit, {QStringLiteral("预订押金"), 2, [](const QString &v) { return deskservice::CheckGuestFields(QString(), v).error; }, {}});
    // With no amount off and a zero bill the percentage is the one thing left that can be wrong,
    // so an error here is about the percentage. The amount-off pad below checks only the number's
    // form; whether it exceeds the bill is decided in currentBill, where the bill is known.
    attachNumberPad(edtPercent, {QStringLiteral("折扣(%)"), 0,
                                 [](const QString &v) { return deskservice::CheckDiscount(v, QString(), pricing::TRounding::None, TMoney(), TMoney()).error; }, {}});
    // Text fields take the on-screen keyboard; a waiter's name is one tap among the staff's.
    attachTextPad(edtWaiter, {QStringLiteral("服务人员"), false, false, 32, [this] { return people::ActiveStaffNames(FDatabase); }});
    attachTextPad(edtBookedBy, {QStringLiteral("预订人"), false, false, 32, {}});
    attachTextPad(edtBookerPhone, {QStringLiteral("预订电话"), false, true, 20, {}});
    attachTextPad(edtMember, {QStringLiteral("会员手机"), false, true, 20, {}});
    attachNumberPad(edtAmountOff, {QStringLiteral("减免金额"), 2, amountRefusal(QStringLiteral("减免金额必须是不小于0的金额，最多两位小数")), {}});

    // The inputs that can change the bill all lead to showBill, which works everything out again
    // from the widgets. There are no partial sums to keep in step, so a new input needs just a
    // connection here and its term in currentBill.
    connect(chkWaiveFee, &QCheckBox::toggled, this, [this] { showBill(); });
    connect(edtGuests, &QLineEdit::textChanged, this, [this] { showBill(); });
    // The count the fee is worked out from is the table's count: saved as soon as it is typed.
    connect(edtGuests, &QLineEdit::editingFinished, this, &TForm_desk_open::saveGuestCount);
    connect(edtPercent, &QLineEdit::textChanged, this, [this] { showBill(); });
    connect(edtAmountOff, &QLineEdit::textChanged, this, [this] { showBill(); });
    connect(cmbMoling, &QComboBox::currentIndexChanged, this, [this] { showBill(); });
    connect(chkSplitBill, &QCheckBox::toggled, this, [this] { showBill(); });
    // A tick changes a split bill.
    connect(tblRows, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // itemChanged also fires for the other columns and for role changes made by code. Without
        // the FLoading test the handler would run in the middle of a fill, when some rows have no
        // title item yet and currentBill would read through a null pointer.
        if (!FLoading && item->column() == kColTitle && chkSplitBill->isChecked())
            showBill();
    });
    btnSettle = flatButton(QStringLiteral("订单结算"), "btnSettle", QRect(546, 579, 466, 35), QColor(135, 184, 127));
    connect(btnSettle, &QPushButton::clicked, this, &TForm_desk_open::btnSettleClick);
    // A printer given before the controls existed was only stored. Handing it to the setter again
    // lets it act on the two ticket buttons, which would otherwise keep the disabled state they
    // were created with.
    setTicketPrinter(FPrinter);
    if (touchLayout())
        arrangeForTouch(left, deskLabel, l1, l2, molingLabel);
}

// Puts the widgets that build() placed by fixed geometry into layouts instead, so both screens
// share the same objects, names and connections. The captions passed in are local to build() and
// have no member to reach them by. It has to run last, because it looks widgets up by name and
// needs them all to exist.
void TForm_desk_open::arrangeForTouch(QWidget *left, QLabel *deskCaption, QLabel *totalCaption, QLabel *dishesCaption, QLabel *molingCaption)
{
    setFixedSize(1000, 680);
    fitToScreen(this); // the size it is made for now
    // Relies on labelledEdit naming a field's caption after the field, with "_label" added. The
    // result is used without a null test, so a field put through these lookups must have been made
    // by that helper.
    const auto caption = [this](QLineEdit *edit) { return findChild<QLabel *>(edit->objectName() + QStringLiteral("_label")); };
    const auto button = [this](const char *name) { return findChild<QPushButton *>(QString::fromUtf8(name)); };
    // This pass reaches the controls that exist already. The back button is created further down,
    // which is why it gets a fingertipSized call of its own.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w))
            fingertipSized(w);
    }

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(12);

    // Left: back to the floor and the table's name, the lines, their totals, the batch buttons.
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(6);
    auto *head = new QHBoxLayout;
    QPushButton *back = flatButton(QStringLiteral("返回桌台"), "btnBackToFloor", QRect(), QColor(96, 125, 139), left);
    fingertipSized(back);
    back->setMinimumWidth(100);
    connect(back, &QPushButton::clicked, this, &QWidget::close);
    head->addWidget(back);
    head->addSpacing(8);
    head->addWidget(deskCaption);
    head->addWidget(labTable, 1);
    button("btnTableCode")->setMinimumWidth(130);
    head->addWidget(button("btnTableCode"));
    leftColumn->addLayout(head);
    leftColumn->addWidget(tblRows, 1);
    auto *totals = new QHBoxLayout;
    totals->addWidget(totalCaption);
    totals->addWidget(labTotalAmount, 1);
    totals->addWidget(dishesCaption);
    totals->addWidget(labTotalDishes, 1);
    leftColumn->addLayout(totals);
    auto *batch = new QHBoxLayout;
    batch->setSpacing(6);
    for (const char *name : {"btnSelectAll", "btnBatchFinished", "btnBatchCooking", "btnSelectNone", "btnSplitLine", "btnLineNotes"})
        batch->addWidget(button(name));
    leftColumn->addLayout(batch);
    // Stretch 43 against 57 on the right. At the full width of 1000, less 16 for the margins and
    // 12 between the columns, 972 is shared: about 418 for the lines and 554 for the rest, as far
    // as the minimum sizes allow.
    outer->addWidget(left, 43);
    largeTicks(tblRows, kColTitle);
    // The list takes what is left of the column: the dish's name its widest.
    tblRows->horizontalHeader()->setSectionResizeMode(kColTitle, QHeaderView::Stretch);
    tblRows->setColumnWidth(kColQuantity, 44);
    tblRows->setColumnWidth(kColUnit, 64);
    tblRows->setColumnWidth(kColSubtotal, 70);
    tblRows->setColumnWidth(kColStatus, 64);

    // Right: the party, the table's actions, how it pays, the discount and the bill.
    auto *right = new QVBoxLayout;
    right->setSpacing(6);
    auto *party = new QGridLayout;
    party->setHorizontalSpacing(4);
    party->setVerticalSpacing(6);
    // A field takes two grid columns, caption then edit: column 2 becomes grid columns 4 and 5.
    // The save button spans those two in row 0, directly above the deposit in row 1. The stretch
    // set below for columns 1, 3 and 5 lets the edits grow while the captions keep their size.
    const auto field = [&](QLineEdit *edit, int row, int column) {
        QLabel *l = caption(edit);
        l->setMinimumWidth(0);
        party->addWidget(l, row, column * 2);
        party->addWidget(edit, row, column * 2 + 1);
    };
    field(edtGuests, 0, 0);
    field(edtWaiter, 0, 1);
    party->addWidget(button("btnSaveGuests"), 0, 4, 1, 2);
    field(edtBookedBy, 1, 0);
    field(edtBookerPhone, 1, 1);
    field(edtDeposit, 1, 2);
    for (int c : {1, 3, 5})
        party->setColumnStretch(c, 1);
    right->addLayout(party);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(6);
    for (const char *name : {"btnOpenTable", "btnAdd", "btn_keda", "btn_chuda", "btnOrder", "btnMoveDesk", "btnMergeDesk", "btnHurry"})
        actions->addWidget(button(name));
    right->addLayout(actions);
    right->addWidget(button("btnScanOrders")); // a row of its own while it shows

    // Each method is a large toggle; still radio buttons of one group.
    auto *pays = new QGridLayout(boxPayment);
    pays->setContentsMargins(6, 4, 6, 6);
    pays->setSpacing(6);
    int i = 0;
    // Buttons come in the order they were created, five to a row. The nine methods fill row 0 and
    // four places of row 1; the seventh, with i = 6, lands in row 1, column 1.
    for (QRadioButton *r : boxPayment->findChildren<QRadioButton *>()) {
        drawAsToggle(r);
        pays->addWidget(r, i / 5, i % 5);
        ++i;
    }
    right->addWidget(boxPayment);

    auto *discount = new QHBoxLayout;
    discount->addWidget(caption(edtPercent));
    discount->addWidget(edtPercent, 1);
    discount->addWidget(percentHint);
    discount->addSpacing(8);
    discount->addWidget(caption(edtAmountOff));
    discount->addWidget(edtAmountOff, 1);
    right->addLayout(discount);

    auto *choices = new QHBoxLayout;
    choices->addWidget(molingCaption);
    choices->addWidget(cmbMoling, 1);
    largeTick(chkSplitBill);
    largeTick(chkWaiveFee);
    choices->addWidget(chkSplitBill);
    choices->addWidget(chkWaiveFee);
    right->addLayout(choices);

    auto *due = new QHBoxLayout;
    due->addWidget(labDue, 1);
    due->addWidget(labTableFee);
    right->addLayout(due);
    right->addWidget(labDiscount);

    auto *member = new QHBoxLayout;
    member->addWidget(caption(edtMember));
    member->addWidget(edtMember, 1);
    btnFindMember->setMinimumWidth(96);
    member->addWidget(btnFindMember);
    member->addWidget(labMember, 1);
    right->addLayout(member);

    auto *money = new QHBoxLayout;
    money->addWidget(caption(edtReceived));
    money->addWidget(edtReceived, 1);
    money->addSpacing(8);
    money->addWidget(caption(edtChange));
    money->addWidget(edtChange, 1);
    right->addLayout(money);
    // Takes up the spare height, so the settle button stays at the bottom of the column.
    right->addStretch(1);
    btnSettle->setMinimumHeight(52);
    right->addWidget(btnSettle);
    outer->addLayout(right, 57);

    // Notices sit over the list of lines.
    setProperty(kNoticeAreaProperty, QRect(20, 140, 380, 260));
}

// Hides the global helper of the same name and adds the object name. The names are more than
// labels: applyPermissions, arrangeForTouch, setTicketPrinter and showScanOrders find their
// buttons by them, so a renamed button has to be renamed there too.
QPushButton *TForm_desk_open::flatButton(const QString &caption, const char *name, const QRect &geometry, const QColor &colour,
                                         QWidget *parent)
{
    QPushButton *b = ::flatButton(parent ? parent : this, caption, geometry, colour);
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

// Reads the lines again whenever the window comes back, since changes on a hidden window are not
// followed. When openFor shows a hidden window this is a second read, after the one in SetDeskID.
void TForm_desk_open::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    listviewwidth(kColTitle, tblRows);
    LoadOrderDetails();
    if (tblRows->rowCount() > 0)
        tblRows->setFocus();
}

// --- the table ------------------------------------------------------------------------------------

void TForm_desk_open::openFor(int ADeskID)
{
    // The next line already uses tblRows, so the controls must exist first. The rest keeps an
    // order as well: position the window, load the table, then show it, so that the window does
    // not come up with the previous table's bill.
    ensureBuilt();
    // On the touch screen a line is a fingertip's height.
    tblRows->verticalHeader()->setDefaultSectionSize(touchLayout() ? 44 : 24);
    if (FFloor && FFloor->floorWindow()) {
        const QRect main = FFloor->floorWindow()->frameGeometry();
        if (touchLayout()) {
            // Docked at the floor's right edge below its menu: the tables at its left stay in reach.
            const auto *floorWindow = qobject_cast<QMainWindow *>(FFloor->floorWindow());
            const int menu = floorWindow && floorWindow->menuWidget() ? floorWindow->menuWidget()->height() : 0;
            // QRect::right() is left + width - 1, so 1 is added to get the real edge. For a floor
            // frame from 0 with width 1920 and a window frame of 1000, right() is 1919 and the
            // window goes to x = 920, flush with the floor's right side.
            move(main.right() + 1 - frameGeometry().width(), FFloor->floorWindow()->geometry().top() + menu);
        } else {
            move(main.center() - QPoint(width() / 2, height() / 2));
        }
    }
    if (isVisible())
        fitNow(this); // another card while the window is up: it stays wholly on screen
    SetDeskID(ADeskID);
    show();
    raise();
    activateWindow();
}

// The choices are reset before the load on purpose: loading ends in showBill(true), which fills in
// the amount received from the percentage, amount off, rounding and split it finds. In the other
// order the new table's amount would be worked out with the old table's discount.
void TForm_desk_open::SetDeskID(int ADeskID)
{
    ensureBuilt();
    DeskID = ADeskID;
    resetBillChoices();
    LoadDataToForm();
}

// Reads the table row first and the lines after it. If the row cannot be read, no field or member
// is overwritten and billUnread takes over, which keeps settlement closed. It can be called again
// at any time for the same table, but it replaces unsaved text in the party fields.
void TForm_desk_open::LoadDataToForm()
{
    ensureBuilt();
    if (DeskID <= 0)
        return;
    TDeskRow row;
    try {
        row = deskservice::LoadDesk(FDatabase, DeskID);
    } catch (const EDatabaseError &e) {
        billUnread(e.message());
        return;
    }
    // Copies of the row as last read. Desknums is what saveGuestCount compares a typed count with,
    // and Deskbh goes onto tickets and into the settlement, so both must follow the row and not
    // the edit fields.
    Desktitle = row.title;
    Deskbh = row.bh;
    Desknums = row.nums;
    DeskStatus = row.stat;
    DeskPrice = row.price;
    labTable->setText(row.bh + QStringLiteral("号,") + row.title);
    // The count has to be in the field before LoadOrderDetails runs, because the table fee is
    // worked out from this text. Setting it already fires showBill, perhaps over the previous
    // rows; the load below then draws the bill again from the right ones.
    edtGuests->setText(row.nums);
    edtWaiter->setText(row.fwy);
    edtBookedBy->setText(row.ydtruename);
    edtBookerPhone->setText(row.ydtel);
    edtDeposit->setText(row.yj);
    applyPermissions();
    LoadOrderDetails();
    // A waiter is at the table now: the guests' call is answered.
    try {
        // This comes after the bill is on screen, and an EWebOrderError from it is dropped, so a
        // call that could not be answered does not keep the waiter from the table.
        weborders::Answer(FDatabase, DeskID);
    } catch (const EWebOrderError &) {
    }
}

// Replaces the rows with a fresh read and starts the payment over. Ticks are lost and the amount
// received goes back to what is due, so callers that need the ticks collect them first. On a
// failed read the rows stay and billUnread marks them as old.
void TForm_desk_open::LoadOrderDetails()
{
    if (DeskID <= 0)
        return; // no table yet: nothing to show, nothing to build
    ensureBuilt();
    TDeskLines lines;
    try {
        lines = deskservice::LoadLines(FDatabase, DeskID);
    } catch (const EDatabaseError &e) {
        billUnread(e.message()); // what the list shows stays
        return;
    }
    // Set only after the read has succeeded. Until then the flag keeps btnSettleClick out and
    // FShownDeskId still names the table whose rows are really in the list, which billUnread needs
    // to know.
    FBillUnread = false;
    FShownDeskId = DeskID;
    showScanOrders();
    if (FUnreadLine)
        FUnreadLine->hide();
    // Held until the last cell is in place. From setRowCount on the table has rows whose items are
    // still null, and a bill worked out now would read them.
    FLoading = true;
    tblRows->setRowCount(0);
    tblRows->setRowCount(static_cast<int>(lines.lines.size()));
    for (int r = 0; r < lines.lines.size(); ++r) {
        const TDeskLine &line = lines.lines[r];
        // How the dish is to be made follows its name.
        auto *title = new QTableWidgetItem(line.notes.isEmpty() ? line.title : QStringLiteral("%1（%2）").arg(line.title, notesText(line.notes)));
        title->setToolTip(title->text());
        title->setData(Qt::UserRole + 3, line.categoryId);
        title->setData(Qt::UserRole + 4, line.title);
        // Only this column can be ticked, and none can be edited. The tick in the title column is
        // what batch changes, splitting and split settlement all read.
        title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        title->setCheckState(Qt::Unchecked);
        title->setData(Qt::UserRole, line.id);
        title->setData(Qt::UserRole + 1, static_cast<int>(line.stat));
        title->setData(Qt::UserRole + 2, line.discountable);
        tblRows->setItem(r, kColTitle, title);
        // The texts go to columns 1 to 4, one to the right of their index. currentBill parses the
        // subtotal back from its cell, so that text must stay a plain amount: with a currency sign
        // or anything else TMoney::parse refuses, the line would count as 0.
        const QString cells[] = {FloatToStrG(line.quantity), line.unitPrice.toString(), line.subtotal.toString(), getcaipinstat(line.stat)};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            tblRows->setItem(r, c + 1, item);
        }
    }
    FLoading = false;
    // The bill is the sum of the subtotals as shown, to the cent.
    FBillTotal = lines.total;
    labTotalAmount->setText(QStringLiteral("￥") + FBillTotal.toString());
    labTotalDishes->setText(FloatToStrG(lines.dishCount));
    // The amount received starts at what the bill asks, with no change; nothing of the previous
    // table's payment stays.
    showBill(true);
}

// Tells two cases apart. If the rows on screen are this table's from an earlier read, they stay
// under a warning; if they belong to another table, the list and the total are emptied first.
// Either way FBillUnread blocks settlement until LoadOrderDetails succeeds.
void TForm_desk_open::billUnread(const QString &why)
{
    FBillUnread = true;
    FUnreadWhy = why;
    if (FShownDeskId != DeskID) {
        // Another table's lines are never shown as this one's.
        tblRows->setRowCount(0);
        FBillTotal = TMoney();
        labTotalAmount->setText(QStringLiteral("￥") + FBillTotal.toString());
        labTotalDishes->setText(QStringLiteral("0"));
        FShownDeskId = DeskID;
        showBill(true);
    }
    if (!FUnreadLine) {
        FUnreadLine = new QLabel(this);
        FUnreadLine->setObjectName(QStringLiteral("labBillUnread"));
        FUnreadLine->setWordWrap(true);
        FUnreadLine->setStyleSheet(QStringLiteral("QLabel { background: #fde2e1; color: #b00020; padding: 2px 6px; }"));
    }
    // The position is converted to window coordinates because the list sits inside another widget.
    // On the fixed layout the list starts at (1, 1) and is 528 by 559, so its bottom() is 559 and
    // the strip covers y 519 to 558, over the last rows. It is worked out on each call, since the
    // touch layout sizes the list differently.
    const QRect list(tblRows->mapTo(this, QPoint(0, 0)), tblRows->size());
    FUnreadLine->setGeometry(list.left() + 1, list.bottom() - 40, list.width() - 2, 40);
    FUnreadLine->setText(QStringLiteral("无法读取本桌账单（%1）。%2").arg(why, tblRows->rowCount() > 0 ? QStringLiteral("列表是上次读取的内容，恢复后自动刷新。") : QString()));
    FUnreadLine->show();
    FUnreadLine->raise();
}

void TForm_desk_open::resetBillChoices()
{
    // Without the blockers each of the changes below would run showBill on a half-reset form.
    // Nothing is redrawn here, so a caller has to load or show the bill afterwards, as SetDeskID
    // and btnSettleClick do.
    const QSignalBlocker b1(chkWaiveFee), b2(edtPercent), b3(edtAmountOff), b4(cmbMoling), b5(chkSplitBill);
    chkWaiveFee->setChecked(false);
    edtPercent->setText(QStringLiteral("100"));
    edtAmountOff->setText(QStringLiteral("0"));
    cmbMoling->setCurrentIndex(0);
    chkSplitBill->setChecked(false);
    // Each bill starts with no payment method chosen, or the shop's default: never the previous
    // table's, so a quick tap on the next bill cannot book its takings under the last one's method.
    const TPayType preset = deskservice::DefaultPayType();
    for (QRadioButton *r : boxPayment->findChildren<QRadioButton *>()) {
        // Qt does not let the checked button of an exclusive group be unchecked on its own.
        // Exclusivity is lifted while each button is set, so that a default of None can really
        // leave all of them off, and restored at once for the cashier's next tap.
        r->setAutoExclusive(false);
        r->setChecked(payTypeOf(r->property("tag").toInt()) == preset);
        r->setAutoExclusive(true);
    }
    // The settlement takes its member from here. Left in place, it would book the next table's
    // bill to this table's member.
    FMember.reset();
    edtMember->clear();
    labMember->clear();
    percentHint->setText(QStringLiteral("88=八八折"));
}

void TForm_desk_open::btnFindMemberClick()
{
    const QString mobile = edtMember->text().trimmed();
    // Cleared before anything can return, so an empty number, a failed read and an unknown number
    // all leave the bill without a member and not with the last one found.
    FMember.reset();
    labMember->clear();
    if (mobile.isEmpty())
        return;
    try {
        FMember = memberservice::FindByMobile(FDatabase, mobile);
    } catch (const EDatabaseError &e) {
        laymsg(QStringLiteral("查找会员失败: ") + e.message(), 0, this);
        return;
    }
    if (!FMember) {
        labMember->setText(QStringLiteral("没有这个会员"));
        return;
    }
    // A zekou of 1000 or more means no discount: the label says so and the percentage field is
    // left as it is. Below 1000 the member's percent() is shown here and put into the field.
    labMember->setText(QStringLiteral("%1 %2 余额%3")
                           .arg(FMember->truename, FMember->zekou < 1000 ? QStringLiteral("%1%").arg(FMember->percent()) : QStringLiteral("不打折"),
                                FMember->balance.display()));
    // The member's own discount is the bill's one percentage: it replaces what was typed and is
    // never stacked on another (a different percentage typed afterwards replaces it in turn).
    if (FMember->zekou < 1000) {
        // Goes through the ordinary percentage field, so textChanged redraws the bill and the same
        // check and calculation apply as for a typed percentage.
        edtPercent->setText(QString::number(FMember->percent()));
        percentHint->setText(QStringLiteral("会员%1%·不叠加").arg(FMember->percent()));
    }
}

void TForm_desk_open::applyPermissions()
{
    // What the person signed in may not do is not offered; the services refuse it too. While the
    // accounts cannot be read the window stays as it was.
    people::TPermissions may;
    try {
        may = people::CurrentPermissions(FDatabase);
    } catch (const EDatabaseError &) {
        return;
    }
    auto allowed = [&may](TAction a) { return may.allows(a); };
    // The one right to settle covers the payment methods, the amount received, the member search,
    // the split, the rounding and the fee waiver. The percentage and the amount off hang on the
    // discount right alone, so a person may have one without the other.
    const bool settle = allowed(TAction::Settle);
    btnSettle->setEnabled(settle);
    boxPayment->setEnabled(settle);
    edtReceived->setEnabled(settle);
    edtMember->setEnabled(settle);
    btnFindMember->setEnabled(settle);
    chkSplitBill->setEnabled(settle);
    cmbMoling->setEnabled(settle);
    chkWaiveFee->setEnabled(settle);
    const bool discount = allowed(TAction::Discount);
    edtPercent->setEnabled(discount);
    edtAmountOff->setEnabled(discount);
    // Pairs the button's object name with the action it needs. The names do not always tell:
    // btnSelectNone returns dishes and btnAdd clears the table. A name that is not found is
    // skipped without a message, so a new pair should be checked against the name given in
    // build().
    for (const auto &[name, action] : {std::pair{"btnSelectNone", TAction::ReturnLine}, std::pair{"btnAdd", TAction::ClearTable},
                                       std::pair{"btnSplitLine", TAction::SplitLine}, std::pair{"btnMoveDesk", TAction::MoveTable},
                                       std::pair{"btnMergeDesk", TAction::MoveTable}, std::pair{"btnOpenTable", TAction::OpenTable},
                                       std::pair{"btnOrder", TAction::Order}})
        if (auto *b = findChild<QPushButton *>(QString::fromUtf8(name)))
            b->setEnabled(allowed(action));
}

// Works out the bill from the rows and fields without changing anything. showBill draws the result
// and btnSettleClick settles it. The first error found goes into the error field and the sums are
// filled in all the same, so the display always has something to show.
TForm_desk_open::TBillView TForm_desk_open::currentBill() const
{
    TBillView b;
    QList<int> all, ticked;
    bool billableLeft = false; // a billable line not ticked
    TMoney tickedTotal, tickedDiscountable;
    for (int r = 0; r < tblRows->rowCount(); ++r) {
        const QTableWidgetItem *item = tblRows->item(r, kColTitle);
        const int id = item->data(Qt::UserRole).toInt();
        const bool billable = isBillable(lineStatOf(item->data(Qt::UserRole + 1).toInt()));
        // A line that is not billable, such as a returned one, counts as 0 but its id is still
        // collected. It is therefore settled along with the whole bill and not left behind on the
        // table.
        const TMoney amount = billable ? TMoney::parse(tblRows->item(r, kColSubtotal)->text()).value_or(TMoney()) : TMoney();
        const bool discountable = item->data(Qt::UserRole + 2).toBool();
        if (id > 0)
            all << id;
        b.total += amount;
        if (discountable)
            b.discountable += amount;
        if (item->checkState() == Qt::Checked) {
            ticked << id;
            tickedTotal += amount;
            if (discountable)
                tickedDiscountable += amount;
        } else if (billable) {
            billableLeft = true;
        }
    }
    b.lineIds = all;
    // 拆单 with every billable line ticked is the whole bill; otherwise the ticked part is paid
    // and the rest, with the table fee, stays for later.
    if (chkSplitBill->isChecked()) {
        // Say lines of 30 and 20 are billable and one of 10 is returned. Ticking only the 30 makes
        // a part: one id, total 30, no fee. Ticking 30 and 20 leaves nothing billable over, so it
        // is the whole bill: all three ids, total 50, with the fee. Ticking nothing is an error,
        // but the sums shown stay those of the whole table.
        if (ticked.isEmpty()) {
            b.error = QStringLiteral("拆单结算请先勾选要结算的菜品");
        } else if (billableLeft) {
            b.part = true;
            b.lineIds = ticked;
            b.total = tickedTotal;
            b.discountable = tickedDiscountable;
        }
    }
    // The fee goes with a bill: an empty table, or one with only returned dishes, owes nothing.
    b.fee = b.part || b.total.cents() <= 0 ? TMoney() : tableFee();
    // The bill passed in includes the fee, while the discountable sum holds only the lines that
    // allow a discount. With lines of 100, of which 80 are discountable, and a fee of 6, the check
    // receives 106 and 80.
    b.discount = deskservice::CheckDiscount(edtPercent->text(), edtAmountOff->text(), static_cast<pricing::TRounding>(cmbMoling->currentIndex()),
                                            b.total + b.fee, b.discountable);
    // A missing tick is reported before a wrong discount, as only one reason is kept. The
    // discount's own error remains in b.discount, where showBill looks for it.
    if (b.error.isEmpty())
        b.error = b.discount.error;
    return b;
}

TMoney TForm_desk_open::tableFee() const
{
    // Without a printer service there are no shop settings and so no fee. The fee is counted in
    // whole cents: a unit of 2.00 with 3 guests is 200 × 3 = 600 cents, or 6.00. A guest count
    // that does not pass the check gives no fee; the settlement refuses such a count separately.
    if (!FPrinter || FPrinter->shop().tableFee.cents() <= 0 || (chkWaiveFee && chkWaiveFee->isChecked()))
        return TMoney();
    const TGuestFields guests = deskservice::CheckGuestFields(edtGuests->text(), QString());
    return guests.error.isEmpty() ? TMoney::fromCents(FPrinter->shop().tableFee.cents() * guests.nums) : TMoney();
}

// Redraws all that depends on the bill and sets FDue, which the change and the quick cash amounts
// are taken from. Pass true when the bill itself has just been read, which puts the amount
// received back to the amount due even if the two bills happen to ask the same.
void TForm_desk_open::showBill(bool newBill)
{
    const TBillView b = currentBill();
    const bool charged = FPrinter && FPrinter->shop().tableFee.cents() > 0;
    labTableFee->setVisible(charged);
    chkWaiveFee->setVisible(charged);
    if (charged) {
        const TGuestFields guests = deskservice::CheckGuestFields(edtGuests->text(), QString());
        labTableFee->setText(b.part ? QStringLiteral("%1：拆单部分不收，余下结算时收取").arg(FPrinter->shop().tableFeeName)
                                    : QStringLiteral("%1：%2人 × ￥%3 = ￥%4")
                                          .arg(FPrinter->shop().tableFeeName, QString::number(guests.error.isEmpty() ? guests.nums : 0),
                                               FPrinter->shop().tableFee.toString(), b.fee.toString()));
    }
    const pricing::TDiscountedBill &bill = b.discount.bill;
    const TMoney before = FDue;
    // With a discount that is refused, the label falls back to the full bill and the reason is
    // shown in red. A typing error thus never shows a reduced price, and currentBill's error stops
    // the settlement.
    FDue = b.discount.error.isEmpty() ? bill.due : b.total + b.fee;
    labDue->setText((b.part ? QStringLiteral("拆单应收：") : QStringLiteral("应收：")) + FDue.display());
    QStringList off;
    if (!b.discount.error.isEmpty()) {
        off << b.discount.error;
    } else if (bill.off().cents() > 0) {
        off << pricing::describeOff(bill, b.discount.discount.percent);
    }
    if (b.part)
        off << QStringLiteral("勾选%1个菜品，余下留在本桌").arg(b.lineIds.size());
    labDiscount->setText(off.join(QStringLiteral("，")));
    setTextColour(labDiscount, b.discount.error.isEmpty() ? QColor(80, 80, 80) : QColor(Qt::red));
    // An amount the cashier has typed survives a redraw that leaves the due amount alone. With
    // 88.00 due and 100 typed, ticking a box that changes nothing keeps the 100; a new percentage
    // that changes the due amount replaces it.
    if (newBill || FDue != before) {
        // The signal is held back because receivedChanged is called below in every case, which
        // works out the change once, from the new FDue.
        const QSignalBlocker quiet(edtReceived);
        edtReceived->setText(FDue.toString());
    }
    receivedChanged();
}

void TForm_desk_open::saveGuestCount()
{
    // A free table with nothing on it has no party yet: 开台 or 提交保存 seats one.
    if (DeskID <= 0 || (DeskStatus != TDeskStat::Occupied && tblRows->rowCount() == 0))
        return;
    const TGuestFields guests = deskservice::CheckGuestFields(edtGuests->text(), QString());
    // Nothing is written for a count that is wrong or already stored. An empty stored count and a
    // 0 are treated as equal, so merely passing through the field does not cause a write or ask
    // for a permission.
    if (!guests.error.isEmpty() || QString::number(guests.nums) == Desknums.trimmed() || (Desknums.trimmed().isEmpty() && guests.nums == 0))
        return;
    // An empty answer means the action is allowed; a text is the reason it is not.
    if (!people::Authorize(FDatabase, TAction::OpenTable).isEmpty())
        return; // nobody who may change it: the count stays what the window shows for this bill
    try {
        // Takes the count from the row that was written, not from the field, so the next
        // comparison is made with what the table really holds.
        Desknums = deskservice::SaveGuestCount(FDatabase, DeskID, guests.nums).nums;
    } catch (const std::exception &e) {
        laymsg(QStringLiteral("保存用餐人数失败: ") + QString::fromUtf8(e.what()), 0, this);
        return;
    }
}

// Has the service recompute the table's total and status from its lines, then copies the result
// into the members. It does not touch the widgets, so the callers reload the list themselves.
void TForm_desk_open::updatedesk()
{
    const TDeskState s = deskservice::UpdateDesk(FDatabase, DeskID);
    DeskStatus = s.stat;
    DeskPrice = s.total;
    Desknums = s.nums;
}

void TForm_desk_open::setStat(TDeskStat stat, const QString &tit)
{
    TDeskRow row;
    try {
        row = deskservice::SetStat(FDatabase, DeskID, stat);
    } catch (const std::exception &e) {
        laymsg(tit + QStringLiteral("失败: ") + QString::fromUtf8(e.what()), 0, this);
        return;
    }
    // The status the row now has is taken over, not the one asked for. The message is the caller's
    // text plus success or failure, so the text should name the action alone.
    DeskStatus = row.stat;
    laymsg(tit + QStringLiteral("成功"), 0, this);
}

// --- batch status -------------------------------------------------------------------------------

int TForm_desk_open::GetSelectedItemCount() const
{
    int n = 0;
    for (int r = 0; r < tblRows->rowCount(); ++r)
        if (tblRows->item(r, kColTitle)->checkState() == Qt::Checked)
            ++n;
    return n;
}

bool TForm_desk_open::ConfirmBatchOperation(const QString &operation, int CancelledCount)
{
    const QString text = CancelledCount < 1
        ? QStringLiteral("确定%1吗").arg(operation)
        : QStringLiteral("选中的项目中包含 %1 个已退菜项目，确定要继续%2吗？").arg(CancelledCount).arg(operation);
    return askOkCancel(this, text);
}

// Returns how many lines were changed, or -1 after a failure that has already been reported here.
// Callers must therefore tell 0 from a negative number and need not show an error again.
int TForm_desk_open::BatchUpdateOrderStatus(TLineStat NewStatus)
{
    tblRows->setFocus();
    QList<int> ticked;
    for (int r = 0; r < tblRows->rowCount(); ++r) {
        QTableWidgetItem *item = tblRows->item(r, kColTitle);
        if (item->checkState() == Qt::Checked)
            ticked << item->data(Qt::UserRole).toInt();
    }
    // All the ticked lines change together, or none does.
    try {
        return deskservice::UpdateLineStatuses(FDatabase, DeskID, ticked, NewStatus);
    } catch (const std::exception &e) {
        laymsg(QStringLiteral("更新失败: ") + QString::fromUtf8(e.what()), 0, this);
        return -1;
    }
}

// Shared by the three status buttons. It confirms, writes, tells the kitchen about returns,
// updates the table's total and reloads. The ticks are the input throughout, so everything taken
// from them is read before the reload wipes them.
void TForm_desk_open::batchStatus(TLineStat newStatus, const QString &operation, const QString &doneName)
{
    if (tblRows->rowCount() == 0) {
        laymsg(QStringLiteral("没有订单明细可操作"), 0, this);
        return;
    }
    int returned = 0;
    for (int r = 0; r < tblRows->rowCount(); ++r) {
        QTableWidgetItem *item = tblRows->item(r, kColTitle);
        if (item->checkState() == Qt::Checked && lineStatOf(item->data(Qt::UserRole + 1).toInt()) == TLineStat::Returned)
            ++returned;
    }
    if (!ConfirmBatchOperation(operation, returned)) {
        laymsg(QStringLiteral("您取消了操作"), 0, this);
        return;
    }
    // Collected before the write, while the rows still carry the old statuses. With three lines
    // ticked and one of them returned earlier, the question mentions 1, and the kitchen gets the
    // other two and not the same return twice.
    QList<int> returning; // the ticked lines not returned before: the kitchen hears of them
    for (int r = 0; r < tblRows->rowCount(); ++r) {
        const QTableWidgetItem *item = tblRows->item(r, kColTitle);
        if (item->checkState() == Qt::Checked && lineStatOf(item->data(Qt::UserRole + 1).toInt()) != TLineStat::Returned)
            returning << item->data(Qt::UserRole).toInt();
    }
    const int done = BatchUpdateOrderStatus(newStatus);
    if (done < 0) {
        LoadOrderDetails(); // the message stays; the list shows the lines as they are
        return;
    }
    if (newStatus == TLineStat::Returned && done > 0)
        printToStations(DeskID, QStringLiteral("退菜"), QString(), returning, true);
    const QString notice = doneName + QStringLiteral(" %1 个菜品").arg(done);
    if (newStatus == TLineStat::Returned) {
        updatedesk();
        LoadOrderDetails();
    }
    findChild<QPushButton *>(QStringLiteral("btnSelectAll"))->setText(QStringLiteral("全选"));
    laymsg(notice, 0, this);
    if (newStatus != TLineStat::Returned) {
        updatedesk();
        LoadOrderDetails();
    }
}

void TForm_desk_open::btnBatchFinishedClick()
{
    batchStatus(TLineStat::Served, QStringLiteral("已出菜"), QStringLiteral("已出菜"));
}

void TForm_desk_open::btnBatchCookingClick()
{
    batchStatus(TLineStat::Waiting, QStringLiteral("待制作"), QStringLiteral("待制作"));
}

// Despite its name this does not clear the ticks: it marks the ticked lines as returned, which
// takes them off the bill and prints a return ticket.
void TForm_desk_open::btnSelectNoneClick()
{
    batchStatus(TLineStat::Returned, QStringLiteral("设置为退菜"), QStringLiteral("退菜"));
}

void TForm_desk_open::btnSelectAllClick()
{
    const int rows = tblRows->rowCount();
    if (rows == 0)
        return;
    // Works as a toggle: if all rows are ticked they are all unticked, otherwise the missing ones
    // are added. With one row of three ticked, the first press ticks three and the second clears
    // them.
    const bool all = GetSelectedItemCount() == rows;
    for (int r = 0; r < rows; ++r)
        tblRows->item(r, kColTitle)->setCheckState(all ? Qt::Unchecked : Qt::Checked);
    tblRows->setFocus();
}

// --- the table's buttons ---------------------------------------------------------------------------

void TForm_desk_open::btnOpenTableClick()
{
    if (!askOkCancel(this, QStringLiteral("确定开台吗"))) {
        laymsg(QStringLiteral("您取消了操作"), 0, this);
        return;
    }
    setStat(TDeskStat::Occupied, QStringLiteral("开台"));
    LoadOrderDetails();
    tblRows->setFocus();
}

// Clears the table; the name does not say so. The ids shown go along with the request so the
// service can refuse when the table holds lines nobody has seen here. On a refusal partyWrite has
// already given the reason and reloaded, so there is nothing left to do.
void TForm_desk_open::btnAddClick()
{
    if (!askOkCancel(this, QStringLiteral("确定清台吗，清台后已下订单将删除"))) {
        laymsg(QStringLiteral("您取消了操作"), 0, this);
        return;
    }
    // Clearing does what it promises: the open lines go, the table is free and empty. Lines
    // this window did not show (ordered on another terminal) refuse it.
    QList<int> shown;
    for (int r = 0; r < tblRows->rowCount(); ++r)
        shown << tblRows->item(r, kColTitle)->data(Qt::UserRole).toInt();
    if (!partyWrite(QStringLiteral("清台失败: "), [&] { deskservice::ClearDesk(FDatabase, DeskID, shown); }))
        return;
    const TDeskRow row = deskservice::LoadDesk(FDatabase, DeskID);
    DeskStatus = row.stat;
    DeskPrice = row.price;
    Desknums = row.nums;
    laymsg(QStringLiteral("清台成功"), 0, this);
    LoadDataToForm();
    tblRows->setFocus();
}

void TForm_desk_open::btnSaveGuestsClick()
{
    if (!askOkCancel(this, QStringLiteral("确定保存吗"))) {
        laymsg(QStringLiteral("您取消了操作"), 0, this);
        return;
    }
    // Guests and deposit are checked together before the write, so a wrong deposit does not leave
    // the count saved alone. The fields keep what was typed, ready to be corrected.
    const TGuestFields guests = deskservice::CheckGuestFields(edtGuests->text(), edtDeposit->text());
    if (!guests.error.isEmpty()) {
        laybox(guests.error, this);
        return;
    }
    TDeskRow row;
    try {
        row = deskservice::SaveGuests(FDatabase, DeskID, guests.nums, edtWaiter->text(), edtBookedBy->text(), edtBookerPhone->text(), guests.yj);
    } catch (const std::exception &e) {
        laymsg(QStringLiteral("保存失败: ") + QString::fromUtf8(e.what()), 0, this);
        return;
    }
    // Kept in step with the row, so leaving the guests field afterwards does not save the same
    // count again.
    Desknums = row.nums;
    laymsg(QStringLiteral("保存成功"), 0, this);
}

void TForm_desk_open::btnOrderClick()
{
    if (!FOrdering || DeskID <= 0)
        return;
    FOrdering->SetDeskID(DeskID);
    FOrdering->LoadDataToForm();
    if (FFloor && FFloor->floorWindow()) {
        const QRect main = FFloor->floorWindow()->frameGeometry();
        FOrdering->move(main.center() - QPoint(FOrdering->width() / 2, FOrdering->height() / 2));
    }
    // Blocks until the ordering window closes. Lines may have been confirmed in the meantime, so
    // the list is read again, except when the waiter went straight back to the floor and this
    // window closes too.
    FOrdering->exec();
    if (FOrdering->leftForTheFloor()) {
        close(); // 返回桌台 in the ordering window: straight to the floor
        return;
    }
    LoadOrderDetails();
    tblRows->setFocus();
}

// --- how a line is made ---------------------------------------------------------------------------

void TForm_desk_open::btnLineNotesClick()
{
    int row = -1, ticked = 0;
    for (int r = 0; r < tblRows->rowCount(); ++r)
        if (tblRows->item(r, kColTitle)->checkState() == Qt::Checked) {
            row = r;
            ++ticked;
        }
    // The loop leaves row at the last ticked line, which means something only when exactly one is
    // ticked. After this test row is a valid index.
    if (ticked != 1) {
        laymsg(QStringLiteral("请勾选一个菜品再选做法"), 0, this);
        return;
    }
    QTableWidgetItem *title = tblRows->item(row, kColTitle);
    const int lineId = title->data(Qt::UserRole).toInt();
    TLineNotes current;
    QList<TNotePreset> presets;
    try {
        current = linenotes::OfLines(FDatabase, {lineId}).value(lineId);
        presets = linenotes::Presets(FDatabase, title->data(Qt::UserRole + 3).toInt());
    } catch (const EDatabaseError &e) {
        laymsg(QStringLiteral("做法读取失败: ") + e.message(), 0, this);
        return;
    }
    TNotesDialog dialog(title->data(Qt::UserRole + 4).toString(), presets, current, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        deskservice::SetLineNotes(FDatabase, DeskID, lineId, dialog.notes());
    } catch (const ESettleError &e) {
        laymsg(e.message(), 0, this);
        return;
    }
    // New notes can change the unit price, so the line, the bill and the amount received are all
    // read again before the table's total is brought up to date.
    LoadOrderDetails();
    updatedesk();
}

// --- moving and merging tables ---------------------------------------------------------------------

QList<int> TForm_desk_open::shownLineIds() const
{
    // Every row counts here, returned ones included and whatever its tick. The services compare
    // this list with the table's open lines, so leaving some out would look like a bill that has
    // changed.
    QList<int> ids;
    for (int r = 0; r < tblRows->rowCount(); ++r)
        ids << tblRows->item(r, kColTitle)->data(Qt::UserRole).toInt();
    return ids;
}

namespace {
// A table chosen from a list (number and title), or 0.
int pickDesk(QWidget *parent, const QString &caption, const QList<TFloorDesk> &desks)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DeskPicker"));
    dialog.setWindowTitle(caption);
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("DeskPickerList"));
    for (const TFloorDesk &d : desks) {
        auto *item = new QListWidgetItem(d.bh + QStringLiteral("号  ") + d.title, list);
        item->setData(Qt::UserRole, d.id);
    }
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(320, 420);
    if (!desks.isEmpty())
        list->setCurrentRow(0);
    // Closing with OK while nothing is selected counts as a cancel. The callers can rely on 0
    // meaning that no table was chosen.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return 0;
    return list->currentItem()->data(Qt::UserRole).toInt();
}

// On the touch screen: the tables as large buttons, coloured by their state as on the floor; a tap
// chooses one.
int pickDeskOnFloor(QWidget *parent, const QString &caption, const QList<TFloorDesk> &desks)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DeskPicker"));
    dialog.setWindowTitle(caption);
    auto *layout = new QVBoxLayout(&dialog);
    auto *title = new QLabel(caption, &dialog);
    QFont f = title->font();
    f.setPointSize(12);
    title->setFont(f);
    layout->addWidget(title);
    auto *scroll = new QScrollArea(&dialog);
    scroll->setWidgetResizable(true);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it together with its buttons.
    auto *floor = new QWidget;
    auto *grid = new QGridLayout(floor);
    const int columns = 5;
    int chosen = 0;
    for (int i = 0; i < desks.size(); ++i) {
        const TFloorDesk &d = desks[i];
        auto *b = new QPushButton(QStringLiteral("%1号\n%2\n%3").arg(d.bh, d.title, deskStatName(d.stat)), floor);
        b->setObjectName(QStringLiteral("DeskPick%1").arg(d.id));
        b->setMinimumSize(120, 80);
        const QColor fill = deskStatColour(d.stat);
        b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid #999; }").arg(fill.name()));
        // The id is copied, as d refers to one turn of the loop. chosen is taken by reference,
        // which holds because the dialog runs and ends inside this function, before the variable
        // goes away.
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog, &chosen, id = d.id] {
            chosen = id;
            dialog.accept();
        });
        // Five to a row: the seventh table, with i = 6, goes to row 1, column 1.
        grid->addWidget(b, i / columns, i % columns);
    }
    scroll->setWidget(floor);
    layout->addWidget(scroll, 1);
    auto *cancel = new QPushButton(QStringLiteral("取消"), &dialog);
    cancel->setObjectName(QStringLiteral("DeskPickCancel"));
    cancel->setMinimumSize(96, 48);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    dialog.resize(680, 480);
    fitToScreen(&dialog);
    return dialog.exec() == QDialog::Accepted ? chosen : 0;
}
} // namespace

// The tables of one status other than this one, chosen in a list; 0 (and why) when there are
// none or the choice was cancelled.
int TForm_desk_open::chooseDesk(TDeskStat stat, const QString &noneText, const QString &caption)
{
    if (DeskID <= 0)
        return 0;
    QList<TFloorDesk> desks;
    // The list is read at the moment of asking, and this table is left out so that it cannot be
    // moved or merged onto itself. A table may still change while the list is open; the service
    // checks again when it writes.
    for (const TFloorDesk &d : menuservice::LoadFloorDesks(FDatabase, 0))
        if (d.id != DeskID && d.stat == stat)
            desks << d;
    if (desks.isEmpty()) {
        laymsg(noneText, 0, this);
        return 0;
    }
    const int chosen = touchLayout() ? pickDeskOnFloor(this, caption, desks) : pickDesk(this, caption, desks);
    if (!chosen)
        laymsg(QStringLiteral("您取消了操作"), 0, this);
    return chosen;
}

void TForm_desk_open::btnMoveClick()
{
    if (const int to = chooseDesk(TDeskStat::Free, QStringLiteral("没有空闲桌位可换"), QStringLiteral("换台：选择空闲桌位")))
        moveTo(to);
}

void TForm_desk_open::btnMergeClick()
{
    if (const int other = chooseDesk(TDeskStat::Occupied, QStringLiteral("没有可并的在用桌位"), QStringLiteral("并台：选择要并入本桌的桌位")))
        mergeWith(other);
}

// A write of the table's party: done, or refused with the reason and the table shown as it is.
bool TForm_desk_open::partyWrite(const QString &failed, const std::function<void()> &write)
{
    // Catches std::exception, so a refusal and a database failure are handled alike. The caller
    // gets false with the reason already shown and the form reloaded, and should only stop.
    try {
        write();
        return true;
    } catch (const std::exception &e) {
        laymsg(failed + QString::fromUtf8(e.what()), 0, this);
        LoadDataToForm();
        return false;
    }
}

// Moves the party and then follows it: the window goes over to the new table. The old id and
// number are kept first because SetDeskID overwrites both, and the notice and the kitchen ticket
// need the old number.
bool TForm_desk_open::moveTo(int toDeskId)
{
    const int from = DeskID;
    const QString fromBh = Deskbh;
    if (!partyWrite(QStringLiteral("换台失败: "), [&] { deskservice::MoveDesk(FDatabase, from, toDeskId, shownLineIds()); }))
        return false;
    SetDeskID(toDeskId);
    laymsg(QStringLiteral("换台成功：%1 → %2").arg(fromBh, Deskbh), 0, this);
    // waitingLineIds reads the rows loaded by SetDeskID, so these are the lines as they stand on
    // the new table. Dishes already served are left off the ticket.
    printToStations(DeskID, QStringLiteral("转台"), QStringLiteral("原桌位 %1 → 现桌位 %2").arg(fromBh, Deskbh), waitingLineIds(false), true);
    return true;
}

// Brings the other table's party onto this one and stays here. The form is reloaded before the
// ticket is printed, so the waiting lines include those that have just come over.
bool TForm_desk_open::mergeWith(int otherDeskId)
{
    if (!partyWrite(QStringLiteral("并台失败: "), [&] { deskservice::MergeDesk(FDatabase, DeskID, otherDeskId, shownLineIds()); }))
        return false;
    QString otherBh;
    try {
        otherBh = deskservice::LoadDesk(FDatabase, otherDeskId).bh;
    } catch (const EDatabaseError &) {
        // the ticket says less; the merge is done
    }
    LoadDataToForm();
    laymsg(QStringLiteral("并台成功：") + Deskbh, 0, this);
    printToStations(DeskID, QStringLiteral("并台"), QStringLiteral("桌位 %1 并入 %2").arg(otherBh, Deskbh), waitingLineIds(false), true);
    return true;
}

// --- tickets ---------------------------------------------------------------------------------------

void TForm_desk_open::setTicketPrinter(TTicketPrinter *printer)
{
    // Null is accepted: it disables the two ticket buttons, and the printing functions return
    // early or, for a hurry, ask for a printer. The call may come before the controls are built,
    // in which case only the pointer is kept.
    FPrinter = printer;
    if (!built())
        return; // the buttons follow when they are made
    for (const char *name : {"btn_keda", "btn_chuda"})
        findChild<QPushButton *>(QString::fromUtf8(name))->setEnabled(printer != nullptr);
    showTableFee();
}

// A ticket that did not come out says why (no printer, a refused job, a bad layout).
void TForm_desk_open::printTicket(bool kitchen)
{
    if (!FPrinter || DeskID <= 0)
        return;
    const QString what = kitchen ? QStringLiteral("厨打小票") : QStringLiteral("客打小票");
    // The result arrives later, when the window may be gone. The QPointer is then null and the
    // callback ends without a message. A ticket that came out is not announced.
    QPointer<TForm_desk_open> self(this);
    FPrinter->printOpenTableThen(DeskID, Deskbh, kitchen, this, [self, what](const QString &status) {
        if (!self)
            return;
        if (status != kPrintDone)
            laymsg(printOutcome(what, status), 0, self);
    });
}

// Takes the table as a parameter and does not use DeskID, since it is also called for orders
// accepted from phones, which name their own table. The heading tells the kitchen whether this is
// a first order or an addition.
void TForm_desk_open::printNewLines(int deskId, const QList<int> &lineIds, bool added)
{
    printToStations(deskId, added ? QStringLiteral("加菜") : QStringLiteral("厨房单"), QString(), lineIds, true);
}

void TForm_desk_open::printToStations(int deskId, const QString &heading, const QString &remark, const QList<int> &lineIds, bool automatic)
{
    if (!FPrinter)
        return;
    QPointer<TForm_desk_open> self(this);
    FPrinter->printToStationsThen(deskId, heading, remark, lineIds, automatic, this, [self](const QString &what, const QString &status, const QString &printer) {
        if (!self)
            return;
        // Told where the waiter is looking: the ordering window over this one, if it is up.
        QWidget *where = self->FOrdering && self->FOrdering->isVisible() ? static_cast<QWidget *>(self->FOrdering) : self.data();
        // An empty printer name means the job reached no printer, and status gives the reason.
        // Otherwise the outcome is shown with the printer's name, so the waiter knows where to
        // look.
        if (printer.isEmpty())
            laymsg(what + QStringLiteral("未打印：") + status, 8, where);
        else
            laymsg(printOutcome(what, status) + QStringLiteral("（打印机%1；已保存在最近小票，可重新打印）").arg(printer), 8, where); // long enough to read
    });
}

QList<int> TForm_desk_open::waitingLineIds(bool tickedOnly) const
{
    QList<int> out;
    for (int r = 0; r < tblRows->rowCount(); ++r) {
        const QTableWidgetItem *item = tblRows->item(r, kColTitle);
        // Reads the status role and not the displayed text. With tickedOnly false the ticks are
        // ignored and all waiting lines come back in row order.
        if (lineStatOf(item->data(Qt::UserRole + 1).toInt()) == TLineStat::Waiting && (!tickedOnly || item->checkState() == Qt::Checked))
            out << item->data(Qt::UserRole).toInt();
    }
    return out;
}

void TForm_desk_open::showScanOrders()
{
    auto *scan = findChild<QPushButton *>(QStringLiteral("btnScanOrders"));
    if (!scan)
        return;
    // Stays 0 when the read fails, so the button is hidden and no old number is left standing.
    int dishes = 0;
    try {
        dishes = weborders::PendingDishes(FDatabase, DeskID);
    } catch (const EDatabaseError &) {
    }
    scan->setText(QStringLiteral("扫码订单 %1 份待确认").arg(dishes));
    scan->setVisible(dishes > 0);
}

void TForm_desk_open::btnScanOrdersClick()
{
    if (DeskID <= 0)
        return;
    TWebOrdersDialog dialog(FDatabase, DeskID, this);
    dialog.exec();
    // The branch follows what the waiter did. Accepted orders are printed and the whole form is
    // reloaded, as the table's status may have changed; orders put in the cart continue in the
    // ordering window; after a refusal or a plain close only the lines are read again.
    switch (dialog.choice()) {
    case TWebOrdersDialog::Accepted:
        for (const TWebAccepted &done : dialog.accepted())
            printNewLines(done.deskId, done.lineIds, done.added);
        LoadDataToForm(); // a table not opened is open now
        laymsg(QStringLiteral("扫码订单已下单"), 3, this);
        break;
    case TWebOrdersDialog::IntoCart:
        btnOrderClick(); // changed and confirmed in the ordering window
        break;
    case TWebOrdersDialog::Refused:
        LoadOrderDetails();
        laymsg(QStringLiteral("扫码订单已拒绝"), 3, this);
        break;
    case TWebOrdersDialog::None: LoadOrderDetails(); break;
    }
}

void TForm_desk_open::btnHurryClick()
{
    // Ticked waiting dishes come first. If nothing ticked is waiting, all waiting dishes are
    // hurried: with one served dish ticked and two others waiting, the ticket names those two.
    QList<int> lines = waitingLineIds(true);
    if (lines.isEmpty())
        lines = waitingLineIds(false);
    if (lines.isEmpty()) {
        laymsg(QStringLiteral("没有待制作的菜品可催"), 0, this);
        return;
    }
    if (!FPrinter) {
        laymsg(QStringLiteral("请先设置打印机"), 0, this);
        return;
    }
    printToStations(DeskID, QStringLiteral("催菜"), QString(), lines, false);
    laymsg(QStringLiteral("已催菜 %1 个菜品").arg(lines.size()), 0, this);
}

void TForm_desk_open::btn_kedaClick()
{
    printTicket(false);
}

void TForm_desk_open::btn_chudaClick()
{
    printTicket(true);
}

// --- settlement -----------------------------------------------------------------------------------

// The change always follows what the amount received says now: what is left over, negative
// while the amount is short, empty while it is not a number.
void TForm_desk_open::receivedChanged()
{
    const std::optional<TMoney> received = TMoney::parse(edtReceived->text());
    // With 88.00 due, 100 gives 12.00, 80 gives -8.00 and a text that is not an amount leaves the
    // field empty. This is display only: the settlement uses the change that CheckPayment returns.
    edtChange->setText(received ? (*received - FDue).toString() : QString());
}

// Collects the settlement from the widgets, checks it, asks, and has SettleOrder write it in one
// step. Checks that fail return before anything is written, and the typed values stay. After
// success the form is reset and loaded again, and only then do the receipt and the drawer follow,
// so a printer problem cannot undo a settled order.
void TForm_desk_open::btnSettleClick()
{
    // Settled only from a bill read whole: one that could not be read is read again first.
    if (FBillUnread)
        LoadDataToForm();
    if (FBillUnread) {
        laymsg(QStringLiteral("无法读取本桌账单，暂时不能结算：") + FUnreadWhy, 0, this);
        return;
    }
    if (tblRows->rowCount() == 0) {
        laymsg(QStringLiteral("没有订单明细可结算"), 0, this);
        return;
    }
    // A copy of the bill as it is now. It is used until the end of the method, also after the form
    // has been reloaded with what is left, so bill.part still speaks of what was settled.
    const TBillView bill = currentBill();
    if (!bill.error.isEmpty()) {
        laybox(bill.error, this);
        return;
    }
    // The total is looked at without the fee, so a table with nothing but returned dishes is not
    // settled even where a table fee is charged.
    if (bill.total.cents() <= 0) {
        laymsg(QStringLiteral("订单金额为0，无需结算"), 0, this);
        return;
    }
    if (bill.lineIds.isEmpty()) {
        laymsg(QStringLiteral("没有找到有效的订单明细ID"), 0, this);
        return;
    }
    TSettlement s;
    s.now = getnowtime();
    s.total = bill.total;
    s.lineIds = bill.lineIds;
    // All lines shown are sent, besides the ones being settled. That is how the service can tell a
    // split bill, which is meant to leave lines over, from lines added elsewhere in the meantime.
    s.shownLineIds = shownLineIds();
    s.discount = bill.discount.discount;
    s.due = bill.discount.bill.due;
    for (QRadioButton *r : boxPayment->findChildren<QRadioButton *>())
        if (r->isChecked()) {
            s.paytype = payTypeOf(r->property("tag").toInt());
            break;
        }
    if (s.paytype == TPayType::None) {
        laybox(QStringLiteral("请选择支付方式"), this);
        boxPayment->setFocus();
        return;
    }
    // What was typed is checked before anything is asked or written.
    const TGuestFields guests = deskservice::CheckGuestFields(edtGuests->text(), edtDeposit->text());
    if (!guests.error.isEmpty()) {
        laybox(guests.error, this);
        return;
    }
    // The amount is checked against what is due after the discount, and the method matters: cash
    // below the due amount is refused, other methods take what was received. With 88.00 due, 80 in
    // cash ends here.
    const TPayment payment = deskservice::CheckPayment(edtReceived->text(), s.due, s.paytype);
    if (!payment.error.isEmpty()) {
        laybox(payment.error, this);
        edtReceived->setFocus();
        edtReceived->selectAll();
        return;
    }
    const QString question = bill.part ? QStringLiteral("确定只结算勾选的 %1 个菜品吗？应收%2，其余菜品留在本桌").arg(bill.lineIds.size()).arg(s.due.display())
                                       : QStringLiteral("确定要结算订单吗？");
    if (!askOkCancel(this, question, QStringLiteral("确认结算"))) {
        laymsg(QStringLiteral("您取消了结算操作"), 0, this);
        return;
    }
    s.deskId = DeskID;
    s.bh = Deskbh;
    s.shishou = payment.shishou;
    s.zhaoling = payment.zhaoling;
    s.nums = guests.nums;
    s.yj = guests.yj;
    // A fee above 0 can only come from tableFee, which needs a printer, so FPrinter is not null
    // inside this block. Unit and guests are the same values the shown fee was worked out from;
    // for a part the fee is 0 and these fields stay empty.
    if (bill.fee.cents() > 0) {
        s.feeName = FPrinter->shop().tableFeeName;
        s.feeUnit = FPrinter->shop().tableFee;
        s.feeGuests = guests.nums;
    }
    s.fwy = edtWaiter->text().trimmed();
    s.ydtruename = edtBookedBy->text().trimmed();
    s.ydtel = edtBookerPhone->text().trimmed();
    s.memberId = FMember ? FMember->id : 0;

    qint64 id = 0;
    try {
        id = deskservice::SettleOrder(FDatabase, s);
    } catch (const ESettleError &e) {
        laymsg(QStringLiteral("结算失败: ") + e.message(), 0, this);
        // Only a changed bill brings a reload. After any other failure the discount, method and
        // amount stay as typed, so the cashier can try again without entering them anew.
        if (e.message() == kBillChanged) {
            // Show the table as it now stands, on the list and on its card.
            LoadDataToForm();
            updatedesk();
        }
        return;
    }
    // An order record that could not be inserted comes back as 0 and not as an exception, so both
    // ways of failing have to be handled before the table is treated as settled.
    if (id <= 0) {
        messageBox(this, QStringLiteral("插入主订单数据失败"), kPromptCaption);
        return;
    }
    if (bill.part) {
        // The rest stays: the table is still occupied with what is left.
        updatedesk();
    } else {
        // Only a committed settlement frees the card.
        DeskStatus = TDeskStat::Free;
        DeskPrice = TMoney();
        Desknums = QStringLiteral("0");
    }
    // Reset before the load, for the same reason as in SetDeskID: the rest of a split bill must
    // show its amount due without the discount just used.
    resetBillChoices();
    LoadDataToForm(); // the table as it now stands: free with no party, or the rest of the bill
    tblRows->setFocus();
    // One notice tells both: the order is settled, and whether its ticket came out
    // ("结算时自动打印小票").
    // The order by the number its receipt prints.
    QString ordid;
    // The order is already settled, so failing to read its number is no failure of the settlement;
    // the notice then shows the row id in its place.
    try {
        ordid = deskservice::OrderNumber(FDatabase, id);
    } catch (const EDatabaseError &) {
    }
    QString notice = QStringLiteral("订单结算成功！订单号：%1").arg(ordid.isEmpty() ? QString::number(id) : ordid);
    // The form has been loaded again by now, so FBillTotal is what remains. From a bill of 50.00
    // with 30.00 settled, the notice says 20.00.
    if (bill.part)
        notice += QStringLiteral("（拆单，余下%1留在本桌）").arg(FBillTotal.display());
    // The receipt and the drawer go to their printers' queues at once; the window is free
    // meanwhile, and the one notice says what became of both when they are through.
    struct TOutcome {
        QString notice, receipt, drawer;
        int pending = 0;
        bool dispatched = false;
    };
    // Shared by the two callbacks, which may run after this method has returned. Whichever
    // finishes last finds the other's text here and shows both in one notice.
    auto outcome = std::make_shared<TOutcome>();
    outcome->notice = notice;
    QPointer<TForm_desk_open> self(this);
    // Cash with automatic printing starts with pending at 2: the first result brings it to 1 and
    // says nothing, the second brings it to 0 and shows the notice. A callback that runs before
    // dispatched is set also stays silent, because the code at the end of the method then gives
    // the notice itself.
    auto finish = [outcome, self] {
        if (--outcome->pending > 0 || !outcome->dispatched || !self)
            return;
        laymsg(outcome->notice + outcome->receipt + outcome->drawer, 5, self);
    };
    // Both jobs are counted before either is started. Counted one at a time, a receipt that
    // finished at once would bring the count to 0 while the drawer was still to come.
    if (FPrinter && FPrinter->autoprint())
        ++outcome->pending;
    if (FPrinter && s.paytype == TPayType::Cash)
        ++outcome->pending; // once, for cash only
    if (FPrinter && FPrinter->autoprint())
        FPrinter->printOrderThen(static_cast<int>(id), this, [outcome, finish](const QString &status) {
            outcome->receipt = QStringLiteral("；") + printOutcome(QStringLiteral("小票"), status);
            finish();
        });
    if (FPrinter && s.paytype == TPayType::Cash)
        FPrinter->openCashDrawerThen(this, [outcome, finish](const QString &drawer) {
            // Three outcomes: a text that begins with the opened marker is passed on as it is, any
            // other text is given as the reason the drawer stayed shut, and an empty one adds
            // nothing to the notice.
            if (drawer.startsWith(TTicketPrinter::kDrawerOpened))
                outcome->drawer = QStringLiteral("；") + drawer;
            else if (!drawer.isEmpty())
                outcome->drawer = QStringLiteral("；钱箱未打开：") + drawer;
            finish();
        });
    outcome->dispatched = true;
    // A count of 0 means nothing was started or everything has already finished, and the full
    // notice is due now. Otherwise an interim one stands until finish replaces it.
    if (outcome->pending == 0)
        laymsg(outcome->notice + outcome->receipt + outcome->drawer, 5, this);
    else
        laymsg(notice + QStringLiteral("；正在打印小票……"), 5, this);
}

// --- splitting a line --------------------------------------------------------------------------------

void TForm_desk_open::btnSplitLineClick()
{
    int row = -1, tickedCount = 0;
    for (int r = 0; r < tblRows->rowCount(); ++r)
        if (tblRows->item(r, kColTitle)->checkState() == Qt::Checked) {
            row = r;
            ++tickedCount;
        }
    // With no tick the selected row is used, so a plain tap on a line is enough. Two or more ticks
    // are refused, and so is having neither a tick nor a selection, when currentRow gives -1.
    if (tickedCount == 0)
        row = tblRows->currentRow();
    if (tickedCount > 1 || row < 0) {
        laymsg(QStringLiteral("请勾选一个要拆分数量的菜品"), 0, this);
        return;
    }
    const QTableWidgetItem *item = tblRows->item(row, kColTitle);
    const QString had = tblRows->item(row, kColQuantity)->text();
    const std::optional<QString> typed =
        askNumber(this, QStringLiteral("从「%1」（数量%2）拆出单独结算的数量：").arg(item->text(), had), QStringLiteral("拆分数量"), QStringLiteral("1"),
                  {QStringLiteral("拆分数量"), 3,
                   [](const QString &v) {
                       return deskservice::ParseSplitQuantity(v) > 0 ? QString() : QStringLiteral("拆分数量必须是大于0的数字，最多三位小数");
                   },
                   {}});
    if (!typed) {
        laymsg(QStringLiteral("您取消了操作"), 0, this);
        return;
    }
    const double quantity = deskservice::ParseSplitQuantity(*typed);
    int added = 0;
    try {
        // The keypad's check and this one use the same parser, where 0 stands for a text that is
        // not a valid quantity. Throwing here sends it through the same message and reload as a
        // refusal by the service.
        if (quantity <= 0)
            throw ESettleError(QStringLiteral("拆分数量必须是大于0的数字，最多三位小数"));
        // Splitting 1 off a line of 3 leaves 2 on the old line and gives a new line with quantity
        // 1, whose id comes back. An upper limit is not tested here: the service refuses a
        // quantity that is not below the line's own.
        added = deskservice::SplitLine(FDatabase, DeskID, item->data(Qt::UserRole).toInt(), quantity, shownLineIds());
    } catch (const ESettleError &e) {
        laymsg(QStringLiteral("拆分失败: ") + e.message(), 0, this);
        LoadOrderDetails();
        return;
    }
    // The new line is ticked for a split settlement.
    LoadOrderDetails();
    // Every other row is unticked, so the split bill that follows consists of the new line alone.
    for (int r = 0; r < tblRows->rowCount(); ++r) {
        QTableWidgetItem *t = tblRows->item(r, kColTitle);
        t->setCheckState(t->data(Qt::UserRole).toInt() == added ? Qt::Checked : Qt::Unchecked);
    }
    chkSplitBill->setChecked(true);
    // setChecked sends toggled only when the box was off. If it was already on, this call makes
    // sure the bill is drawn for the new tick.
    showBill();
    laymsg(QStringLiteral("已拆出数量%1，已勾选，可拆单结算").arg(FloatToStrG(quantity)), 0, this);
}
