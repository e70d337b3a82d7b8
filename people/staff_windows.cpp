/*
 * Runs the window that signs a person in and the window that edits accounts and the cashier's
 * discount limit, and fills a combo box for filtering by person. Both windows reach the database
 * through the people functions and share the signed-in person that people::signIn sets and
 * people::signedIn reads. Their controls are null until build has run, so prepare and loadData
 * call ensureBuilt before they touch a field. A sign-in goes through enter to people::signIn and
 * then onSignedIn; a saved account goes through people::SaveStaff, a reload of the list and then
 * onSaved.
 */
#include "people/staff_windows.h"

#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/prompts.h"
#include "common/screen_fit.h"
#include "data/database.h"
#include "common/number_pad.h"
#include "common/text_pad.h"
#include "common/touch_controls.h"
#include "common/widget_helpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

void fillStaffChoice(QComboBox *combo, TDatabase &db, const QString &allCaption)
{
    // Read before clear() drops the entries. A combo that is still empty has no current data,
    // which converts to 0, the value of the "all" entry.
    const int chosen = combo->currentData().toInt();
    combo->clear();
    combo->addItem(allCaption, 0);
    try {
        for (const TStaff &s : people::ListStaff(db))
            combo->addItem(s.truename, s.id);
    } catch (const EDatabaseError &) {
        // no accounts to choose from
    }
    // findData gives -1 when the account chosen before is no longer listed; the max turns that
    // into index 0, so the filter falls back to "all".
    combo->setCurrentIndex(std::max(0, combo->findData(chosen)));
    // The "all" entry alone makes a count of 1, so the combo is also hidden when the list could
    // not be read.
    combo->setVisible(combo->count() > 1);
}

TForm_signin::TForm_signin(TDatabase &db, QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint), FDatabase(db)
{
    setObjectName(QStringLiteral("Form_signin"));
    setWindowTitle(QStringLiteral("登录"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(360, 220);
    fitToScreen(this);
}

// The controls are made when the window is first shown, not at start.
void TForm_signin::build()
{
    auto *title = new QLabel(QStringLiteral("请登录后使用"), this);
    title->setGeometry(20, 14, 320, 30);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(sizedFont(title->font(), 13, true));
    edtUser = labelledEdit(this, "edtUser", QStringLiteral("账号："), QRect(110, 56, 200, 28));
    edtPassword = labelledEdit(this, "edtPassword", QStringLiteral("密码："), QRect(110, 94, 200, 28));
    edtPassword->setEchoMode(QLineEdit::Password);
    labError = new QLabel(this);
    labError->setObjectName(QStringLiteral("labError"));
    labError->setGeometry(20, 128, 320, 22);
    labError->setAlignment(Qt::AlignCenter);
    setTextColour(labError, QColor(220, 38, 38));
    btnSignIn = flatButton(this, QStringLiteral("登录"), QRect(110, 158, 200, 36), QColor(0, 150, 136));
    btnSignIn->setObjectName(QStringLiteral("btnSignIn"));
    btnSignIn->setDefault(true);
    connect(btnSignIn, &QPushButton::clicked, this, &TForm_signin::btnSignInClick);
    connect(edtPassword, &QLineEdit::returnPressed, this, &TForm_signin::btnSignInClick);
    // The empty qOverload picks the setFocus without arguments, as QWidget has a second one that
    // takes a focus reason.
    connect(edtUser, &QLineEdit::returnPressed, edtPassword, qOverload<>(&QWidget::setFocus));
    edtUser->setMaxLength(people::kMaxNameLength);
    // When no owner can sign in, the first-run owner creation is offered again.
    labRecover = new QLabel(QStringLiteral("没有可以登录的店长账号（原有店长的密码无法使用）。填写新的店长账号和密码（至少6位，不能太常见），点「创建店长账号」。"), this);
    labRecover->setObjectName(QStringLiteral("labRecover"));
    labRecover->setGeometry(20, 200, 320, 48);
    labRecover->setWordWrap(true);
    btnRecover = flatButton(this, QStringLiteral("创建店长账号"), QRect(110, 252, 200, 36), QColor(255, 152, 0));
    btnRecover->setObjectName(QStringLiteral("btnRecover"));
    connect(btnRecover, &QPushButton::clicked, this, &TForm_signin::btnRecoverClick);
    labRecover->hide();
    btnRecover->hide();
    // The rows have other positions once they are grown, so the height is taken from where
    // btnSignIn ends up instead of the 220 set in the constructor. The hidden recovery controls
    // are left out here; prepare makes room for them when they are shown.
    if (touchLayout()) {
        growRowsForTouch(this);
        setFixedSize(360, btnSignIn->geometry().bottom() + 20);
        fitToScreen(this);
    }
}

void TForm_signin::btnRecoverClick()
{
    // The account text is passed twice because this window has no field for a separate name.
    // RecoverOwner runs inside enter, so a refusal appears in labError just as it does for an
    // ordinary sign-in.
    enter(QStringLiteral("创建失败: "), [this] { return people::RecoverOwner(FDatabase, edtUser->text(), edtUser->text(), edtPassword->text(), nowLocal()); });
}

// Shared by the sign-in and recovery buttons, which differ only in the call that yields the
// person. A staff refusal is shown in its own words, while a database error gets the caller's
// prefix and leaves the typed password in place for another try. On either failure the window
// stays open and onSignedIn is not called.
void TForm_signin::enter(const QString &failed, const std::function<TStaff()> &who)
{
    try {
        // who() is called inside the try so that its own exceptions are caught here, and
        // people::signIn is reached only when it returned a person.
        people::signIn(who());
    } catch (const EStaffError &e) {
        edtPassword->clear(); // a password is never left in the field after a failure
        labError->setText(e.message());
        return;
    } catch (const EDatabaseError &e) {
        labError->setText(failed + e.message());
        return;
    }
    edtPassword->clear();
    // The person is already signed in and the window hidden when the callback runs, so onSignedIn
    // may rely on people::signedIn().
    hide();
    if (onSignedIn)
        onSignedIn();
}

// Resets the window for the next person. The fields and the last error outlive a hide, so without
// this call a window shown again would still hold the previous account name.
void TForm_signin::prepare()
{
    ensureBuilt();
    edtUser->clear();
    edtPassword->clear();
    labError->clear();
    bool ownerLost = false;
    try {
        // OwnerCanSignIn is asked only when accounts are in use. If either question throws,
        // ownerLost stays false and recovery is not offered; if only warmUpSignIn throws, the
        // answer already found is kept.
        ownerLost = people::staffInUse(FDatabase) && !people::OwnerCanSignIn(FDatabase);
        people::warmUpSignIn(); // the first attempt then costs what every other one does
    } catch (const std::exception &) {
        // unreadable for a moment: the sign-in itself says so
    }
    labRecover->setVisible(ownerLost);
    btnRecover->setVisible(ownerLost);
    // In the plain layout the recovery button ends at 252 + 36 = 288, which fits in 300 but would
    // be cut off at 220.
    if (touchLayout()) // the rows grew for fingertips: as tall as the last button needs
        setFixedSize(360, (ownerLost ? btnRecover : btnSignIn)->geometry().bottom() + 20);
    else
        setFixedSize(360, ownerLost ? 300 : 220);
    edtUser->setFocus();
}

void TForm_signin::btnSignInClick()
{
    enter(QStringLiteral("登录失败: "), [this] { return people::SignIn(FDatabase, edtUser->text(), edtPassword->text(), nowLocal()); });
}

void TForm_signin::closeEvent(QCloseEvent *event)
{
    // The window has no close button, but a close can still come from the keyboard or the window
    // manager. It is refused until someone is signed in; enter uses hide(), which does not pass
    // through here.
    if (!people::signedIn())
        event->ignore();
}

// ---------------------------------------------------------------------------------------------

TForm_staff::TForm_staff(TDatabase &db, QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FDatabase(db)
{
    setObjectName(QStringLiteral("Form_staff"));
    setWindowTitle(QStringLiteral("账号管理"));
    setFixedSize(760, 470);
    fitToScreen(this);
}

void TForm_staff::build()
{
    tblStaff = readOnlyTable(this, "tblStaff", {QStringLiteral("账号"), QStringLiteral("姓名"), QStringLiteral("角色"), QStringLiteral("状态")},
                             {110, 110, 80}, QRect(10, 10, 400, 450));
    chooseOneRow(tblStaff);
    // The signal also carries the column and the previous cell; the lambda takes just the new row,
    // which is -1 when no cell is current.
    connect(tblStaff, &QTableWidget::currentCellChanged, this, [this](int row) { rowChosen(row); });

    auto *hint = new QLabel(QStringLiteral("第一个账号为店长。没有账号时无需登录，任何人都可使用全部功能。"), this);
    hint->setGeometry(420, 10, 330, 36);
    hint->setWordWrap(true);
    edtUser = labelledEdit(this, "edtStaffUser", QStringLiteral("登录账号："), QRect(510, 56, 200, 26));
    edtName = labelledEdit(this, "edtStaffName", QStringLiteral("姓名："), QRect(510, 90, 200, 26));
    edtUser->setMaxLength(people::kMaxNameLength);
    edtName->setMaxLength(people::kMaxNameLength);
    cmbRole = new QComboBox(this);
    cmbRole->setObjectName(QStringLiteral("cmbRole"));
    cmbRole->setGeometry(510, 124, 200, 26);
    // The role's number is stored as item data, so rowChosen and btnNewClick find a role by value
    // and btnSaveClick reads it back without depending on the order of the entries.
    for (TRole r : {TRole::Owner, TRole::Cashier, TRole::Waiter})
        cmbRole->addItem(roleName(r), static_cast<int>(r));
    auto *roleLabel = new QLabel(QStringLiteral("角色："), this);
    roleLabel->setGeometry(427, 124, 80, 26);
    roleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chkActive = new QCheckBox(QStringLiteral("在职（可以登录）"), this);
    chkActive->setObjectName(QStringLiteral("chkActive"));
    chkActive->setGeometry(510, 158, 200, 22);
    chkActive->setChecked(true);
    edtPassword = labelledEdit(this, "edtStaffPassword", QStringLiteral("密码："), QRect(510, 188, 200, 26));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setPlaceholderText(QStringLiteral("至少6位；修改时留空则不变"));
    btnNew = flatButton(this, QStringLiteral("新建账号"), QRect(510, 226, 95, 30), QColor(30, 159, 255));
    btnNew->setObjectName(QStringLiteral("btnNewStaff"));
    btnSave = flatButton(this, QStringLiteral("保存账号"), QRect(615, 226, 95, 30), QColor(0, 150, 136));
    btnSave->setObjectName(QStringLiteral("btnSaveStaff"));
    connect(btnNew, &QPushButton::clicked, this, &TForm_staff::btnNewClick);
    connect(btnSave, &QPushButton::clicked, this, &TForm_staff::btnSaveClick);

    auto *limitTitle = new QLabel(QStringLiteral("收银员的折扣权限（店长设置）："), this);
    limitTitle->setGeometry(420, 290, 330, 22);
    edtMinPercent = labelledEdit(this, "edtMinPercent", QStringLiteral("最低折扣(%)："), QRect(530, 320, 80, 26), QString(), 100);
    edtMaxOff = labelledEdit(this, "edtMaxOff", QStringLiteral("最多减免："), QRect(530, 354, 80, 26), QString(), 100);
    btnSaveLimit = flatButton(this, QStringLiteral("保存权限"), QRect(530, 392, 95, 30), QColor(0, 150, 136));
    btnSaveLimit->setObjectName(QStringLiteral("btnSaveLimit"));
    connect(btnSaveLimit, &QPushButton::clicked, this, &TForm_staff::btnSaveLimitClick);
}

// Reloads at each show, so changes made while the window was hidden appear. QWidget's handler is
// called directly, and the controls are made by the ensureBuilt in loadData.
void TForm_staff::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadData();
}

// Refills the table and the limit fields, then leaves the form ready for a new account. When the
// list cannot be read, FStaff, the table and whatever is typed in the form stay as they were.
void TForm_staff::loadData()
{
    ensureBuilt();
    try {
        FStaff = people::ListStaff(FDatabase);
    } catch (const EDatabaseError &e) {
        laymsg(QStringLiteral("加载失败: ") + e.message(), 0, this);
        return;
    }
    // FStaff is replaced before the table changes, because changing the row count can move the
    // current cell and so call rowChosen, which reads FStaff.
    tblStaff->setRowCount(static_cast<int>(FStaff.size()));
    // Table row r shows FStaff[r], and rowChosen relies on that to find the account, so the table
    // must keep this order. setItem takes ownership of the new item and deletes the one it
    // replaces.
    for (int r = 0; r < FStaff.size(); ++r) {
        const TStaff &s = FStaff[r];
        const QStringList cells{s.username, s.truename, roleName(s.role), s.active ? QStringLiteral("在职") : QStringLiteral("停用")};
        for (int c = 0; c < 4; ++c)
            tblStaff->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    const TDiscountLimit limit = people::discountLimit();
    edtMinPercent->setText(QString::number(limit.minPercent));
    edtMaxOff->setText(limit.maxAmountOff.toString());
    // The first account is the owner's: no other role to choose.
    cmbRole->setEnabled(!FStaff.isEmpty());
    // Drops any account being edited, so a save after a reload creates an account unless a row is
    // chosen again.
    btnNewClick();
}

void TForm_staff::rowChosen(int row)
{
    // Covers the -1 of a table without a current cell and a row beyond the list.
    if (row < 0 || row >= FStaff.size())
        return;
    const TStaff &s = FStaff[row];
    // From here a save changes this account instead of adding one. The password field is emptied
    // below because an empty one means the password stays unchanged.
    FEditId = s.id;
    edtUser->setText(s.username);
    edtName->setText(s.truename);
    cmbRole->setCurrentIndex(cmbRole->findData(static_cast<int>(s.role)));
    chkActive->setChecked(s.active);
    edtPassword->clear();
}

void TForm_staff::btnNewClick()
{
    // 0 marks an account that does not exist yet; btnSaveClick passes it on as the id.
    FEditId = 0;
    edtUser->clear();
    edtName->clear();
    edtPassword->clear();
    chkActive->setChecked(true);
    // With no accounts the preset role is Owner, which loadData locks by disabling the combo;
    // otherwise a new account starts as Waiter.
    cmbRole->setCurrentIndex(cmbRole->findData(static_cast<int>(FStaff.isEmpty() ? TRole::Owner : TRole::Waiter)));
    tblStaff->clearSelection();
}

void TForm_staff::btnSaveClick()
{
    TStaff s;
    s.id = FEditId;
    s.username = edtUser->text();
    s.truename = edtName->text();
    s.role = static_cast<TRole>(cmbRole->currentData().toInt());
    s.active = chkActive->isChecked();
    try {
        // The returned record is used from here on, since for a new account s.id is still 0 and
        // could not be compared with the signed-in person's id. FStaff still holds the list from
        // before the save, so the test for a first account has to come before loadData.
        const TStaff saved = people::SaveStaff(FDatabase, s, edtPassword->text(), nowLocal());
        // The first account signs its owner in at once: the program is theirs from now on.
        if (!people::signedIn() && FStaff.isEmpty())
            people::signIn(saved);
        else if (people::signedIn() && people::signedIn()->id == saved.id)
            people::signIn(saved);
    } catch (const EStaffError &e) {
        laybox(QStringLiteral("保存失败：") + e.message(), this);
        return;
    } catch (const EDatabaseError &e) {
        laybox(QStringLiteral("保存失败：") + e.message(), this);
        return;
    }
    // loadData also empties this field through btnNewClick, but not when the list fails to load,
    // so it is cleared here first.
    edtPassword->clear();
    loadData();
    laymsg(QStringLiteral("保存成功"), 0, this);
    if (onSaved)
        onSaved();
}

void TForm_staff::btnSaveLimitClick()
{
    bool ok = false;
    // toInt sets ok to false for an empty field or a fraction such as "85.5", so only whole
    // numbers pass.
    const int percent = edtMinPercent->text().trimmed().toInt(&ok);
    const std::optional<TMoney> off = TMoney::parse(edtMaxOff->text());
    // Both 0 and 100 are accepted, and 101 is refused. The test of off must stand before *off,
    // because an optional without a value may not be dereferenced.
    if (!ok || percent < 0 || percent > 100 || !off || *off < TMoney()) {
        laybox(QStringLiteral("最低折扣为0到100的整数，最多减免为不小于0的金额"), this);
        return;
    }
    try {
        people::saveDiscountLimit(FDatabase, TDiscountLimit{percent, *off});
    } catch (const EStaffError &e) {
        laybox(QStringLiteral("保存失败：") + e.message(), this);
        return;
    } catch (const EDatabaseError &e) {
        laybox(QStringLiteral("保存失败：") + e.message(), this);
        return;
    }
    laymsg(QStringLiteral("保存成功"), 0, this);
}
