#pragma once

#include "common/table_floor.h"
#include "table/menu_service.h"

#include <QMainWindow>
#include <QPointer>
#include <QMenuBar>

#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QScrollArea;
class QTimer;
class TDatabase;
class TChangeNotifier;
class TCategoryStrip;
class TBackgroundBackup;
class TDataOpening;
namespace platform {
class TDataFolderLock;
class TDoorSocket;
}

// The menu bar draws the sample-data entry in blue itself; every other entry keeps the standard look.
class TMainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit TMainMenuBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void childEvent(QChildEvent *event) override; // its menus are measured by its style
};

// The main window: start-up, the table floor and the main menu.
class Tform_main : public QMainWindow, public TDeskFloor {
    Q_OBJECT
public:
    // Runs the whole start-up in the given program folder (the executable's own folder).
    explicit Tform_main(const QString &programFolder, QWidget *parent = nullptr);
    // The same, taking what the start's opening did already (it may be null).
    Tform_main(const QString &programFolder, TDataOpening *opening, QWidget *parent = nullptr);
    ~Tform_main() override;

    bool terminateRequested() const { return FTerminate; }
    // The program's one connection to qorpos.db, opened at start; every window and service works
    // on it. Only valid when no termination was requested.
    TDatabase &database() { return *FDatabase; }
    bool hasDatabase() const { return FDatabase != nullptr; } // false when the start could not open one

    // The floor
    void CreateCategoryPanel();
    void LoadDesksByCategory(int CategoryID);
    QGroupBox *CreateDeskGroupBox(QWidget *parent, int DeskID, const QString &DeskTitle, const QString &DeskBH,
                                  const QString &DeskNums, TDeskStat DeskStatus, TMoney DeskPrice, int LeftPos, int TopPos);
    QGroupBox *FindDeskGroupBox(int DeskID);
    // The cards below the first screenful are made once the floor has been painted (or at once
    // when one of them is asked for): a floor of many tables shows its first cards sooner.
    void completeFloor();
    int cardsToCome() const { return static_cast<int>(FCardsToCome.size()); }
    void UpdateDeskInfo(int DeskID, const QString &DeskTitle, const QString &DeskBH, const QString &DeskNums,
                        TDeskStat DeskStatus, TMoney DeskPrice) override;
    void UpdateDeskPrice(int DeskID, TMoney NewPrice);
    void RefreshDeskByID(int DeskID);
    void RefreshAllDesks() override;
    void guestsCall(const QString &title); // a table's guests called a waiter from their phone
    QWidget *floorWindow() override { return this; }
    TChangeNotifier *changes() override { return FChanges; }
    void RefreshCurrentCategory();
    void CategoryButtonClick(QObject *sender);
    void GroupBoxClick(QObject *sender);
    void TimerResizeTimer();
    void UpdateLayout();

    // The sample-data menu entry
    void deletetestdata();

    // On a server: a banner over the floor while the server cannot be reached (with the time since
    // it was lost; the till retries by itself), and a word when it is back. While a click waits for
    // the server's answer a notice over the window in front says so.
    void serverConnectionLost();
    void serverConnectionBack();
    void updateServerBanner();
    void showServerWait(int waitedMs); // -1: the wait is over
    QLabel *serverBanner() const { return FServerBanner; }
    QLabel *serverWaitNotice() const;

    // Backups of qorpos.db: shortly after the first show, every N hours when set, and at the close.
    static constexpr int kStartBackupDelayMs = 3000;
    static constexpr int kIdleBackupDelayMs = 5 * 60 * 1000; // after the last settlement
    QTimer *idleBackupTimer() const { return FIdleBackupTimer; }
    bool startBackup();
    TBackgroundBackup *backupRunner() const { return FBackup; }
    QString lastBackup() const { return FLastBackup; }
    QString lastBackupError() const { return FBackupError; }

    TCategoryStrip *FCategoryScrollBox = nullptr;
    QWidget *FCategoryPanel = nullptr;
    QScrollArea *FScrollBox = nullptr;
    QPointer<QWidget> FCardArea; // the cards' parent inside FScrollBox, while tables are shown
    struct TCardToCome {
        TFloorDesk desk;
        QPoint place;
    };
    QList<TCardToCome> FCardsToCome; // laid out, not yet made (see completeFloor)
    int FCurrentCategoryID = 0;
    QTimer *TimerResize = nullptr;
    TMainMenuBar *menuBar = nullptr;

    static QColor deskColor(TDeskStat stat);
    static QString deskStatName(TDeskStat stat);

signals:
    // A card was clicked; the table service window opens for that table.
    void deskClicked(int deskId);
    // The window is on screen for the first time: the updater's own check runs.
    void firstShown();
    // The backup the closing made is done (lastBackup, lastBackupError), and the program ends.
    void closeBackupDone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override; // the main window's closing ends the program

private:
    void FormCreate(const QString &programFolder, TDataOpening *opening);
    void buildMenu();
    bool databaseUsable();
    bool onlyProgramOnTheFolder();
    void openDoor(std::unique_ptr<platform::TDoorSocket> opened = nullptr);
    // The floor from what the start read already, or read now.
    void CreateCategoryPanel(std::optional<QList<TCategoryItem>> read);
    void showDesks(int CategoryID, std::optional<QList<TFloorDesk>> read);
    void comeForward();

    std::unique_ptr<platform::TDataFolderLock> FFolderLock; // before the database: let go after it
    std::unique_ptr<TDatabase> FDatabase;
    TChangeNotifier *FChanges = nullptr;
    QWidget *FClient = nullptr; // the client area below the menu bar
    bool FTerminate = false;
    bool FDestroying = false;
    bool FShownOnce = false;
    bool FClosedOnce = false;
    bool FCloseBackupStarted = false;
    QPointer<QLabel> FClosingNotice; // while the close-time backup finishes
    void backupFinished(const QString &file, const QString &error);
    TBackgroundBackup *FBackup = nullptr;
    QTimer *FBackupTimer = nullptr;
    QTimer *FIdleBackupTimer = nullptr;
    QString FLastBackup, FBackupError;
    QLabel *FServerBanner = nullptr;
    QTimer *FServerBannerTimer = nullptr;
    qint64 FServerLostAt = 0; // ms since the epoch
    QPointer<QLabel> FServerWait;
};
