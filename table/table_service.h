#pragma once

#include "common/states.h"
#include "common/message_error.h"
#include "common/money.h"
#include "table/line_notes.h"
#include "common/pricing.h"
#include "data/database.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <stdexcept>

class TDatabase;

// The table's side of the table service window and of settlement: reads and writes on a new
// connection each, no widgets. Every write that touches more than one row runs in one transaction.

struct TDeskRow {
    bool found = false;
    QString title, bh, nums, fwy, ydtruename, ydtel, yj;
    TDeskStat stat = TDeskStat::Free;
    TMoney price; // a stored total that is not a number reads as none
};

// One listed line: its values, which the window formats.
struct TDeskLine {
    int id = 0;
    QString title;
    double quantity = 0;
    TMoney unitPrice;
    TMoney subtotal; // unit price × quantity, by the one pricing rule
    TLineStat stat = TLineStat::Waiting;
    bool discountable = true; // the dish takes the bill's percentage discount (qor_caipin.iszk)
    TLineNotes notes;         // how it is to be made; priced ones are in the unit price
    int categoryId = 0;       // the dish's category: the notes it is offered
};

struct TDeskLines {
    QList<TDeskLine> lines;
    TMoney total;        // subtotals of the lines that are not returned
    double dishCount = 0; // their quantities
};

// The table's running total (billable lines) and whether any live line is left.
struct TDeskState {
    TMoney total;
    TDeskStat stat = TDeskStat::Free;
    QString nums;
};

// What settling a bill writes, read from the window and checked by CheckPayment.
struct TSettlement {
    int deskId = 0;
    QString bh;
    TMoney total;          // the billable lines settled, as the window added them up
    QList<int> lineIds;    // the lines settled: all the window showed, or the ticked ones (拆单)
    QList<int> shownLineIds; // every open line the window showed; empty: the same as lineIds
    pricing::TDiscount discount;
    TMoney due; // what the window asked to be paid: the bill with its fee, after the discount
    TPayType paytype = TPayType::None;
    int memberId = 0; // the member the bill is settled for (their discount, their balance), 0 none
    QString now; // the settlement time text, taken when the button was pressed
    TMoney shishou, zhaoling;
    int nums = 0;
    TMoney yj;
    QString fwy, ydtruename, ydtel;
    // The table fee (桌位费), added as a bill line at settlement: its name, unit price and number of
    // guests; no line when the unit or the guests are 0.
    QString feeName;
    TMoney feeUnit;
    int feeGuests = 0;
    TMoney fee() const { return TMoney::fromCents(feeUnit.cents() * feeGuests); }
};

// The guest count and deposit as typed, checked: a whole number of guests 0–999 and a deposit
// of at least 0 with at most two decimals; an empty field is 0.
struct TGuestFields {
    int nums = 0;
    TMoney yj;
    QString error; // names the field that is wrong; empty when both are right
};

// The discount as typed: a percentage to pay of 0–100 (empty = 100) and an amount off of at least
// 0 (empty = 0), applied to the bill; an amount off beyond what is left to pay is refused.
struct TDiscountFields {
    pricing::TDiscount discount;
    pricing::TDiscountedBill bill;
    QString error; // names the field that is wrong
};

// The amount received against the bill: the change, or why it is refused (not a number, or less
// than the bill when paid in cash). Other payment methods take what was received; their change
// is never below 0.
struct TPayment {
    TMoney shishou, zhaoling;
    QString error;
};


// Settlement refused because the table's open lines are no longer what the window showed.
inline const QString kBillChanged = QStringLiteral("该桌账单已变化（可能已在其他终端结算），请刷新后重试");

// Another terminal held the file past the wait.
inline const QString kDatabaseBusy = failureSentence(TDbFailure::Busy);

class ESettleError : public EMessageError {
public:
    using EMessageError::EMessageError;
};

// Every function works on the program's one connection; each write is one unit of work (a
// transaction, or a savepoint inside the caller's).
namespace deskservice {

// The payment method a new bill starts with: config.ini [Payment] default (a method's code), or 0
// (none chosen: the cashier picks one for every bill).
TPayType DefaultPayType();

TGuestFields CheckGuestFields(const QString &nums, const QString &yj);
TPayment CheckPayment(const QString &shishou, TMoney total, TPayType paytype);
TDiscountFields CheckDiscount(const QString &percent, const QString &amountOff, pricing::TRounding rounding, TMoney gross, TMoney discountable);

TDeskRow LoadDesk(TDatabase &db, int deskId);
// The number a settled order's receipt prints (qor_orders.ordid).
QString OrderNumber(TDatabase &db, qint64 orderId);
TDeskLines LoadLines(TDatabase &db, int deskId);
// Sets the status of several open lines of the table in one transaction: all of them or, on a
// failure, none (EDatabaseError). Returns the number of lines changed.
// A line settled or gone meanwhile refuses the whole change (ESettleError kBillChanged). The
// table's total and status follow in the same unit.
int UpdateLineStatuses(TDatabase &db, int deskId, const QList<int> &detailIds, TLineStat stat);
// Writes the table's total (and status 1 while live lines exist) and returns what the card shows:
// without live lines, the status the row keeps, so card and row always agree.
TDeskState UpdateDesk(TDatabase &db, int deskId);
// Sets the table's status; returns the row as it now stands.
TDeskRow SetStat(TDatabase &db, int deskId, TDeskStat stat);
// Saves the guest details (checked by CheckGuestFields); raises on a failed write.
TDeskRow SaveGuests(TDatabase &db, int deskId, int nums, const QString &fwy, const QString &ydtruename, const QString &ydtel, TMoney yj);
// The guest count alone, as soon as the window uses it (the table fee it shows): the card, the
// fee and the order then show the same count. Returns the row as it now stands.
TDeskRow SaveGuestCount(TDatabase &db, int deskId, int nums);
// Clears the table in one transaction: its open lines are marked deleted (8), its cart emptied,
// its guest details reset, its status and total set to 0.
// 换台: the party at fromId (its open lines as the window showed them, its cart, guests, waiter,
// booking and deposit) moves to the free table toId, which then is occupied; fromId is free.
// Refused (ESettleError) onto a table that is not free, or when the bill changed.
void MoveDesk(TDatabase &db, int fromId, int toId, const QList<int> &shownLineIds);
// 并台: the occupied table otherId's open lines and cart come onto intoId, the guests are added,
// intoId's gldesk records the table numbers ("05+07"), otherId is free.
void MergeDesk(TDatabase &db, int intoId, int otherId, const QList<int> &shownLineIds);

// 拆单 of one line: quantity of the open line lineId goes to a new line of its own (same dish, price
// and status), the rest stays; returns the new line's id. The quantity is above 0 and below the
// line's; the lines are as the window showed them (ESettleError otherwise).
int SplitLine(TDatabase &db, int deskId, int lineId, double quantity, const QList<int> &shownLineIds);
// 做法 of an open line: its notes replaced and its unit price changed by the modifiers' difference
// (the rest of the price is the dish's as it was confirmed); the table's total follows. Refused
// (ESettleError) for a line settled or gone meanwhile, or a note its rule refuses.
void SetLineNotes(TDatabase &db, int deskId, int lineId, const TLineNotes &notes);
// A quantity to split off, as typed: a number above 0 with at most three decimals, or 0 (error).
double ParseSplitQuantity(const QString &text);

// 反结账: the settled order goes back to its table. It must be an order of today (the local date of
// now), not deleted and not reversed, its table free; the order is kept and marked reversed with
// the time and the reason; copies of its lines (the table fee line apart, which the next settlement
// charges again) open on the table with their statuses, and the table takes the guests, waiter,
// booking, deposit and merged tables the order recorded. What the order took from a member's
// balance goes back in the same unit, once (refundNote, when given, says how much went back to
// whom; empty when nothing did). Returns the table's id; ESettleError with the reason when refused.
int ReopenOrder(TDatabase &db, int orderId, const QString &reason, const QDateTime &now, QString *refundNote = nullptr);

// shownLineIds: the open lines the window showed; any other open line (or one of them settled
// meanwhile) refuses the clear with ESettleError kBillChanged.
void ClearDesk(TDatabase &db, int deskId, const QList<int> &shownLineIds);
// Writes the order record, settles the lines to it and frees the table, all in one transaction.
// A part of the bill (拆单: fewer lines than shown) leaves the rest open and the table occupied.
// The discount is applied by the one rule; allprice keeps the bill before it, price what is paid,
// and the change is what was received above price.
// Returns the order's row id; 0 when the record could not be inserted (nothing is written).
// Any other failure rolls everything back and raises ESettleError.
qint64 SettleOrder(TDatabase &db, const TSettlement &s);

} // namespace deskservice
