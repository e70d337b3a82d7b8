#pragma once

#include "common/built_on_show.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TDatabase;
class Tform_main;

// 备份与恢复: where the backups go and how often, the backups there, a backup now, and a restore of
// a chosen backup (the data as it stands is kept as a backup first).
class TForm_backup : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    TForm_backup(TDatabase &db, Tform_main *main, QWidget *parent = nullptr);
    void build() override; // the controls, on first show or use
    void loadData();
    void btnBackupNowClick();
    void btnRestoreClick();     // the chosen row
    void btnRestoreFileClick(); // a file chosen anywhere (a USB stick)
    void btnSaveSettingsClick();
    bool restoreFrom(const QString &file);

    QLineEdit *edtFolder = nullptr, *edtHours = nullptr;
    QTableWidget *tblBackups = nullptr;
    QPushButton *btnBackupNow = nullptr, *btnRestore = nullptr, *btnRestoreFile = nullptr, *btnSaveSettings = nullptr;
    QLabel *labStatus = nullptr;
    std::function<void()> onRestored; // every window reads the restored data again

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDatabase &FDatabase;
    Tform_main *FMain;
};
