#pragma once

#include <QString>

#include <memory>

class TForm_caipin;
class TForm_caipin_class;
class TForm_caipin_class_edit;
class TForm_caipin_edit;
class TForm_desk;
class TForm_desk_class;
class TForm_desk_class_edit;
class TForm_desk_edit;
class TForm_Orders;
class TForm_tickets;
class TForm_orders_detail;
class TForm_desk_open;
class TForm_device;
class TForm_report;
class TForm_signin;
class TForm_staff;
class TForm_member;
class TForm_notes;
class TForm_backup;
class TForm_migrate;
class TOnlineServices;
class TForm_setting;
class TPrintConfig;
class TPrintSurface;
class TTicketPrinter;
class TForm_diancan;
class Tform_main;
class TForm_scan;
class TWebService;
class TDataOpening;

// Every window of the program, created once at start in a fixed order and destroyed only at
// exit. A new window is one member and one line in createAll.
class TWindowRegistry {
public:
    TWindowRegistry();
    ~TWindowRegistry();

    // Creates the windows in order; the main window's creation runs the whole start-up.
    // The start's opening, when the program began one (see TDataOpening), is handed to the main window.
    void createAll(const QString &programFolder, TDataOpening *opening = nullptr);

    Tform_main *form_main() const { return FForm_main.get(); }
    TForm_diancan *form_diancan() const { return FForm_diancan.get(); }
    TForm_desk_open *form_desk_open() const { return FForm_desk_open.get(); }
    TForm_setting *form_setting() const { return FForm_setting.get(); }
    TForm_desk *form_desk() const { return FForm_desk.get(); }
    TForm_caipin *form_caipin() const { return FForm_caipin.get(); }
    TForm_caipin_edit *form_caipin_edit() const { return FForm_caipin_edit.get(); }
    TForm_caipin_class *form_caipin_class() const { return FForm_caipin_class.get(); }
    TForm_desk_edit *form_desk_edit() const { return FForm_desk_edit.get(); }
    TForm_Orders *form_orders() const { return FForm_Orders.get(); }
    TForm_tickets *form_tickets() const { return FForm_tickets.get(); }
    TForm_orders_detail *form_orders_detail() const { return FForm_orders_detail.get(); }
    TForm_device *form_device() const { return FForm_device.get(); }
    TForm_report *form_report() const { return FForm_report.get(); }
    TForm_signin *form_signin() const { return FForm_signin.get(); }
    TForm_staff *form_staff() const { return FForm_staff.get(); }
    TForm_member *form_member() const { return FForm_member.get(); }
    TForm_notes *form_notes() const { return FForm_notes.get(); }
    TForm_backup *form_backup() const { return FForm_backup.get(); }
    TForm_migrate *form_migrate() const { return FForm_migrate.get(); }
    TForm_scan *form_scan() const { return FForm_scan.get(); }
    TWebService *webService() const { return FWebService.get(); }
    // The till's web server as the settings now say: started, started again or stopped.
    void applyWebSettings();
    // The menu and the open windows as the person signed in may use them; the sign-in window when
    // accounts are in use and nobody is signed in.
    void applyPermissions();
    void lockScreen(); // 交接/锁屏: signs out, hides the open windows, asks who works now    TOnlineServices *online() const { return FOnline; }

private:
    std::unique_ptr<TPrintSurface> FPrintSurface; // the printers the tickets go to
    std::unique_ptr<TPrintConfig> FPrintConfig;   // the shop's ticket profiles
    std::unique_ptr<TTicketPrinter> FTicketPrinter;
    // Declared in creation order; destroyed in reverse, the main window last.
    std::unique_ptr<Tform_main> FForm_main;
    std::unique_ptr<TForm_diancan> FForm_diancan;
    std::unique_ptr<TForm_setting> FForm_setting;
    std::unique_ptr<TForm_desk_open> FForm_desk_open;
    std::unique_ptr<TForm_desk> FForm_desk;
    std::unique_ptr<TForm_caipin> FForm_caipin;
    std::unique_ptr<TForm_caipin_edit> FForm_caipin_edit;
    std::unique_ptr<TForm_caipin_class> FForm_caipin_class;
    std::unique_ptr<TForm_notes> FForm_notes; // 做法口味
    std::unique_ptr<TForm_caipin_class_edit> FForm_caipin_class_edit;
    std::unique_ptr<TForm_desk_edit> FForm_desk_edit;
    std::unique_ptr<TForm_desk_class> FForm_desk_class;
    std::unique_ptr<TForm_desk_class_edit> FForm_desk_class_edit;
    std::unique_ptr<TForm_Orders> FForm_Orders;
    std::unique_ptr<TForm_orders_detail> FForm_orders_detail;
    std::unique_ptr<TForm_device> FForm_device;
    std::unique_ptr<TForm_report> FForm_report;
    std::unique_ptr<TForm_staff> FForm_staff;
    std::unique_ptr<TForm_member> FForm_member;
    std::unique_ptr<TForm_signin> FForm_signin;
    std::unique_ptr<TForm_backup> FForm_backup;
    std::unique_ptr<TForm_migrate> FForm_migrate;
    std::unique_ptr<TForm_tickets> FForm_tickets;
    std::unique_ptr<TForm_scan> FForm_scan; // 扫码点餐与厨房显示
    // Last, so it stops first: the server's thread ends before any window it tells goes.
    std::unique_ptr<TWebService> FWebService;
    TOnlineServices *FOnline = nullptr; // belongs to the main window
};
