#pragma once

#include "common/money.h"
#include "printing/tickets_print.h"
#include "printing/ticket_log.h"
#include "printing/tickets.h"
#include "printing/kitchen_stations.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class TRawPrintQueues;

// What the shop has set for its tickets, read from config.ini in one place.
struct TShopSettings {
    TTicketSettings ticket;   // shop name, ticket title, table caption, address, telephone, options
    bool autoprint = true;    // 结算时自动打印小票
    bool openDrawer = false;  // 结算时打开钱箱: a cash settlement opens the drawer of the customer printer
    std::optional<bool> kitchenAuto; // 下单时自动打印厨房单; unset: on when the shop has kitchen stations
    TMoney tableFee;          // 桌位费 per guest
    QString tableFeeName = QStringLiteral("茶水费");
};

// The shop settings and the two printers' profiles (printer name and layout values) as
// config.ini keeps them: "Setting" (options), "SettingEdit" (texts and layout values),
// "SettingPrint" (printer names and paper widths kd_paper, cd_paper: 0, 58 or 80). The settings window keeps the profile current while it is
// edited, saved or not, so a ticket prints with what the window shows.
class TPrintConfig {
public:
    void load(); // from inipath; the settings window's defaults where a key is absent

    TShopSettings shop;
    TPrintSettings customer; // kd_: the customer ticket's printer
    TPrintSettings kitchen;  // cd_: the kitchen ticket's printer
    const TPrintSettings &profile(const QString &kind) const { return kind == QStringLiteral("1") ? kitchen : customer; }
};

class TDatabase;
class TPrintSurface;

// A layout onto the printer a profile names: a raw printer (escpos:…) as ESC/POS bytes in the
// paper's columns, a CUPS queue through the page painter. The engine's status text.
QString PrintLayoutOn(TPrintSurface *surface, const TPrintSettings &profile, const QString &layout);

// What became of a ticket in a notice: "<what>已打印", "<what>已发送（…）" or "<what>未打印：<why>".
QString printOutcome(const QString &what, const QString &status);

// Builds the tickets from the database and prints them on their printers.
class TTicketPrinter {
public:
    TTicketPrinter(TDatabase &db, const TPrintConfig &config, TPrintSurface *surface);
    ~TTicketPrinter();

    // Builds a ticket from the database and prints it on the printer of its kind ("0" customer,
    // "1" kitchen) without holding the window: a raw printer's job goes to its queue and `done`
    // hears the status ("打印完成" when it came out) on the window's thread when the printer has
    // answered (unless `context` has gone); a CUPS queue, drawn on the window's thread, answers at
    // once.
    using TPrinted = std::function<void(const QString &status)>;
    void printOrderThen(int orderId, QObject *context, TPrinted done);
    void printOpenTableThen(int deskId, const QString &bh, bool kitchen, QObject *context, TPrinted done);
    void printLayoutThen(const QString &layout, const QString &kind, QObject *context, TPrinted done);
    // A kitchen station's ticket on the station's printer (station 0: the kitchen printer), with the
    // kitchen ticket's layout values; when it fails and the station has a backup printer, there.
    // `done` hears the status of the last attempt, and the printer it went to.
    using TPrintedOn = std::function<void(const QString &status, const QString &printer)>;
    void printStationThen(const TStation &station, const QString &layout, int deskId, const QString &bh, QObject *context, TPrintedOn done);
    // The table's lines to their stations, a ticket each headed `heading` (厨房单, 加菜, 退菜, 催菜,
    // 转台, 并台), with `remark` under the table. An automatic one prints only when the shop prints
    // the kitchen's tickets on its own (下单时按档口自动打印厨房单; unset: when it has stations).
    // `failed` hears each ticket that did not print: what it was ("热菜加菜单"), why, and the printer;
    // a database that cannot be read is said with the printer empty.
    using TStationFailed = std::function<void(const QString &what, const QString &status, const QString &printer)>;
    void printToStationsThen(int deskId, const QString &heading, const QString &remark, const QList<int> &lineIds, bool automatic,
                             QObject *context, TStationFailed failed);
    // The cash drawer of the customer printer, when the shop wants it opened for cash: "" when it
    // opened or is not wanted; kDrawerOpened and a warning when it opened but the printer has a
    // problem (its paper out); else why it did not open.
    static inline const QString kDrawerOpened = QStringLiteral("钱箱已打开，但");
    void openCashDrawerThen(QObject *context, TPrinted done);
    // A ticket of the log (最近小票) again, as it was, on the printer of its kind; kept anew.
    void reprintThen(const ticketlog::TTicket &ticket, QObject *context, TPrinted done);
    bool autoprint() const { return FConfig.shop.autoprint; }
    const TShopSettings &shop() const { return FConfig.shop; }

private:
    // Every ticket sent this way is kept in the log with what became of it.
    void printThen(ticketlog::TTicket ticket, const std::function<QString()> &build, QObject *context, TPrinted done,
                   const TPrintSettings *profile = nullptr);
    TRawPrintQueues &queues();
    TDatabase &FDatabase;
    const TPrintConfig &FConfig;
    TPrintSurface *FSurface;
    std::unique_ptr<TRawPrintQueues> FQueues;
};
