/*
 * Shows the members beside a form for editing one, topping up the balance and reading its ledger.
 * Two fields tie it together: FMembers holds the members in the same order as the rows of
 * tblMembers, and FEditId is the id of the member in the form, 0 for a new one. loadData refills
 * the list and then fills the form through rowChosen or empties it through btnNewClick. Saving and
 * topping up go through memberservice and end in loadData again, so the screen shows what was
 * stored.
 */
#include "people/member_window.h"

#include "common/number_pad.h"
#include "common/text_pad.h"
#include "common/touch_controls.h"

#include "people/staff_service.h"

#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/prompts.h"
#include "common/screen_fit.h"
#include "data/database.h"
#include "common/states.h"
#include "common/widget_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {
QTableWidget *table(QWidget *parent, const char *name, const QStringList &headers, const QList<int> &widths, const QRect &geometry)
{
    QTableWidget *t = readOnlyTable(parent, name, headers, widths, geometry);
    chooseOneRow(t);
    return t;
}
} // namespace

// Sets up only the bare window. The controls are made in build(), so code that touches them must
// run after ensureBuilt().
TForm_member::TForm_member(TDatabase &db, QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FDatabase(db)
{
    setObjectName(QStringLiteral("Form_member"));
    setWindowTitle(QStringLiteral("会员管理"));
    setFixedSize(900, 560);
    fitToScreen(this);
}

// Positions are laid out for the fixed 900 by 560 window: the list ends at x = 480 (10 + 470), and
// the ledger runs from 495 to 890.
void TForm_member::build()
{
    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setGeometry(10, 10, 300, 28);
    edtSearch->setPlaceholderText(QStringLiteral("手机号码或姓名"));
    btnSearch = flatButton(this, QStringLiteral("搜索"), QRect(318, 9, 80, 30), QColor(0, 150, 136));
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    connect(btnSearch, &QPushButton::clicked, this, &TForm_member::loadData);
    connect(edtSearch, &QLineEdit::returnPressed, this, &TForm_member::loadData);
    tblMembers = table(this, "tblMembers", {QStringLiteral("手机号码"), QStringLiteral("姓名"), QStringLiteral("折扣"), QStringLiteral("余额"), QStringLiteral("状态")},
                       {120, 100, 60, 90}, QRect(10, 46, 470, 504));
    // Follows the current cell, so moving by keyboard fills the form as a click does. The row is
    // −1 when there is no current cell, which rowChosen ignores.
    connect(tblMembers, &QTableWidget::currentCellChanged, this, [this](int row) { rowChosen(row); });

    edtMobile = labelledEdit(this, "edtMobile", QStringLiteral("手机号码："), QRect(580, 12, 180, 26));
    edtName = labelledEdit(this, "edtMemberName", QStringLiteral("姓名："), QRect(580, 44, 180, 26));
    edtPercent = labelledEdit(this, "edtPercent", QStringLiteral("折扣(%)："), QRect(580, 76, 60, 26), QStringLiteral("100"));
    edtPercent->setToolTip(QStringLiteral("会员结账时付款的比例：95即九五折，100为不打折。低于收银员最低折扣的会员折扣只有店长可以设置；"
                                          "结账时会员折扣就是整单折扣，不与其他折扣叠加"));
    edtName->setMaxLength(people::kMaxNameLength);
    // The same upper length as SaveMember's pattern; the lower one of 3 and the permitted
    // characters are checked only on saving.
    edtMobile->setMaxLength(20);
    chkActive = new QCheckBox(QStringLiteral("正常（可使用）"), this);
    chkActive->setObjectName(QStringLiteral("chkMemberActive"));
    chkActive->setGeometry(650, 78, 140, 22);
    chkActive->setChecked(true);
    btnNew = flatButton(this, QStringLiteral("新会员"), QRect(580, 110, 90, 30), QColor(30, 159, 255));
    btnNew->setObjectName(QStringLiteral("btnNewMember"));
    btnSave = flatButton(this, QStringLiteral("保存会员"), QRect(680, 110, 90, 30), QColor(0, 150, 136));
    btnSave->setObjectName(QStringLiteral("btnSaveMember"));
    connect(btnNew, &QPushButton::clicked, this, &TForm_member::btnNewClick);
    connect(btnSave, &QPushButton::clicked, this, &TForm_member::btnSaveClick);

    labBalance = new QLabel(this);
    labBalance->setObjectName(QStringLiteral("labBalance"));
    labBalance->setGeometry(495, 152, 395, 24);
    edtTopUp = labelledEdit(this, "edtTopUp", QStringLiteral("充值金额："), QRect(580, 182, 90, 26));
    attachTextPad(edtSearch, {QStringLiteral("查找会员（手机或姓名）"), false, false, 32, {}});
    attachTextPad(edtMobile, {QStringLiteral("手机号码"), false, true, 20, {}});
    attachTextPad(edtName, {QStringLiteral("姓名"), false, false, 32, {}});
    attachNumberPad(edtTopUp, {QStringLiteral("充值金额"), 2, amountRefusal(QStringLiteral("充值金额必须是大于0、最多两位小数的金额")), {}});
    cmbTopUpPay = new QComboBox(this);
    cmbTopUpPay->setObjectName(QStringLiteral("cmbTopUpPay"));
    cmbTopUpPay->setGeometry(676, 182, 94, 26);
    // Each entry carries its payValue as data, which btnTopUpClick turns back with payTypeOf; the
    // name is only for show. MemberBalance is not offered: it is the method recorded for bills
    // paid from the balance and for their refunds.
    for (TPayType method : {TPayType::Cash, TPayType::WeChat, TPayType::Alipay, TPayType::BankCard})
        cmbTopUpPay->addItem(payTypeName(method), payValue(method));
    btnTopUp = flatButton(this, QStringLiteral("充值"), QRect(776, 180, 80, 30), QColor(255, 152, 0));
    btnTopUp->setObjectName(QStringLiteral("btnTopUp"));
    connect(btnTopUp, &QPushButton::clicked, this, &TForm_member::btnTopUpClick);
    tblLog = table(this, "tblLog", {QStringLiteral("时间"), QStringLiteral("变动"), QStringLiteral("余额"), QStringLiteral("原因"), QStringLiteral("经手人")},
                   {112, 66, 66, 76}, QRect(495, 218, 395, 332));
    // Comes last, when both tables it is to enlarge exist.
    if (touchLayout())
        growRowsForTouch(this); // the rows a fingertip high; the lists give way at their tops
}

// Every show reloads the list, so changes made elsewhere while the window was closed appear.
void TForm_member::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadData();
}

void TForm_member::loadData()
{
    ensureBuilt();
    // Remembered before the refill, so the same member can be picked out again at whatever row the
    // new list has them.
    const int keep = FEditId;
    try {
        // If this throws, FMembers is not assigned and the table is not touched, so rows and list
        // still match.
        FMembers = memberservice::ListMembers(FDatabase, edtSearch->text());
    } catch (const EDatabaseError &e) {
        laymsg(QStringLiteral("加载失败: ") + e.message(), 0, this);
        return;
    }
    // Changing the row count can move the current cell. Without the block, rowChosen could run
    // halfway through the refill and put another member into the form and FEditId.
    tblMembers->blockSignals(true);
    tblMembers->setRowCount(static_cast<int>(FMembers.size()));
    int chosen = -1;
    for (int r = 0; r < FMembers.size(); ++r) {
        const TMember &m = FMembers[r];
        tblMembers->setItem(r, 0, new QTableWidgetItem(m.mobile));
        tblMembers->setItem(r, 1, new QTableWidgetItem(m.truename));
        // 1000 per mille shows as no discount, 950 as "95%".
        tblMembers->setItem(r, 2, figureItem(m.zekou >= 1000 ? QStringLiteral("无") : QStringLiteral("%1%").arg(m.percent())));
        tblMembers->setItem(r, 3, figureItem(m.balance.toString()));
        tblMembers->setItem(r, 4, new QTableWidgetItem(m.active ? QStringLiteral("正常") : QStringLiteral("停用")));
        if (m.id == keep)
            chosen = r;
    }
    tblMembers->blockSignals(false);
    if (chosen >= 0) {
        tblMembers->selectRow(chosen);
        // Called directly because selectRow sends no signal when that row is already the current
        // one. If the signal did come, rowChosen runs twice with the same result.
        rowChosen(chosen);
    } else {
        // The member is not in the list, for instance because the search text does not match them,
        // or the form held a new member. The form is emptied so that it does not show someone the
        // list lacks.
        btnNewClick();
    }
}

void TForm_member::rowChosen(int row)
{
    if (row < 0 || row >= FMembers.size())
        return;
    const TMember &m = FMembers[row];
    // Set before loadLog() below, which reads the id from here.
    FEditId = m.id;
    edtMobile->setText(m.mobile);
    edtName->setText(m.truename);
    edtPercent->setText(QString::number(m.percent()));
    chkActive->setChecked(m.active);
    // The three texts go in with one arg() call, so a "%2" typed into a name is not taken for a
    // placeholder.
    labBalance->setText(QStringLiteral("%1（%2）余额：%3").arg(m.truename, m.mobile, m.balance.display()));
    btnTopUp->setEnabled(true);
    loadLog();
}

void TForm_member::loadLog()
{
    // Emptied before anything else, so the lines of the member shown before do not stay under a
    // new one.
    tblLog->setRowCount(0);
    if (FEditId == 0)
        return;
    const QList<TMemberLog> log = memberservice::History(FDatabase, FEditId);
    tblLog->setRowCount(static_cast<int>(log.size()));
    for (int r = 0; r < log.size(); ++r) {
        const TMemberLog &l = log[r];
        tblLog->setItem(r, 0, new QTableWidgetItem(l.at.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        // The plus sign is added for money in; a bill's amount is already negative.
        tblLog->setItem(r, 1, figureItem((l.amount.cents() > 0 ? QStringLiteral("+") : QString()) + l.amount.toString()));
        tblLog->setItem(r, 2, figureItem(l.balance.toString()));
        tblLog->setItem(r, 3, new QTableWidgetItem(l.reason));
        tblLog->setItem(r, 4, new QTableWidgetItem(l.staffname));
    }
}

// The id of 0 makes the next save insert a member instead of changing the last one shown. Topping
// up stays disabled until rowChosen has a stored member, since a ledger line needs a member id.
void TForm_member::btnNewClick()
{
    FEditId = 0;
    edtMobile->clear();
    edtName->clear();
    edtPercent->setText(QStringLiteral("100"));
    chkActive->setChecked(true);
    labBalance->setText(QStringLiteral("新会员：保存后可充值"));
    btnTopUp->setEnabled(false);
    tblMembers->clearSelection();
    tblLog->setRowCount(0);
}

void TForm_member::btnSaveClick()
{
    // The balance is not filled in, as SaveMember does not write it from here.
    TMember m;
    m.id = FEditId;
    m.mobile = edtMobile->text();
    m.truename = edtName->text();
    m.zekou = memberservice::ParsePercent(edtPercent->text());
    m.active = chkActive->isChecked();
    if (m.zekou == 0) {
        laybox(QStringLiteral("会员折扣必须是1到100之间的整数（100为不打折）"), this);
        return;
    }
    try {
        // The returned id goes into FEditId before loadData() runs, so a member just added is
        // found and selected there. When SaveMember throws, FEditId and the typed text stay as
        // they were, ready for another try.
        FEditId = memberservice::SaveMember(FDatabase, m, nowLocal()).id;
    } catch (const EMemberError &e) {
        laybox(QStringLiteral("保存失败：") + e.message(), this);
        return;
    } catch (const EDatabaseError &e) {
        laybox(QStringLiteral("保存失败：") + e.message(), this);
        return;
    }
    loadData();
    laymsg(QStringLiteral("保存成功"), 0, this);
}

void TForm_member::btnTopUpClick()
{
    // No stored member is in the form, so there is no balance to add to.
    if (FEditId == 0)
        return;
    // parse() gives no value for text it cannot read as an amount; that and amounts of 0 or less
    // share one message.
    const std::optional<TMoney> amount = TMoney::parse(edtTopUp->text());
    if (!amount || *amount <= TMoney()) {
        laybox(QStringLiteral("充值金额必须是大于0、最多两位小数的金额"), this);
        return;
    }
    if (*amount > TMoney::maxField()) { // never asked about: the service would refuse it
        laybox(QStringLiteral("充值金额最多%1").arg(TMoney::maxField().display()), this);
        return;
    }
    const QString method = cmbTopUpPay->currentText();
    // Asked only after the amount has passed the checks, and it names both amount and method, as
    // the money is booked right after consent.
    if (!askOkCancel(this, QStringLiteral("确认为该会员充值%1（%2）吗？").arg(amount->display(), method))) {
        laymsg(QStringLiteral("您取消了操作"), 0, this);
        return;
    }
    TMoney balance;
    try {
        balance = memberservice::TopUp(FDatabase, FEditId, *amount, payTypeOf(cmbTopUpPay->currentData().toInt()), nowLocal());
    } catch (const EMemberError &e) {
        laybox(QStringLiteral("充值失败：") + e.message(), this);
        return;
    } catch (const EDatabaseError &e) {
        laybox(QStringLiteral("充值失败：") + e.message(), this);
        return;
    }
    // Cleared only on success: a failed top-up keeps its amount for another try, and after a good
    // one a second press does not book the same sum again. loadData() then refreshes the balance
    // and the ledger.
    edtTopUp->clear();
    loadData();
    laymsg(QStringLiteral("充值成功，余额%1").arg(balance.display()), 0, this);
}
