#pragma once

#include "money.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TDeskFloor;
class TSQLiteDatabase;
class TForm_diancan;
class TTicketPrinter;

// The table service window: one table's open lines, guests, table status and settlement.
class TForm_desk_open : public QWidget {
    Q_OBJECT
public:
    TForm_desk_open(TSQLiteDatabase &db, TDeskFloor *floor, TForm_diancan *ordering, QWidget *parent = nullptr);

    // Shown for a table from its card: centred on the main window, non-modal.
    void openFor(int ADeskID);
    void SetDeskID(int ADeskID);
    void LoadDataToForm();
    void LoadOrderDetails();
    void updatedesk();
    void setStat(const QString &stat, const QString &tit);
    int GetSelectedItemCount() const;

    void btnSelectAllClick();
    void btnBatchFinishedClick();
    void btnBatchCookingClick();
    void btnSelectNoneClick();
    void CnButton1Click();
    void btnAddClick();
    void CnButton2Click();
    void btnOrderClick();
    void btnSettleClick();
    // 换台 and 并台: choose the table in a list, then move or merge (also callable with the table).
    void btnMoveClick();
    void btnMergeClick();
    bool moveTo(int toDeskId);
    bool mergeWith(int otherDeskId);
    void btn_kedaClick();
    void btn_chudaClick();
    // The tickets print on the shop's printers with its profiles; without a printer the buttons are off.
    void setTicketPrinter(TTicketPrinter *printer);
    void lab_shishouChange();
    TMoney billTotal() const { return FBillTotal; }
    // The table fee this bill would carry now (guests × the shop's fee, unless waived).
    TMoney tableFee() const;
    QLabel *labTableFee = nullptr;
    QCheckBox *chkWaiveFee = nullptr;

    int DeskID = 0;
    QString Desktitle, Deskbh, Desknums, DeskStatus;
    double DeskPrice = 0;

    QTableWidget *ListView1 = nullptr;
    QLabel *labTotalAmount = nullptr;
    QLabel *labTotalDishes = nullptr;
    QLabel *lab_deskinfo = nullptr;
    QLineEdit *lab_nums = nullptr;
    QLineEdit *lab_fwy = nullptr;
    QLineEdit *lab_ydtruename = nullptr;
    QLineEdit *lab_ydtel = nullptr;
    QLineEdit *lab_yj = nullptr;
    QLineEdit *lab_shishou = nullptr;
    QLineEdit *lab_zhaoling = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QPushButton *btnSettle = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void announceDesk();
    QList<int> shownLineIds() const;
    void showTableFee();
    void printTicket(bool kitchen);
    void batchStatus(int newStatus, const QString &operation, const QString &doneName);
    bool ConfirmBatchOperation(const QString &operation, int CancelledCount);
    int BatchUpdateOrderStatus(int NewStatus);
    QPushButton *flatButton(const QString &caption, const char *name, const QRect &geometry, const QColor &colour,
                            QWidget *parent = nullptr);

    TSQLiteDatabase &FDatabase; // the program's one connection
    TDeskFloor *FFloor;
    TForm_diancan *FOrdering;
    TTicketPrinter *FPrinter = nullptr;
    TMoney FBillTotal; // the total the list shows, in cents
};
