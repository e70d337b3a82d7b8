#pragma once

#include "common/built_on_show.h"

#include "people/staff_service.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TDatabase;

// A choice of person for a filter: "all" (0) and then every account by name (its id), keeping the
// one chosen before; hidden while there are no accounts.
void fillStaffChoice(QComboBox *combo, TDatabase &db, const QString &allCaption);

// 登录: who works at this till. Shown over the main window at start (when accounts exist) and by
// 交接/锁屏; the program cannot be used behind it.
class TForm_signin : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    explicit TForm_signin(TDatabase &db, QWidget *parent = nullptr);
    void build() override; // the controls, on first show or use
    void btnSignInClick();
    // No owner can sign in (their stored passwords are not ours): the account and password typed
    // become a new owner, who is signed in.
    void btnRecoverClick();
    void prepare(); // empty fields, the focus on the account; the owner's way back in when needed

    QLineEdit *edtUser = nullptr, *edtPassword = nullptr;
    QPushButton *btnSignIn = nullptr, *btnRecover = nullptr;
    QLabel *labError = nullptr, *labRecover = nullptr;
    std::function<void()> onSignedIn;

protected:
    void closeEvent(QCloseEvent *event) override; // it goes only by signing in

private:
    // The person the call gives is signed in and the window goes; a refusal is said under the fields.
    void enter(const QString &failed, const std::function<TStaff()> &who);
    TDatabase &FDatabase;
};

// 账号管理: the accounts, their roles and passwords, and the cashier's discount limit.
class TForm_staff : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    explicit TForm_staff(TDatabase &db, QWidget *parent = nullptr);
    void build() override; // the controls, on first show or use
    void loadData();
    void btnNewClick();
    void btnSaveClick();
    void btnSaveLimitClick();
    void rowChosen(int row);

    QTableWidget *tblStaff = nullptr;
    QLineEdit *edtUser = nullptr, *edtName = nullptr, *edtPassword = nullptr;
    QComboBox *cmbRole = nullptr;
    QCheckBox *chkActive = nullptr;
    QPushButton *btnNew = nullptr, *btnSave = nullptr, *btnSaveLimit = nullptr;
    QLineEdit *edtMinPercent = nullptr, *edtMaxOff = nullptr;
    std::function<void()> onSaved; // the menu follows a first account or a changed role

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDatabase &FDatabase;
    QList<TStaff> FStaff;
    int FEditId = 0;
};
