#pragma once

#include "updater/update_list.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

// The updater's one window: the files to download, the progress, and the buttons.
class TUpdaterWindow : public QWidget {
    Q_OBJECT
public:
    explicit TUpdaterWindow(const QString &programFolder, QWidget *parent = nullptr);

    void FormCreate();
    void getinfo();
    void btnUpdateClick();
    void openProgramClick();
    void laymsg(const QString &text, int seconds);
    // A till running on the program's data folder is asked to close as its close box does (its
    // day's last backup made) and waited for up to waitMs; false, and the user told, when it is
    // still running then. Never ended by force.
    bool closeRunningTill(int waitMs = 60000);

    const QList<Tlistdata> &list() const { return FList; }
    qint64 total() const { return FTotal; }
    int failed() const { return FFailed; }

    QTableWidget *tblFiles = nullptr;
    QLabel *st_allsize = nullptr;
    QProgressBar *barFile = nullptr, *barTotal = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLabel *st_st1_va = nullptr, *st_st2_va = nullptr, *st_st3_va = nullptr;
    QPushButton *btnUpdate = nullptr;
    QLabel *mypan = nullptr;

private:
    void onWork(qint64 bytes, qint64 announced);

    QString FFolder;
    QList<Tlistdata> FList;
    qint64 FTotal = 0;
    qint64 FDone = 0;
    qint64 FStart = 0;
    int FFailed = 0;
    bool FListFetched = false; // a signed list came from the server (possibly empty)
    int FMsgTime = 0;
    QTimer *Timermsg = nullptr;
};
