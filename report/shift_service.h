#pragma once

#include "people/member_service.h"
#include "common/message_error.h"
#include "common/money.h"
#include "report/report_service.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class TDatabase;

// 交班: a cashier's shift, from its start with the float (备用金) to the handover, when the cash in
// the drawer is counted against what it should hold. One shift is open at a time; a handed-over
// shift is kept in qor_shift with its figures.

struct TShift {
    int id = 0;
    QString truename;           // the cashier
    QDateTime start, end;       // end: invalid while the shift is open
    TMoney beiyongjin;          // the float the drawer started with
    bool open() const { return !end.isValid(); }
    // Set at the handover (or computed for an open shift):
    int orders = 0;
    TMoney net;                 // what the shift's orders came to
    TMoney xianjin;             // cash received (实收 of the cash orders)
    TMoney zhaoling;            // change given back, on every order
    TMoney topUpCash;           // members' top-ups paid in cash
    TMoney refundCash;          // cash given back for a bill of an earlier shift reversed in this one
    // The cash the drawer should hold: float + cash received − change + cash top-ups − cash refunds.
    TMoney yingyou;
    TMoney shidian;             // counted at the handover
    TMoney chae() const { return shidian - yingyou; } // over (+) or short (−)
    QList<TPayFigure> byPay;    // by payment method
    QList<memberservice::TTopUpFigure> topUps; // members' top-ups by payment method (not takings)
};

// Why a shift step was refused, in the words the window shows.
class EShiftError : public EMessageError {
public:
    using EMessageError::EMessageError;
};

namespace shiftservice {

std::optional<TShift> OpenShift(TDatabase &db);
// Starts a shift now; refused while another is open, or without a cashier's name, or with a float
// below 0. The start is never before the last handover, so no order counts in two shifts.
TShift StartShift(TDatabase &db, const QString &truename, TMoney beiyongjin, const QDateTime &now);
// The open shift's figures up to now: its orders, by payment method, and the cash expected.
TShift ShiftFigures(TDatabase &db, const TShift &shift, const QDateTime &now);
// Hands the open shift over: its figures up to now and the cash counted are stored in one write;
// refused when the shift is no longer the open one (another till handed it over first).
TShift EndShift(TDatabase &db, int shiftId, TMoney shidian, const QDateTime &now);
QList<TShift> ListShifts(TDatabase &db, int limit = 100); // newest first

} // namespace shiftservice
