#pragma once

#include "common/money.h"
#include "common/states.h"
#include <QDateTime>
#include <QList>
#include <QString>

// What the tickets take from the settings window.
struct TTicketSettings {
    QString shopname, title, zwhmc, address, tel;
    bool xptitle = true, xpiscenter = true, xpisaddress = true, xpistel = true;
};

class TDatabase;

struct TTicketLine {
    QString title;
    QString quantity; // as stored, as text
    TMoney price; // the line amount
    TLineStat stat = TLineStat::Waiting;
    QString notes = {}; // how it is to be made ("不要辣、加蛋+￥2.00"), printed under it
};

// The lines a ticket prints: every line that is not deleted, in id order.
QList<TTicketLine> LoadOpenTicketLines(TDatabase &db, int deskId);
QList<TTicketLine> LoadOrderTicketLines(TDatabase &db, int orderId);
QString LoadOrderBh(TDatabase &db, int orderId); // the table number the settled order recorded

// What a settled order's receipt says of its payment.
struct TPaidOrder {
    QString ordid;
    TPayType paytype = TPayType::None;
    QString shishou, zhaoling; // "50.00"
    QString nums;
    // The bill before its discount (allprice) and what was paid (price), with what came off.
    QString gross, due, percentOff, amountOff, roundingOff;
    int percent = 100;
    bool discounted() const { return gross != due; }
    // The member the bill was settled for ("李四（尾号2222）"), and the balance left when it was
    // paid from it ("127.23"); empty when none.
    QString member, memberBalance;
};
// The order's number, payment and guests, as recorded; an order that is not there gives none.
TPaidOrder LoadPaidOrder(TDatabase &db, int orderId);

// Receipt layout texts. Every text put into them is escaped, so any dish name or shop text prints
// as typed.
QString BuildCustomerTicket(const TTicketSettings &s, const QString &bh, const QList<TTicketLine> &lines, const QDateTime &now,
                            const TPaidOrder *paid = nullptr);
QString BuildKitchenTicket(const TTicketSettings &s, const QString &bh, const QList<TTicketLine> &lines, const QDateTime &now);
// A summary on the customer ticket printer (the business report, a shift's handover): the shop's
// name, a heading, the date, then rows: a name and a figure, or a name, a quantity and an amount;
// a row named "---" is a separator.
struct TSummaryRow {
    QString name, figure, amount;
};
QString BuildSummaryTicket(const TTicketSettings &s, const QString &heading, const QList<TSummaryRow> &rows, const QDateTime &now);

QString BuildCustomerTestTicket(const TTicketSettings &s, const QDateTime &now);
QString BuildKitchenTestTicket(const QDateTime &now);
