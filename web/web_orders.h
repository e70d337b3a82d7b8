#pragma once

#include "common/message_error.h"
#include "common/money.h"
#include "table/line_notes.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class TDatabase;

// The guests' own orders from their phones (扫码点餐): what a phone asks for is checked against the
// till's menu and priced by the till, kept as a pending order of its table until a waiter accepts
// it (its lines confirmed as if typed at the till), takes it into the table's cart to change it,
// or refuses it. Qt Core only; every write is one unit of work and announces its table.

// A request refused: the words the guest or the waiter is shown and the HTTP status it answers with.
class EWebOrderError : public EMessageError
{
  public:
    EWebOrderError(const QString &message, int status = 400) : EMessageError(message), FStatus(status) {}
    int status() const { return FStatus; }

  private:
    int FStatus;
};

// One line as a phone asks for it: a dish, its specification (0: none), how many, presets by their
// id and one note of the guests' own.
struct TWebLineRequest {
    int dishId = 0;
    int specId = 0;
    int quantity = 0;
    QList<int> noteIds;
    QString note;
};

enum class TWebOrderStat { Pending = 0, Accepted = 1, Refused = 2 };

struct TWebOrderLine {
    int dishId = 0, specId = 0, categoryId = 0;
    QString title, spec;
    int quantity = 0;
    TMoney unitPrice; // the dish's or specification's price with its modifiers, as the till prices it
    TLineNotes notes;
    bool gone = false; // taken off the menu since
    TMoney amount() const { return TMoney::fromCents(unitPrice.cents() * quantity); }
};

struct TWebOrder {
    qint64 id = 0;
    int deskId = 0;
    QString deskTitle;
    QDateTime time;
    TWebOrderStat stat = TWebOrderStat::Pending;
    QString reason; // why it was refused
    QList<TWebOrderLine> lines;
    TMoney total() const;
    int dishCount() const; // the quantities
};

// What an accepted order brought onto the table: the new lines, and whether the table had lines
// before (the kitchen's ticket is then 加菜).
struct TWebAccepted {
    int deskId = 0;
    QList<int> lineIds;
    bool added = false;
};

namespace weborders
{

constexpr int kMaxLines = 50;       // lines of one order
constexpr int kMaxQuantity = 99;    // of one line
constexpr int kMaxNotes = 10;       // presets of one line
constexpr int kOrdersPerMinute = 5; // of one table
constexpr int kMaxBody = 64 * 1024; // bytes of a request's body

// The body a phone sends ({"lines":[{"dish":1,"spec":0,"qty":2,"notes":[3],"note":"少盐"}]}), its
// shape checked; the menu is checked by Submit. EWebOrderError when refused.
QList<TWebLineRequest> ParseOrder(const QByteArray &body);

// A phone's order checked against the menu and priced by the till, not yet written.
struct TPricedLine {
    int dishId = 0, specId = 0, quantity = 0;
    TMoney unitPrice;
    TLineNotes notes;
};
struct TPricedOrder {
    int deskId = 0, generation = 0;
    QList<TPricedLine> lines;
};
// Every dish and specification on the menu, every preset one the dish is offered; reads only.
TPricedOrder Price(TDatabase &db, int deskId, int generation, const QList<TWebLineRequest> &lines);
// New pending orders, arriving together: one unit of work (a savepoint in the caller's, so a server
// writes them and what follows in one commit), each order whole or refused on its own; at most
// kOrdersPerMinute of a table in a minute. A database failure raises and writes none of them.
struct TWritten {
    qint64 id = 0;  // the order's, when written
    QString error;  // why it was refused
    int status = 0; // and the HTTP status that says so
};
QList<TWritten> WriteAll(TDatabase &db, const QList<TPricedOrder> &orders, const QDateTime &now);
// One of them: its id, or EWebOrderError.
qint64 Write(TDatabase &db, const TPricedOrder &order, const QDateTime &now);
// Both: from a phone showing the code of this generation.
qint64 Submit(TDatabase &db, int deskId, int generation, const QList<TWebLineRequest> &lines, const QDateTime &now);

// The pending orders of a table (0: of every table), oldest first.
QList<TWebOrder> Pending(TDatabase &db, int deskId = 0);
// The orders of the party at the table: those sent with the code of this generation, newest first.
QList<TWebOrder> OfParty(TDatabase &db, int deskId, int generation);
// For the floor: each table's pending dishes (their quantities).
QHash<int, int> PendingCounts(TDatabase &db);
// One table's of them (what its window shows).
int PendingDishes(TDatabase &db, int deskId);

// Accepted as it stands, by whoever works on this thread: the lines confirmed on the table (a free
// table is opened by them), kitchen tickets to follow. Refused when the order is no longer pending
// or a dish of it is off the menu.
TWebAccepted Accept(TDatabase &db, qint64 orderId);
// Into the table's cart, to be changed and confirmed in the ordering window; the order counts as
// accepted. Returns the table.
int TakeIntoCart(TDatabase &db, qint64 orderId);
void Refuse(TDatabase &db, qint64 orderId, const QString &reason);

// 呼叫服务员: the table calls (the floor shows it) until a waiter answers, or the table is freed.
void Call(TDatabase &db, int deskId, const QDateTime &now);
void Answer(TDatabase &db, int deskId);
// The tables calling: table → when (Unix seconds).
QHash<int, qint64> Calls(TDatabase &db);

} // namespace weborders
