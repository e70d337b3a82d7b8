/*
 * Writes one row per ticket to qor_ticket_log, trims the table after each insert, and reads the
 * newest rows back as TTicket values for display or reprinting. The state is stored as its enum
 * number, so the numbers in TState must not change while old rows exist.
 */
#include "printing/ticket_log.h"

#include "data/database.h"

#include <QDebug>

namespace ticketlog {

void Record(TDatabase &db, const TTicket &t)
{
    try {
        db.ExecSQL(QStringLiteral("INSERT INTO qor_ticket_log (addtime, kind, deskid, bh, orderid, printer, state, problem, layout, profile) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {t.addtime, t.kind, qint64(t.deskId), t.bh, qint64(t.orderId), t.printer, qint64(static_cast<int>(t.state)), t.problem.left(500), t.layout,
                    t.profile});
        // The limit is on ids, not on a row count: when the newest id is 1200 and kKept is 500,
        // ids up to 700 go. Gaps in the ids therefore leave fewer than kKept rows.
        db.ExecSQL(QStringLiteral("DELETE FROM qor_ticket_log WHERE id <= (SELECT max(id) FROM qor_ticket_log) - ?"), {qint64(kKept)});
    } catch (const EDatabaseError &e) {
        qDebug().noquote() << "the ticket log was not written:" << e.detail();
    }
}

QList<TTicket> Recent(TDatabase &db, int limit)
{
    QList<TTicket> out;
    // Fields are read below by position, so this column list and the indexes 0 to 10 must change
    // together.
    TQueryResult r = db.GetTable(QStringLiteral("SELECT id, addtime, kind, deskid, bh, orderid, printer, state, problem, layout, profile "
                                                "FROM qor_ticket_log ORDER BY id DESC LIMIT ?"),
                                 {qint64(limit)});
    for (; !r.Eof(); r.Next()) {
        TTicket t;
        t.id = r.FieldAsInteger(0);
        t.addtime = r.FieldAsString(1);
        t.kind = r.FieldAsString(2);
        t.deskId = static_cast<int>(r.FieldAsInteger(3));
        t.bh = r.FieldAsString(4);
        t.orderId = static_cast<int>(r.FieldAsInteger(5));
        t.printer = r.FieldAsString(6);
        t.state = static_cast<TState>(r.FieldAsInteger(7));
        t.problem = r.FieldAsString(8);
        t.layout = r.FieldAsString(9);
        t.profile = r.FieldAsString(10);
        out << t;
    }
    return out;
}

QString stateText(const TTicket &t)
{
    switch (t.state) {
    case TState::Printed: return QStringLiteral("已打印");
    case TState::Sent: return QStringLiteral("已发送（打印机不回报状态）");
    // Failed leaves the switch for the return below, which adds the reason; a stored number
    // outside the enum ends there too.
    case TState::Failed: break;
    }
    return QStringLiteral("失败：") + t.problem;
}

} // namespace ticketlog
