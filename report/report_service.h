#pragma once

#include "common/states.h"
#include "people/member_service.h"
#include "common/money.h"
#include "data/database.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>


// The business report (营业报表): what a period sold, how it was paid and when, from the settled
// orders and their lines. Amounts are added in cents by the one pricing rule, so the report agrees
// with the order history to the cent. Reversed (反结账) and deleted orders are left out and counted.

// A business day runs from the day boundary (营业日分界, e.g. 04:00) to the same time the next day;
// a period is a run of whole business days, [from, to) in local time.
struct TReportPeriod {
    QDateTime from, to;
    QDate firstDay, lastDay;
    QString caption; // "2026-12-18" or "2026-12-01 至 2026-12-18"
    int cashierId = 0; // only the orders this account settled; 0 everyone's
};

enum class TPeriodKind { Today, Yesterday, ThisWeek, ThisMonth };

namespace reportservice {

// The business day a moment belongs to.
QDate businessDay(const QDateTime &t, QTime boundary);
TReportPeriod periodOf(TPeriodKind kind, const QDateTime &now, QTime boundary);
// From the first business day to the last, both included (given in either order).
TReportPeriod periodBetween(QDate first, QDate last, QTime boundary);
// A period of settle times of its own, e.g. a shift: [from, to] to the second.
TReportPeriod periodFromTo(const QDateTime &from, const QDateTime &to);

// The day boundary the shop has set ("营业日分界", config.ini [Report] daystart, "HH:mm"); 00:00
// when unset or not a time.
QTime dayBoundary();
// The shop's setting: refused (EDatabaseError with the reason) for anyone but who may change settings.
void saveDayBoundary(TDatabase &db, QTime boundary);

} // namespace reportservice

struct TPayFigure {
    TPayType paytype = TPayType::None; // a stored code the program does not know keeps its number
    QString name;
    int orders = 0;
    TMoney amount;   // what the orders came to (price)
    TMoney received; // 实收
    TMoney change;   // 找零
};

// Quantities are kept in thousandths, as the lines keep them.
struct TDishFigure {
    int caipinid = 0; // 0: a line of no dish (the table fee)
    QString title, category;
    qint64 quantity = 0; // sold, billable lines (thousandths)
    TMoney amount;       // their amounts before the bill's discount
    qint64 returned = 0; // returned (退菜), thousandths
};

struct TCategoryFigure {
    QString title;
    qint64 quantity = 0;
    TMoney amount;
    qint64 returned = 0;
};

struct THourFigure {
    int hour = 0; // of the clock, 0–23
    int orders = 0;
    TMoney amount;
};

struct TDayFigure {
    QDate day; // business day
    int orders = 0;
    TMoney amount;
};

struct TReport {
    TReportPeriod period;
    int orders = 0, guests = 0;
    TMoney gross;                              // the bills before their discounts (allprice)
    TMoney percentOff, amountOff, roundingOff; // what came off: 折扣, 减免, 抹零
    TMoney net;                                // what was paid (price)
    int reversedOrders = 0, deletedOrders = 0; // left out
    QList<TPayFigure> byPay;                   // the eight methods in their order, then any other code
    QList<TDishFigure> byDish;                 // largest amount first
    QList<TCategoryFigure> byCategory;         // largest amount first
    QList<THourFigure> byHour;                 // 24 hours, from the boundary's hour on
    QList<TDayFigure> byDay;                   // every business day of the period
    // Members' top-ups of the period by payment method: money taken in, but not takings (the bills
    // paid from the balance later are).
    QList<memberservice::TTopUpFigure> topUps;
    TMoney topUpTotal() const;

    TMoney discounts() const { return gross - net; }
    TMoney perOrder() const;
    TMoney perGuest() const;
};

namespace reportservice {

// Reads the period's figures on the connection; raises EDatabaseError when a read fails or the
// person signed in may not read the report.
TReport BuildReport(TDatabase &db, const TReportPeriod &period, QTime boundary);

// A quantity in thousandths as the lists show it ("2", "1.5").
QString quantityText(qint64 thousandths);

// The report as CSV for a spreadsheet: UTF-8 with a byte order mark, one section after another.
QByteArray ReportCsv(const TReport &report);

// The statements a report reads with (the benchmark runs them raw): the orders settled in the
// period; the lines settled to the orders with ids from first to last; the catalogue.
struct TReportStatement {
    QString sql;
    QList<TDbParam> params;
};
QList<TReportStatement> Statements(const TReportPeriod &period, qint64 firstOrder, qint64 lastOrder);

} // namespace reportservice
