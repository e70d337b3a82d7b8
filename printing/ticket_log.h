#pragma once

#include <QList>
#include <QString>

class TDatabase;

// The tickets the program has sent (最近小票), newest first: what became of each, and its layout,
// so a ticket that did not come out is printed again as it was.
namespace ticketlog {

enum class TState { Failed = 0, Sent = 1, Printed = 2 };

struct TTicket {
    qint64 id = 0;
    QString addtime;  // yyyy-MM-dd HH:mm:ss
    QString kind;     // 客打小票, 厨打小票, 结账小票, 汇总, 交班单
    int deskId = 0;
    QString bh;       // the table's number as printed
    int orderId = 0;
    QString printer;
    TState state = TState::Failed;
    QString problem;  // why not, when it failed
    QString layout;
    QString profile;  // "0" the customer printer, "1" the kitchen printer
};

constexpr int kKept = 500; // the newest kept

// Keeps a ticket's outcome (the oldest beyond kKept go); never raises: a ticket log that cannot be
// written never stops a ticket or a bill.
void Record(TDatabase &db, const TTicket &ticket);
QList<TTicket> Recent(TDatabase &db, int limit = 200);
QString stateText(const TTicket &t); // 已打印, 已发送, 失败：…

} // namespace ticketlog
