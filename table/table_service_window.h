#pragma once

#include "common/states.h"
#include "common/built_on_show.h"

#include "table/table_service.h"
#include "people/member_service.h"
#include "common/money.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TDeskFloor;
class TDatabase;
class TForm_diancan;
class TTicketPrinter;

// The table service window: one table's open lines, guests, table status and settlement.
class TForm_desk_open : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    TForm_desk_open(TDatabase &db, TDeskFloor *floor, TForm_diancan *ordering, QWidget *parent = nullptr);

    // Shown for a table from its card: centred on the main window, non-modal.
    void openFor(int ADeskID);
    void build() override; // the controls, on first show or use
    void SetDeskID(int ADeskID);
    void LoadDataToForm();
    void LoadOrderDetails();
    void updatedesk();
    void saveGuestCount(); // the typed guests onto the table's row, once they are used
    void setStat(TDeskStat stat, const QString &tit);
    int GetSelectedItemCount() const;

    void btnSelectAllClick();
    void btnBatchFinishedClick();
    void btnBatchCookingClick();
    void btnSelectNoneClick();
    void btnOpenTableClick();
    void btnAddClick();
    void btnSaveGuestsClick();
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
    // 下单: each kitchen station gets a ticket with the newly confirmed lines of its categories
    // (加菜 when the table had lines), when the shop prints them on confirm; a station's failure is
    // told at once, the ticket kept in 最近小票 to be printed again.
    void printNewLines(int deskId, const QList<int> &lineIds, bool added);
    void btnHurryClick(); // 催菜: the ticked waiting lines (none ticked: every waiting line) to their stations
    // 扫码订单: what the guests ordered from their phones, accepted, changed in the cart or refused.
    void btnScanOrdersClick();
    void showScanOrders(); // the button, with the guests' dishes waiting
    void refreshFromElsewhere(); // the table shown was changed by someone else
    void receivedChanged();
    // 拆单 of one line: part of the ticked (or current) line's quantity becomes a line of its own,
    // ticked for a split settlement.
    void btnSplitLineClick();
    void btnLineNotesClick(); // 做法 of the one ticked line
    // A member by mobile number for this bill: their discount and their balance.
    void btnFindMemberClick();
    // Offers only what the person signed in may do.
    void applyPermissions();
    QLineEdit *edtMember = nullptr;
    QPushButton *btnFindMember = nullptr;
    QLabel *labMember = nullptr;
    QLabel *percentHint = nullptr; // what the percentage means, and whose it is
    const std::optional<TMember> &member() const { return FMember; }
    TMoney billTotal() const { return FBillTotal; }
    bool billUnread() const { return FBillUnread; } // the last read of the table failed
    // The table fee this bill would carry now (guests × the shop's fee, unless waived or a part).
    TMoney tableFee() const;

    // The bill the settle button would settle now: the lines (all, or the ticked ones when 拆单 is
    // on), their total and fee, the discount typed, or why it cannot be settled.
    struct TBillView {
        QList<int> lineIds;
        bool part = false; // fewer lines than shown: the rest stays on the table
        TMoney total, discountable, fee;
        TDiscountFields discount;
        QString error;
    };
    TBillView currentBill() const;

    QLabel *labTableFee = nullptr;
    QCheckBox *chkWaiveFee = nullptr;
    QLineEdit *edtPercent = nullptr;   // percentage to pay
    QLineEdit *edtAmountOff = nullptr; // amount off
    QComboBox *cmbMoling = nullptr;    // 不抹零 / 抹到角 / 抹到元
    QCheckBox *chkSplitBill = nullptr; // settle the ticked lines only
    QLabel *labDue = nullptr;          // "应收：￥…"
    QLabel *labDiscount = nullptr;     // what came off, and why

    int DeskID = 0;
    QString Desktitle, Deskbh, Desknums;
    TDeskStat DeskStatus = TDeskStat::Free;
    TMoney DeskPrice;

    QTableWidget *tblRows = nullptr;
    QLabel *labTotalAmount = nullptr;
    QLabel *labTotalDishes = nullptr;
    QLabel *labTable = nullptr;
    QLineEdit *edtGuests = nullptr;
    QLineEdit *edtWaiter = nullptr;
    QLineEdit *edtBookedBy = nullptr;
    QLineEdit *edtBookerPhone = nullptr;
    QLineEdit *edtDeposit = nullptr;
    QLineEdit *edtReceived = nullptr;
    QLineEdit *edtChange = nullptr;
    QGroupBox *boxPayment = nullptr;
    QPushButton *btnSettle = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<int> shownLineIds() const;
    int chooseDesk(TDeskStat stat, const QString &noneText, const QString &caption);
    bool partyWrite(const QString &failed, const std::function<void()> &write);
    void showTableFee() { showBill(); }
    // Fee, discount, amount due and change as the bill stands; the amount received starts at
    // the amount due for a new bill and whenever the amount due changes.
    void showBill(bool newBill = false);
    void resetBillChoices(); // each bill starts undiscounted, whole, with its fee
    void printTicket(bool kitchen);
    // A ticket to each station with some of the lines: automatic ones only when the shop prints
    // the kitchen's tickets on its own (下单时按档口自动打印厨房单), a 催菜 always.
    void printToStations(int deskId, const QString &heading, const QString &remark, const QList<int> &lineIds, bool automatic);
    QList<int> waitingLineIds(bool tickedOnly) const;
    void batchStatus(TLineStat newStatus, const QString &operation, const QString &doneName);
    bool ConfirmBatchOperation(const QString &operation, int CancelledCount);
    int BatchUpdateOrderStatus(TLineStat NewStatus);
    QPushButton *flatButton(const QString &caption, const char *name, const QRect &geometry, const QColor &colour,
                            QWidget *parent = nullptr);
    // The touch layout: the same controls in Qt layouts, each at least a fingertip, the window
    // within a 1024 × 768 screen, and a button back to the floor.
    void arrangeForTouch(QWidget *left, QLabel *deskCaption, QLabel *totalCaption, QLabel *dishesCaption, QLabel *molingCaption);

    TDatabase &FDatabase; // the program's one connection
    TDeskFloor *FFloor;
    TForm_diancan *FOrdering;
    TTicketPrinter *FPrinter = nullptr;
    std::optional<TMember> FMember; // the bill's member, found by mobile number
    TMoney FBillTotal; // the total the list shows, in cents
    TMoney FDue;       // what the bill asks to be paid now
    bool FLoading = false;
    // A read of the table that failed keeps what the window showed of it (when it is the same
    // table) and says so on a line over the list; settling waits for a bill read whole.
    void billUnread(const QString &why);
    bool FBillUnread = false;
    QString FUnreadWhy;
    int FShownDeskId = 0; // the table whose lines the list shows
    QLabel *FUnreadLine = nullptr;
};
