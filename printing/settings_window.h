#pragma once

#include "common/built_on_show.h"

#include "printing/tickets_print.h"
#include "printing/tickets.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TPrintConfig;
class TPrintSurface;
class TDatabase;
class TForm_stations;

// The settings window: shop texts, printers, ticket options and the layout values of both ticket
// kinds. The tickets read the current values from here, saved or not.
class TForm_setting : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    // 扫码点餐…: the window of the till's web server, given by the program (it lives above printing).
    std::function<void()> onScanSettings;
    explicit TForm_setting(TPrintSurface *surface, QWidget *parent = nullptr);
    ~TForm_setting() override;

    TTicketSettings ticketSettings() const;
    TPrintSettings printSettings(const QString &kind) const; // "1" kitchen, else customer
    bool autoprint() const;
    // Prints a layout on the printer of its kind; the status text of the engine.
    QString print(const QString &layout, const QString &kind);
    // Builds and prints a ticket; any status but "打印完成" (or a failure while building) is shown
    // as a notice over the window, so a user without a printer learns why nothing came out.
    void printAndTell(const std::function<QString()> &build, const QString &kind, QWidget *over);
    // Builds and prints a ticket and returns the engine's status text ("打印完成" when it came out).
    QString printStatus(const std::function<QString()> &build, const QString &kind);

    // Keeps the program's ticket profiles current with what the window shows, saved or not.
    void setConfig(TPrintConfig *config);
    // The program's connection, on which a save is checked against who is signed in; without one
    // the window opens the program's database when it saves.
    void setDatabase(TDatabase *db) { FDatabase = db; }

    void btnAddClick();
    void Button1Click();
    void Button2Click();

    QComboBox *box_kd = nullptr;
    QComboBox *box_cd = nullptr;
    QComboBox *box_kd_paper = nullptr; // 打印机默认 / 58mm / 80mm
    QComboBox *box_cd_paper = nullptr;

    void setVisible(bool visible) override;
    void build() override; // the controls, on first show or use

private:
    void FormCreate();
    void fillPrinterLists();
    bool FPrintersListed = false;
    QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, const QRect &geometry);
    QString edit(const char *name) const;
    bool checked(const char *name) const;

    void syncConfig();

    TDatabase &database();

    TPrintSurface *FSurface;
    TPrintConfig *FConfig = nullptr;
    TDatabase *FDatabase = nullptr;
    std::unique_ptr<TForm_stations> FStations; // 出品档口, made when first opened
    std::unique_ptr<TDatabase> FOwnDatabase;
};
