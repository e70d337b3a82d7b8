#pragma once

#include "web/web_orders.h"

#include <QDialog>

#include <functional>

class QLabel;
class QTableWidget;
class TDatabase;

// 扫码订单: what a table's guests ordered from their phones and no waiter took yet, with the till's
// prices; the waiter accepts it (confirmed as if typed here, kitchen tickets follow), takes it into
// the cart to change it first, or refuses it.
class TWebOrdersDialog : public QDialog
{
    Q_OBJECT
  public:
    enum TChoice { None, Accepted, IntoCart, Refused };
    TWebOrdersDialog(TDatabase &db, int deskId, QWidget *parent = nullptr);
    // What was done (after exec): the choice and, for Accepted, what came onto the table.
    TChoice choice() const { return FChoice; }
    const QList<TWebAccepted> &accepted() const { return FAccepted; }
    int orderCount() const { return static_cast<int>(FOrders.size()); }

    QTableWidget *tblRows = nullptr;
    QLabel *labTotal = nullptr;

  private:
    void load();
    void accept_();
    void intoCart();
    void refuse();
    void forEachOrder(TChoice choice, const std::function<void(qint64)> &handle);
    TDatabase &FDatabase;
    int FDeskId;
    QList<TWebOrder> FOrders;
    TChoice FChoice = None;
    QList<TWebAccepted> FAccepted;
};
