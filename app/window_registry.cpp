#include "app/window_registry.h"
#include "catalogue/notes_window.h"
#include "common/paths.h"
#include "data/settings_file.h"
#include "common/number_pad.h"

#include "common/change_notifier.h"
#include "printing/print_config.h"

#include "catalogue/dish_windows.h"
#include "printing/recent_tickets_window.h"
#include "catalogue/category_windows.h"
#include "catalogue/table_windows.h"
#include "table/table_service_window.h"
#include "table/table_service.h"
#include "online/device_id_window.h"
#include "history/order_history_windows.h"
#include "report/report_window.h"
#include "people/member_window.h"
#include "people/staff_windows.h"
#include "app/backup_window.h"
#include "app/migrate_window.h"
#include "data/change_watch.h"
#include "app/startup.h"
#include "people/staff_service.h"
#include "online/online_services.h"
#include "common/time_and_numbers.h"
#include "printing/tickets_print.h"
#include "common/notice.h"
#include "printing/tickets.h"
#include "common/widget_helpers.h"
#include "table/ordering_window.h"
#include "printing/settings_window.h"
#include "platform/print_surface_lazy.h"
#include "web/scan_window.h"
#include "web/web_server.h"

#include <QTimer>

#include <QAction>
#include <QApplication>
#include "app/main_window.h"

TWindowRegistry::TWindowRegistry() = default;

// Later windows go first: they may still talk to the main window while they close.
TWindowRegistry::~TWindowRegistry() = default;

void TWindowRegistry::applyWebSettings()
{
    if (!FWebService)
        return;
    const TWebSettings settings = TWebSettings::Load();
    if (!settings.wanted()) {
        FWebService->stop();
        return;
    }
    QString error;
    if (!FWebService->start(settings, &error))
        laymsg(QStringLiteral("扫码点餐服务未能启动：%1（端口 %2）").arg(error).arg(settings.port), 0, FForm_main.get());
}

void TWindowRegistry::createAll(const QString &programFolder, TDataOpening *opening)
{
    FForm_main = std::make_unique<Tform_main>(programFolder, opening);
    // A start that could not open a database has said why; there is nothing for the windows to
    // work on.
    if (FForm_main->terminateRequested() || !FForm_main->hasDatabase())
        return;
    TDatabase &db = FForm_main->database(); // every window works on the one connection
    FForm_diancan = std::make_unique<TForm_diancan>(db, FForm_main.get());
    FPrintSurface = std::make_unique<TLazyPrintSurface>(); // the printing libraries load on first use
    FForm_setting = std::make_unique<TForm_setting>(FPrintSurface.get());
    FForm_setting->setDatabase(&db);
    // The shop's ticket profiles, read once from config.ini and kept current by the settings window.
    FPrintConfig = std::make_unique<TPrintConfig>();
    FPrintConfig->load();
    FForm_setting->setConfig(FPrintConfig.get());
    FTicketPrinter = std::make_unique<TTicketPrinter>(db, *FPrintConfig, FPrintSurface.get());
    FForm_desk_open = std::make_unique<TForm_desk_open>(db, FForm_main.get(), FForm_diancan.get());
    FForm_desk_open->setTicketPrinter(FTicketPrinter.get());

    // The guests' phones and the kitchen screens: the server starts once the floor is up (a till
    // that does not serve never loads it); an order accepted on arrival goes to the kitchen from
    // here, as one the waiter accepts does.
    FWebService = std::make_unique<TWebService>();
    QObject::connect(FWebService.get(), &TWebService::linesAccepted, FForm_desk_open.get(),
                     [deskOpen = FForm_desk_open.get()](int deskId, const QList<int> &lineIds, bool added) { deskOpen->printNewLines(deskId, lineIds, added); });
    QObject::connect(FForm_main.get(), &Tform_main::firstShown, FForm_main.get(), [this] {
        QTimer::singleShot(0, FForm_main.get(), [this] { applyWebSettings(); });
    });
    FForm_scan = std::make_unique<TForm_scan>(db, FWebService.get(), FForm_main.get());
    FForm_scan->onSaved = [this] { applyWebSettings(); };
    FForm_setting->onScanSettings = [this] { showCentredOn(FForm_scan.get(), FForm_setting.get()); };

    // Menu entries whose windows exist open them, centred on the main window.
    Tform_main *main = FForm_main.get();
    auto entry = [main](const char *name, QWidget *window) {
        auto *action = main->findChild<QAction *>(QString::fromUtf8(name));
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, window, [main, window] { showCentredOn(window, main); });
    };
    entry("N7", FForm_setting.get());

    FForm_desk = std::make_unique<TForm_desk>(db);
    FForm_caipin = std::make_unique<TForm_caipin>(db);
    FForm_caipin_edit = std::make_unique<TForm_caipin_edit>(db);
    FForm_caipin_class = std::make_unique<TForm_caipin_class>(db);
    FForm_notes = std::make_unique<TForm_notes>(db);
    FForm_caipin_class_edit = std::make_unique<TForm_caipin_class_edit>(db);
    FForm_desk_edit = std::make_unique<TForm_desk_edit>(db);
    FForm_desk_class = std::make_unique<TForm_desk_class>(db);
    FForm_desk_class_edit = std::make_unique<TForm_desk_class_edit>(db);
    // 最近小票: what became of every ticket, and a failed one printed again.
    FForm_tickets = std::make_unique<TForm_tickets>(db);
    FForm_tickets->setTicketPrinter(FTicketPrinter.get());
    entry("N19", FForm_tickets.get());

    FForm_Orders = std::make_unique<TForm_Orders>(db);
    FForm_orders_detail = std::make_unique<TForm_orders_detail>(db);
    entry("N8", FForm_desk.get());
    entry("N9", FForm_caipin.get());
    entry("N3", FForm_Orders.get());

    // An editor opens for a row (or a new one) and reloads on every opening.
    auto open = [main](auto *editor, int id) {
        editor->editid = id;
        editor->hide();
        showCentredOn(editor, main);
    };
    TForm_diancan *ordering = FForm_diancan.get();

    TForm_desk *desk = FForm_desk.get();
    TForm_desk_edit *deskEdit = FForm_desk_edit.get();
    desk->onAdd = [=] { open(deskEdit, 0); };
    desk->onEdit = [=](int id) { open(deskEdit, id); };
    desk->onRefresh1 = [this, main] { showCentredOn(FForm_desk_class.get(), main); };
    // Changes are announced once; the floor, the ordering window and the lists read again.
    TChangeNotifier *changes = main->changes();
    deskEdit->onSaved = [desk] { desk->btnRefreshClick(); };

    TForm_caipin *caipin = FForm_caipin.get();
    TForm_caipin_edit *caipinEdit = FForm_caipin_edit.get();
    caipin->onAdd = [=] { open(caipinEdit, 0); };
    caipin->onEdit = [=](int id) { open(caipinEdit, id); };
    caipin->onRefresh1 = [this, main] { showCentredOn(FForm_caipin_class.get(), main); };
    caipin->onRefresh2 = [this, main] { showCentredOn(FForm_notes.get(), main); };
    QObject::connect(changes, &TChangeNotifier::catalogueChanged, ordering, &TForm_diancan::RefreshAllData);
    caipinEdit->onSaved = [caipin] { caipin->btnRefreshClick(); };

    TForm_caipin_class *caipinClass = FForm_caipin_class.get();
    TForm_caipin_class_edit *caipinClassEdit = FForm_caipin_class_edit.get();
    caipinClass->onAdd = [=] { open(caipinClassEdit, 0); };
    caipinClass->onEdit = [=](int id) { open(caipinClassEdit, id); };
    caipinClassEdit->onSaved = [caipinClass] { caipinClass->btnRefreshClick(); };

    TForm_desk_class *deskClass = FForm_desk_class.get();
    TForm_desk_class_edit *deskClassEdit = FForm_desk_class_edit.get();
    deskClass->onAdd = [=] { open(deskClassEdit, 0); };
    deskClass->onEdit = [=](int id) { open(deskClassEdit, id); };
    deskClassEdit->onSaved = [deskClass] { deskClass->btnRefreshClick(); };

    // Settled orders: detail, and the customer ticket again.
    TForm_Orders *orders = FForm_Orders.get();
    TForm_orders_detail *detail = FForm_orders_detail.get();
    TTicketPrinter *printer = FTicketPrinter.get();
    auto reprint = [printer](int id, QWidget *from) {
        printer->printOrderThen(id, from, [from](const QString &status) {
            if (status != kPrintDone)
                laymsg(printOutcome(QStringLiteral("小票"), status), 0, from);
        });
    };
    orders->onDetail = [=](int id) {
        detail->Ordid = QString::number(id);
        detail->getdata();
        showCentredOn(detail, main);
    };
    orders->onPrint = [=](int id) { reprint(id, orders); };
    QObject::connect(changes, &TChangeNotifier::ordersChanged, orders, [orders] {
        if (orders->isVisible())
            orders->btnRefreshClick();
    });
    detail->onPrint = [=](int id) { reprint(id, detail); };
    // 反结账: the order's lines go back to its table; the floor, the table window and the list follow.
    TForm_desk_open *deskOpen = FForm_desk_open.get();
    TDatabase *database = &db;
    detail->onReverse = [database, changes, deskOpen](int id, const QString &reason, QString &note) {
        int deskId = 0;
        try {
            deskId = deskservice::ReopenOrder(*database, id, reason, nowLocal(), &note);
        } catch (const ESettleError &e) {
            return e.message();
        }
        if (deskOpen->isVisible() && deskOpen->DeskID == deskId)
            deskOpen->LoadDataToForm();
        return QString();
    };

    // 营业报表 and 交班: one window, the second entry opens it at the shift handover.
    FForm_report = std::make_unique<TForm_report>(db);
    FForm_report->setTicketPrinter(printer);
    entry("N12", FForm_report.get());
    {
        TForm_report *report = FForm_report.get();
        auto *action = main->findChild<QAction *>(QStringLiteral("N13"));
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, report, [main, report] {
            showCentredOn(report, main);
            report->showShiftPage();
        });
        QObject::connect(changes, &TChangeNotifier::ordersChanged, report, [report] {
            if (report->isVisible())
                report->btnQueryClick();
        });
    }

    // Staff and members: the accounts, the members, and who works at this till.
    FForm_member = std::make_unique<TForm_member>(db);
    entry("N16", FForm_member.get());
    FForm_staff = std::make_unique<TForm_staff>(db);
    entry("N15", FForm_staff.get());
    FForm_staff->onSaved = [this] { applyPermissions(); };
    FForm_signin = std::make_unique<TForm_signin>(db);
    FForm_signin->onSignedIn = [this] { applyPermissions(); };
    {
        auto *action = main->findChild<QAction *>(QStringLiteral("N14"));
        QObject::connect(action, &QAction::triggered, main, [this] { lockScreen(); });
    }
    QObject::connect(main, &Tform_main::firstShown, main, [this] { applyPermissions(); });

    // Another till on the same file: within a second the floor shows what it wrote, and an open
    // order history its new orders.
    auto *watcher = new TDatabaseWatcher(db, main);
    watcher->setObjectName(QStringLiteral("DatabaseWatcher"));
    QObject::connect(watcher, &TDatabaseWatcher::changedElsewhere, main, [main, orders = FForm_Orders.get(), deskOpen] {
        main->RefreshAllDesks();
        if (orders->isVisible())
            orders->btnRefreshClick();
        if (deskOpen->isVisible() && deskOpen->billUnread())
            deskOpen->LoadDataToForm(); // the bill it could not read, now that it can
    });
    QObject::connect(watcher, &TDatabaseWatcher::serverLost, main, &Tform_main::serverConnectionLost);
    QObject::connect(watcher, &TDatabaseWatcher::serverBack, main, &Tform_main::serverConnectionBack);

    // 备份与恢复: after a restore every window reads the data again, and whoever works signs in
    // anew (the restored accounts are the ones that count).
    FForm_backup = std::make_unique<TForm_backup>(db, main);
    entry("N17", FForm_backup.get());
    FForm_migrate = std::make_unique<TForm_migrate>(main);
    entry("N18", FForm_migrate.get());
    FForm_backup->onRestored = [this, main, changes] {
        // The windows over one table or one record show what the restore may have taken away:
        // they close; the lists read the restored data again.
        for (QWidget *w : std::initializer_list<QWidget *>{FForm_desk_open.get(), FForm_diancan.get(), FForm_orders_detail.get(), FForm_caipin_edit.get(),
                                                            FForm_caipin_class_edit.get(), FForm_desk_edit.get(), FForm_desk_class_edit.get()})
            if (w && w->isVisible())
                w->hide();
        main->RefreshAllDesks();
        if (people::staffInUse(main->database()))
            lockScreen();
        else
            people::signOut();
    };

    FForm_device = std::make_unique<TForm_device>();
    entry("ID1", FForm_device.get());

    // Online: the service entries, the update check now that every window exists, and the
    // updater's own check when the main window first appears.
    FOnline = new TOnlineServices(main);
    TOnlineServices *online = FOnline;
    const std::pair<const char *, void (TOnlineServices::*)()> services[] = {
        {"N10", &TOnlineServices::N10Click}, {"N11", &TOnlineServices::N11Click}, {"N2", &TOnlineServices::N2Click},
        {"N5", &TOnlineServices::N5Click},   {"N6", &TOnlineServices::N6Click}};
    for (const auto &[name, handler] : services) {
        auto *action = main->findChild<QAction *>(QString::fromUtf8(name));
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, online, handler);
    }
    QObject::connect(main, &Tform_main::firstShown, online, &TOnlineServices::formShown);
    online->loadinfo();

    // A card opens its table; a confirmation in the ordering window reloads the open table's lines.
    QObject::connect(FForm_main.get(), &Tform_main::deskClicked, FForm_desk_open.get(), &TForm_desk_open::openFor);
    QObject::connect(FForm_diancan.get(), &TForm_diancan::ordersConfirmed, FForm_desk_open.get(), &TForm_desk_open::LoadOrderDetails);
    QObject::connect(FForm_diancan.get(), &TForm_diancan::linesConfirmed, FForm_desk_open.get(), &TForm_desk_open::printNewLines);
}

void TWindowRegistry::applyPermissions()
{
    Tform_main *main = FForm_main.get();
    if (!main || main->terminateRequested() || !main->hasDatabase())
        return;
    TDatabase &db = main->database();
    people::TPermissions may;
    try {
        may = people::CurrentPermissions(db);
    } catch (const EDatabaseError &) {
        // unreadable for a moment: offered as without accounts; the services still check each action
    }
    const bool inUse = may.accountsInUse();
    // Each back-office entry as the role allows; the online entries that change the program are
    // the owner's, help and remote assistance everyone's.
    const std::pair<const char *, TAction> entries[] = {{"N3", TAction::History},     {"N12", TAction::Report},     {"N13", TAction::Report},
                                                        {"N16", TAction::Members},    {"N9", TAction::BackOffice},  {"N8", TAction::BackOffice},
                                                        {"N15", TAction::Staff},      {"N10", TAction::BackOffice},
                                                        {"N11", TAction::BackOffice},
                                                        {"N17", TAction::Backup},     {"N18", TAction::Migrate},
                                                        {"MenuItem1", TAction::SampleData}, {"N7", TAction::Settings}};
    for (const auto &[name, action] : entries)
        if (auto *a = main->findChild<QAction *>(QString::fromUtf8(name)))
            a->setEnabled(may.allows(action));
    if (auto *a = main->findChild<QAction *>(QStringLiteral("N14")))
        a->setEnabled(inUse);
    // A program installed by the package is brought up to date by the package manager.
    if (programInstalled)
        for (const char *name : {"N10", "N11"})
            if (auto *a = main->findChild<QAction *>(QString::fromUtf8(name))) {
                a->setEnabled(false);
                a->setToolTip(QStringLiteral("已通过软件包安装，请用系统的软件包管理器升级"));
            }
    const std::optional<TStaff> &who = people::signedIn();
    main->setWindowTitle(who ? QStringLiteral("Tavrin点餐系统 - %1（%2）").arg(who->truename, roleName(who->role)) : QStringLiteral("Tavrin点餐系统"));
    if (FForm_desk_open && FForm_desk_open->isVisible())
        FForm_desk_open->applyPermissions();
    if (inUse && !who && FForm_signin && !FForm_signin->isVisible()) {
        showCentredOn(FForm_signin.get(), main);
        FForm_signin->prepare(); // empty fields, the focus on the account, once it is on screen
    }
}

void TWindowRegistry::lockScreen()
{
    people::signOut();
    // What the last person had open is not left for the next.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != FForm_main.get() && w != FForm_signin.get() && w->isVisible())
            w->hide();
    applyPermissions();
}
