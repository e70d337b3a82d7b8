#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// What the tickets take from the settings window.
struct TTicketSettings {
    QString shopname, title, zwhmc, address, tel;
    bool xptitle = true, xpiscenter = true, xpisaddress = true, xpistel = true;
};

class TSQLiteDatabase;

struct TTicketLine {
    QString title;
    QString quantity; // as stored, as text
    double price = 0; // the line amount
    int stat = 0;
};

// The lines a ticket prints: every line that is not deleted, in id order.
QList<TTicketLine> LoadOpenTicketLines(TSQLiteDatabase &db, int deskId);
QList<TTicketLine> LoadOrderTicketLines(TSQLiteDatabase &db, int orderId);
QString LoadOrderBh(TSQLiteDatabase &db, int orderId); // the table number the settled order recorded

// Receipt layout texts. Every text put into them is escaped, so any dish name or shop text prints
// as typed.
QString BuildCustomerTicket(const TTicketSettings &s, const QString &bh, const QList<TTicketLine> &lines, const QDateTime &now);
QString BuildKitchenTicket(const TTicketSettings &s, const QString &bh, const QList<TTicketLine> &lines, const QDateTime &now);
QString BuildCustomerTestTicket(const TTicketSettings &s, const QDateTime &now);
QString BuildKitchenTestTicket(const QDateTime &now);
