#pragma once

#include "common/built_on_show.h"

#include "people/member_service.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TDatabase;

// 会员管理: the members (search, add, edit), a top-up with its amount and method, and the history of
// a member's balance.
class TForm_member : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    explicit TForm_member(TDatabase &db, QWidget *parent = nullptr);
    void build() override; // the controls, on first show or use
    void loadData();
    void btnNewClick();
    void btnSaveClick();
    void btnTopUpClick();
    void rowChosen(int row);

    QLineEdit *edtSearch = nullptr;
    QTableWidget *tblMembers = nullptr, *tblLog = nullptr;
    QLineEdit *edtMobile = nullptr, *edtName = nullptr, *edtPercent = nullptr, *edtTopUp = nullptr;
    QCheckBox *chkActive = nullptr;
    QComboBox *cmbTopUpPay = nullptr;
    QLabel *labBalance = nullptr;
    QPushButton *btnSearch = nullptr, *btnNew = nullptr, *btnSave = nullptr, *btnTopUp = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadLog();
    TDatabase &FDatabase;
    QList<TMember> FMembers;
    int FEditId = 0;
};
