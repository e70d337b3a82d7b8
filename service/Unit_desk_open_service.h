#pragma once

#include <QList>
#include <QString>

#include <stdexcept>

// The table's side of the table service window and of settlement: reads and writes on a new
// connection each, no widgets. Every write that touches more than one row runs in one transaction.

struct TDeskRow {
    bool found = false;
    QString title, bh, nums, fwy, ydtruename, ydtel, yj, stat;
    double price = 0; // a stored total that is not a number reads as 0
};

// One listed line as the window shows it.
struct TDeskLine {
    int id = 0;
    QString title;
    QString quantity;  // shortest general form
    QString unitPrice; // cut to two decimals
    QString subtotal;  // unit price × quantity, "0.00"
    int stat = 0;
};

struct TDeskLines {
    QList<TDeskLine> lines;
    double amount = 0;   // subtotals of the lines that are not returned
    double dishCount = 0; // their quantities
};

// The table's running total (billable lines) and whether any live line is left.
struct TDeskState {
    double total = 0;
    QString stat; // what the card shows
    QString nums;
};

// What settling a bill writes, read from the window.
struct TSettlement {
    int deskId = 0;
    QString bh;
    double total = 0;
    QList<int> lineIds;
    int paytype = 0;
    QString now; // the settlement time text, taken when the button was pressed
    QString shishou, zhaoling, nums, yj, fwy, ydtruename, ydtel;
};

class ESettleError : public std::runtime_error {
public:
    explicit ESettleError(const QString &message) : std::runtime_error(message.toStdString()), FMessage(message) {}
    QString message() const { return FMessage; }

private:
    QString FMessage;
};

namespace deskservice {

TDeskRow LoadDesk(int deskId);
TDeskLines LoadLines(int deskId);
// Sets one line's status; raises ESQLiteException on failure.
void UpdateLineStatus(int detailId, int stat);
// Writes the table's total (and status 1 while live lines exist) and returns what the card shows:
// without live lines, the status the row keeps, so card and row always agree.
TDeskState UpdateDesk(int deskId);
// Sets the table's status; returns the row as it now stands.
TDeskRow SetStat(int deskId, const QString &stat);
// Saves the guest details; a guest count or deposit that is not a whole number becomes "0".
TDeskRow SaveGuests(int deskId, const QString &nums, const QString &fwy, const QString &ydtruename, const QString &ydtel,
                    const QString &yj);
// Clears the table in one transaction: its open lines are marked deleted (8), its cart emptied,
// its guest details reset, its status and total set to 0.
void ClearDesk(int deskId);
// Writes the order record, settles the lines to it and frees the table, all in one transaction.
// Returns the order's row id; 0 when the record could not be inserted (nothing is written).
// Any other failure rolls everything back and raises ESettleError.
qint64 SettleOrder(const TSettlement &s);

} // namespace deskservice
