#pragma once

#include "money.h"
#include "myprint.h"
#include "tickets.h"

#include <QString>

// What the shop has set for its tickets, read from config.ini in one place.
struct TShopSettings {
    TTicketSettings ticket;   // shop name, ticket title, table caption, address, telephone, options
    bool autoprint = true;    // 结算时自动打印小票
    TMoney tableFee;          // 桌位费 per guest
    QString tableFeeName = QStringLiteral("茶水费");
};

// The shop settings and the two printers' profiles (printer name and layout values) as
// config.ini keeps them: "Setting" (options), "SettingEdit" (texts and layout values),
// "SettingPrint" (printer names). The settings window keeps the profile current while it is
// edited, saved or not, so a ticket prints with what the window shows.
class TPrintConfig {
public:
    void load(); // from inipath; the settings window's defaults where a key is absent

    TShopSettings shop;
    TPrintSettings customer; // kd_: the customer ticket's printer
    TPrintSettings kitchen;  // cd_: the kitchen ticket's printer
    const TPrintSettings &profile(const QString &kind) const { return kind == QStringLiteral("1") ? kitchen : customer; }
};

class TSQLiteDatabase;
class TPrintSurface;

// Builds a ticket from the database and prints it on its printer; every call returns the
// engine's status text ("打印完成" when it came out).
class TTicketPrinter {
public:
    TTicketPrinter(TSQLiteDatabase &db, const TPrintConfig &config, TPrintSurface *surface);

    QString printOpenTable(int deskId, const QString &bh, bool kitchen);
    QString printOrder(int orderId);
    bool autoprint() const { return FConfig.shop.autoprint; }

private:
    TSQLiteDatabase &FDatabase;
    const TPrintConfig &FConfig;
    TPrintSurface *FSurface;
};
