#pragma once

#include "common/built_on_show.h"

#include "catalogue/paged_list_window.h"

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The order history: settled orders, newest first, with detail, print and delete columns.
class TForm_Orders : public TPagedListWindow {
    Q_OBJECT
public:
    explicit TForm_Orders(TDatabase &db, QWidget *parent = nullptr);
    void setVisible(bool visible) override;
    // 收银员: everyone's orders, or the orders one account settled.
    QComboBox *cmbCashier = nullptr;
    void cashierChosen();

private:
    void loadCashiers();
    TDatabase &FOrdersDb;
};

// One settled order: its header and all its lines.
class TForm_orders_detail : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    explicit TForm_orders_detail(TDatabase &db, QWidget *parent = nullptr);
    QString Ordid;
    void getdata();
    void build() override; // the controls, on first show or use
    std::function<void(int orderId)> onPrint; // "打印小票"
    // "反结账": reopens the order for the reason given; the refusal's reason, or empty when done.
    // Reopens the order: "" when done, else why not; note says what else happened (a member's refund).
    std::function<QString(int orderId, const QString &reason, QString &note)> onReverse;
    void btnReverseClick();
    QPushButton *btnReverse = nullptr;
    QLabel *labReversed = nullptr;
    QLabel *labDiscount = nullptr;

    QTableWidget *tblRows = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *value(const char *name) const;

    TDatabase &FDatabase;
    bool FReversible = false;
};
