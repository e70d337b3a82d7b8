/*
 * Loads the shop's ticket settings and the two printer profiles, then builds tickets, prints them
 * and keeps each result in the ticket log. The order, table, station and reprint calls fill in a
 * log entry and hand it to printThen with a function that yields the layout. From there a raw
 * printer's bytes go to its queue and are answered later, while other printers are drawn at once
 * through PrintLayoutOn. Results travel as status texts: kPrintDone and kPrintSent count as
 * success, other texts are the reason of a failure. The cash drawer uses the same queues but
 * leaves no log entry.
 */
#include "printing/print_config.h"

#include <QPointer>

#include "common/time_and_numbers.h"
#include "data/database.h"
#include "common/paths.h"
#include "data/settings_file.h"
#include "printing/escpos.h"
#include "printing/print_queue.h"
#include "platform/raw_printer.h"

// Resets the whole object first, so a second load keeps nothing of the previous one. Defaults are
// set next, and keys found in the file then overwrite them one by one.
void TPrintConfig::load()
{
    *this = TPrintConfig();
    // The braces fill the profile by position; the empty first value is the printer name, set at
    // the end of load.
    customer = {QString(), QStringLiteral("0.5"), QStringLiteral("0.5"), QStringLiteral("12"), QStringLiteral("0.00,3.10,4.20,5.30")};
    kitchen = {QString(), QStringLiteral("0.5"), QStringLiteral("0.5"), QStringLiteral("12"), QStringLiteral("0.00,3.10,4.20")};
    shop.ticket.zwhmc = QStringLiteral("桌位号：");

    const TIniFile ini(inipath);
    if (ini.exists()) {
        auto text = [&](const char *key, QString &into) {
            if (const std::optional<QString> v = ini.value(QStringLiteral("SettingEdit"), QString::fromUtf8(key)))
                into = *v;
        };
        // Only "1" switches an option on; another stored value switches it off. A missing key
        // leaves the default, so autoprint stays true until the file says otherwise.
        auto flag = [&](const char *key, bool &into) {
            if (const std::optional<QString> v = ini.value(QStringLiteral("Setting"), QString::fromUtf8(key)))
                into = *v == QStringLiteral("1");
        };
        text("lab_shopname", shop.ticket.shopname);
        text("lab_title", shop.ticket.title);
        text("lab_tel", shop.ticket.tel);
        text("lab_address", shop.ticket.address);
        text("lab_zwhmc", shop.ticket.zwhmc);
        // A missing fee reads as "0", and text that does not parse becomes a default TMoney.
        QString fee = QStringLiteral("0");
        text("lab_cwf", fee);
        shop.tableFee = TMoney::parse(fee).value_or(TMoney());
        text("lab_cwfname", shop.tableFeeName);
        flag("box_xptitle", shop.ticket.xptitle);
        flag("box_xpiscenter", shop.ticket.xpiscenter);
        flag("box_xpisaddress", shop.ticket.xpisaddress);
        flag("box_xpistel", shop.ticket.xpistel);
        flag("box_autoprint", shop.autoprint);
        flag("box_drawer", shop.openDrawer);
        // Not read through flag, because three states matter: without the key the optional stays
        // unset, and printToStationsThen then decides by whether the shop has stations.
        if (const std::optional<QString> v = ini.value(QStringLiteral("Setting"), QStringLiteral("box_kitchenauto")))
            shop.kitchenAuto = *v == QStringLiteral("1");
        flag("kd_nostatus", customer.noStatus);
        flag("cd_nostatus", kitchen.noStatus);
        // The paper widths stand with the printer names.
        customer.paperMm = ini.value(QStringLiteral("SettingPrint"), QStringLiteral("kd_paper")).value_or(QString()).toInt();
        // A missing or non-numeric width becomes 0, which renderRaw takes as 80 mm.
        kitchen.paperMm = ini.value(QStringLiteral("SettingPrint"), QStringLiteral("cd_paper")).value_or(QString()).toInt();
        text("kd_labedit_top", customer.top);
        text("kd_labedit_hg", customer.hg);
        text("kd_labedit_size", customer.size);
        text("kd_labedit_lieju", customer.lieju);
        text("cd_labedit_top", kitchen.top);
        text("cd_labedit_hg", kitchen.hg);
        text("cd_labedit_size", kitchen.size);
        text("cd_labedit_lieju", kitchen.lieju);
    }
    // Must run before the two names are copied below. It stands outside the exists() branch, so
    // the names are set even without a config.ini.
    loadPrinterNames();
    customer.printerName = kd_printname;
    kitchen.printerName = cd_printname;
}

namespace {
// The engine's status text of a raw printer's job.
QString statusOf(const TRawSend &sent)
{
    if (sent.state == TRawSend::TState::Printed)
        return kPrintDone;
    return sent.state == TRawSend::TState::Sent ? kPrintSent : sent.problem;
}

// A layout as ESC/POS bytes in the columns of the profile's paper (80 mm when it names none).
QString renderRaw(const TPrintSettings &profile, const QString &layout, QByteArray &job)
{
    // The returned status has to be looked at before job is used; both callers send the bytes only
    // on kPrintDone.
    return RenderEscPos(layout, escpos::columnsFor(profile.paperMm > 0 ? profile.paperMm : 80), job);
}
} // namespace

// Database and configuration are held by reference and must outlive the printer. Because the
// configuration is not copied, a change made to it applies to the next ticket.
TTicketPrinter::TTicketPrinter(TDatabase &db, const TPrintConfig &config, TPrintSurface *surface)
    : FDatabase(db), FConfig(config), FSurface(surface)
{
}

// Defined here because the header only forward-declares TRawPrintQueues, and unique_ptr needs the
// full type to delete it. Deleting the queues waits for jobs already queued.
TTicketPrinter::~TTicketPrinter() = default;

TRawPrintQueues &TTicketPrinter::queues()
{
    // Made on first use, so no queue object exists until a raw job is sent. Answers are delivered
    // on the thread that creates it here.
    if (!FQueues)
        FQueues = std::make_unique<TRawPrintQueues>();
    return *FQueues;
}


// The common path of the tickets: stamp printer and time, build the layout, print, record, then
// call done. build runs before this returns, so it may capture the caller's locals by reference.
// done may also run before the return, so callers must not count on a later answer.
void TTicketPrinter::printThen(ticketlog::TTicket ticket, const std::function<QString()> &build, QObject *context, TPrinted done,
                               const TPrintSettings *chosen)
{
    // Copied, so chosen may point to a local of the caller.
    const TPrintSettings profile = chosen ? *chosen : FConfig.profile(ticket.profile);
    ticket.printer = profile.printerName;
    ticket.addtime = nowLocal().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // finish keeps the database pointer and not this; the database must live until the last answer
    // has come.
    TDatabase *db = &FDatabase;
    // What became of it, kept, then told.
    auto finish = [db, done](ticketlog::TTicket t, const QString &status) {
        // A status that is neither of the two success texts marks the ticket as failed, and the
        // text itself is stored as the problem.
        t.state = status == kPrintDone ? ticketlog::TState::Printed : status == kPrintSent ? ticketlog::TState::Sent : ticketlog::TState::Failed;
        if (t.state == ticketlog::TState::Failed)
            t.problem = status;
        // Recorded before done is called, so a caller that reloads the log in its callback finds
        // this ticket there.
        ticketlog::Record(*db, t);
        done(status);
    };
    try {
        ticket.layout = build(); // read on the window's thread, from its connection
    } catch (const std::exception &e) {
        // Goes straight to done and past finish: a ticket that could not be built gets no log
        // entry.
        done(QStringLiteral("打印失败: ") + QString::fromUtf8(e.what()));
        return;
    }
    if (!IsRawPrinter(profile.printerName)) {
        finish(ticket, PrintLayoutOn(FSurface, profile, ticket.layout));
        return;
    }
    QByteArray job;
    const QString status = renderRaw(profile, ticket.layout, job);
    // A layout that cannot be rendered is logged as failed, and nothing is sent.
    if (status != kPrintDone) {
        finish(ticket, status);
        return;
    }
    // finish and ticket are captured by value, since this call has long returned when the printer
    // answers.
    queues().send(rawPrinterAddress(profile), job, TRawJob::Ticket, context, [finish, ticket](const TRawSend &sent) { finish(ticket, statusOf(sent)); });
}

void TTicketPrinter::printOrderThen(int orderId, QObject *context, TPrinted done)
{
    ticketlog::TTicket t;
    t.kind = QStringLiteral("结账小票");
    // The log entry carries the order's id; the table's number is looked up for the layout only.
    t.orderId = orderId;
    t.profile = QStringLiteral("0");
    printThen(
        t,
        [&] {
            const TPaidOrder paid = LoadPaidOrder(FDatabase, orderId);
            return BuildCustomerTicket(FConfig.shop.ticket, LoadOrderBh(FDatabase, orderId), LoadOrderTicketLines(FDatabase, orderId), nowLocal(), &paid);
        },
        context, std::move(done));
}

void TTicketPrinter::printOpenTableThen(int deskId, const QString &bh, bool kitchen, QObject *context, TPrinted done)
{
    ticketlog::TTicket t;
    t.kind = kitchen ? QStringLiteral("厨打小票") : QStringLiteral("客打小票");
    t.deskId = deskId;
    t.bh = bh;
    t.profile = kitchen ? QStringLiteral("1") : QStringLiteral("0");
    printThen(
        t,
        [&] {
            const QList<TTicketLine> lines = LoadOpenTicketLines(FDatabase, deskId);
            return kitchen ? BuildKitchenTicket(FConfig.shop.ticket, bh, lines, nowLocal()) : BuildCustomerTicket(FConfig.shop.ticket, bh, lines, nowLocal());
        },
        context, std::move(done));
}

void TTicketPrinter::printLayoutThen(const QString &layout, const QString &kind, QObject *context, TPrinted done)
{
    ticketlog::TTicket t;
    t.kind = QStringLiteral("汇总");
    // kind is the profile key here ("1" for the kitchen printer, otherwise the customer's), not
    // the name shown in the log.
    t.profile = kind;
    printThen(t, [&] { return layout; }, context, std::move(done));
}

void TTicketPrinter::reprintThen(const ticketlog::TTicket &ticket, QObject *context, TPrinted done)
{
    ticketlog::TTicket t = ticket;
    t.id = 0;
    // printThen sets the problem only on failure, so the old text would otherwise stay on a
    // reprint that succeeds.
    t.problem.clear();
    // A station's ticket goes back to the station's printer, with its kind's layout values.
    TPrintSettings profile = FConfig.profile(ticket.profile);
    if (!ticket.printer.isEmpty())
        profile.printerName = ticket.printer;
    // The stored layout is printed as it stands, without reading the order or table again; only
    // the time of the log entry is new.
    printThen(t, [&] { return ticket.layout; }, context, std::move(done), &profile);
}

void TTicketPrinter::printToStationsThen(int deskId, const QString &heading, const QString &remark, const QList<int> &lineIds, bool automatic,
                                         QObject *context, TStationFailed failed)
{
    if (lineIds.isEmpty())
        return;
    // 厨房单 already ends in 单; the other headings get it added, so 加菜 becomes 加菜单.
    const QString ticketName = heading == QStringLiteral("厨房单") ? heading : heading + QStringLiteral("单");
    QList<kitchen::TRouted> routed;
    TStationHeader header;
    try {
        // value_or evaluates its argument even when kitchenAuto is set, so an automatic call
        // always reads the stations and can throw here. A manual call skips the test.
        if (automatic && !FConfig.shop.kitchenAuto.value_or(!kitchen::Stations(FDatabase).isEmpty()))
            return;
        routed = kitchen::RouteLines(FDatabase, lineIds);
        header = kitchen::HeaderOf(FDatabase, deskId, lineIds);
    } catch (const EDatabaseError &e) {
        failed(ticketName, e.message(), QString());
        return;
    }
    // Set after HeaderOf, whose result replaces the whole header.
    header.heading = heading;
    header.remark = remark;
    header.time = nowLocal();
    if (heading != QStringLiteral("厨房单") && heading != QStringLiteral("加菜"))
        header.sequence = 0; // the confirmation's number belongs to its own tickets
    for (const kitchen::TRouted &r : routed) {
        const QString layout = kitchen::BuildStationTicket(FConfig.shop.ticket, header, r.station.title, r.lines);
        // With ticketName 加菜单, station 热菜 is reported as 热菜加菜单 and station 0 as plain 加菜单.
        const QString what = r.station.id > 0 ? r.station.title + ticketName : ticketName;
        printStationThen(r.station, layout, deskId, header.bh, context, [failed, what](const QString &status, const QString &printer) {
            if (status != kPrintDone && status != kPrintSent) // a printer that answers no status: sent is all there is to know
                failed(what, status, printer);
        });
    }
}

void TTicketPrinter::printStationThen(const TStation &station, const QString &layout, int deskId, const QString &bh, QObject *context, TPrintedOn done)
{
    ticketlog::TTicket t;
    t.kind = station.id > 0 ? QStringLiteral("厨房单·") + station.title : QStringLiteral("厨房单");
    t.deskId = deskId;
    t.bh = bh;
    t.profile = QStringLiteral("1");
    TPrintSettings profile = FConfig.kitchen;
    // Station 0 keeps the kitchen profile unchanged. Other stations replace printer and paper
    // width, while the layout values remain the kitchen's.
    if (station.id > 0) {
        profile.printerName = station.printer;
        profile.paperMm = station.paperMm;
    }
    const QString printer = profile.printerName;
    // Tells the callback whether the context still exists; once it is gone, no backup attempt is
    // started.
    QPointer<QObject> alive(context);
    printThen(
        t, [layout] { return layout; }, context,
        [this, station, layout, deskId, bh, context, alive, printer, done](const QString &status) {
            const bool failed = status != kPrintDone && status != kPrintSent;
            if (!failed || station.backup.isEmpty() || !alive) {
                done(status, printer);
                return;
            }
            // Its own printer failed (the ticket is kept as failed): the backup printer takes it.
            TStation backup = station;
            // The copy's own backup is cleared below, which ends the recursion: a ticket gets two
            // attempts at most.
            backup.printer = station.backup;
            backup.backup.clear();
            backup.title = station.title + QStringLiteral("（备用）");
            printStationThen(backup, layout, deskId, bh, context, [done, status, printer](const QString &second, const QString &on) {
                // If the backup succeeds, done hears its status and printer. If both fail, done
                // hears the first printer's, and the second reason is found in the log.
                done(second == kPrintDone || second == kPrintSent ? second : status, second == kPrintDone || second == kPrintSent ? on : printer);
            });
        },
        &profile);
}

void TTicketPrinter::openCashDrawerThen(QObject *context, TPrinted done)
{
    // An empty status means there is nothing to tell the cashier, so an unwanted drawer counts as
    // success.
    if (!FConfig.shop.openDrawer) {
        done(QString());
        return;
    }
    if (!IsRawPrinter(FConfig.customer.printerName)) {
        done(QStringLiteral("钱箱只能接在网络/USB 小票机上"));
        return;
    }
    // The pulse goes out whatever the paper: the cashier must be able to give change.
    queues().send(rawPrinterAddress(FConfig.customer), escpos::init() + escpos::drawerPulse(), TRawJob::Drawer, context, [done](const TRawSend &sent) {
        // A job that went through can still carry a problem; it is then put after kDrawerOpened,
        // so the caller can tell a warning from a drawer that stayed shut.
        if (!sent.ok())
            done(sent.problem);
        else
            done(sent.problem.isEmpty() ? QString() : kDrawerOpened + sent.problem);
    });
}

QString printOutcome(const QString &what, const QString &status)
{
    if (status == kPrintDone)
        return what + QStringLiteral("已打印");
    // The sent text follows the name directly, while a failure reason needs 未打印： before it.
    return status == kPrintSent ? what + status : what + QStringLiteral("未打印：") + status;
}

QString PrintLayoutOn(TPrintSurface *surface, const TPrintSettings &profile, const QString &layout)
{
    // Sends on the calling thread and waits for the result. printThen takes its queue for raw
    // printers and comes here only for the others.
    if (IsRawPrinter(profile.printerName)) {
        QByteArray job;
        const QString status = renderRaw(profile, layout, job);
        return status == kPrintDone ? statusOf(SendRawJob(rawPrinterAddress(profile), job)) : status;
    }
    if (!surface)
        return kPrintNoPrinter;
    return addprint(layout, profile, *surface);
}

