#pragma once

#include <QString>
#include <QStringList>

// The till's web server as config.ini [Web] sets it: the guests' phones (扫码点餐) and the kitchen
// screens (厨房显示), where it listens, and whether this till is the one that serves (with several
// tills on one server database only one does; every till sees the orders).
struct TWebSettings {
    bool scan = false;
    bool kitchen = false;
    bool serve = true;
    QString address; // listened on; empty: every address of the machine
    quint16 port = 8088;
    QString codeHost;           // the address the tables' codes point to; empty: the listened one, else this machine's first
    bool autoAccept = false;    // the guests' orders confirmed as they arrive
    QStringList kitchenAllowed; // addresses let into the kitchen screen and the codes' sheet without the key
    QString shopName;           // what the phones' page is headed with (the tickets' shop name)

    static TWebSettings Load();
    bool Save() const; // false when config.ini cannot be written
    bool wanted() const { return serve && (scan || kitchen); }
    // "http://192.168.1.5:8088": what a table's code and the kitchen's address start with.
    QString baseUrl(quint16 boundPort = 0) const;
    // What is wrong with the fields (a port, an address), in the words staff see; empty when right.
    static QString Refusal(const QString &address, const QString &port, const QString &codeHost, const QString &allowed);
    // Addresses as typed: separated by commas, semicolons or spaces (either width).
    static QStringList AddressList(const QString &text);
};

// A table's scan-to-order address.
QString tableCodeUrl(const QString &baseUrl, int deskId, const QString &token);
