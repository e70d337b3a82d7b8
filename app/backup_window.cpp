/*
 * Lets the user set where and how often backups are made, take one at once, and replace the
 * current data with a chosen backup. loadData fills the controls from the stored settings and the
 * backup folder, and runs again after a successful save, backup or restore, so the table follows
 * the disk. Both restore buttons end in restoreFrom, which checks the permission and the file,
 * then asks, and only then changes data. A manual backup and a restore first wait for the main
 * window's background backup. FMain may be null: those waits and the timer restart are then
 * skipped.
 */
#include "app/backup_window.h"

#include "people/admin_service.h"
#include "common/message_error.h"

#include "data/backup.h"
#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/prompts.h"
#include "common/screen_fit.h"
#include "data/database.h"
#include "people/staff_service.h"
#include "common/widget_helpers.h"
#include "app/main_window.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>

// Only the frame is set up here. The control pointers stay null until build has run, so a method
// that touches them needs ensureBuilt first.
TForm_backup::TForm_backup(TDatabase &db, Tform_main *main, QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FDatabase(db), FMain(main)
{
    setObjectName(QStringLiteral("Form_backup"));
    setWindowTitle(QStringLiteral("备份与恢复"));
    setFixedSize(720, 480);
    fitToScreen(this);
}

// Positions are absolute within the fixed 720 × 480 window. The table ends at 10 + 560 = 570,
// which leaves the button column 580 to 710; a wider table would run under the buttons.
void TForm_backup::build()
{
    edtFolder = labelledEdit(this, "edtBackupFolder", QStringLiteral("备份位置："), QRect(90, 12, 450, 26));
    edtFolder->setPlaceholderText(QStringLiteral("留空：数据库旁的 backup 文件夹；也可填U盘上的文件夹"));
    edtHours = labelledEdit(this, "edtBackupHours", QStringLiteral("每隔(小时)："), QRect(90, 46, 60, 26), QString(), 80);
    auto *hint = new QLabel(QStringLiteral("启动和退出时各备份一次；填0则只在启动和退出时备份。保留最近30份。"), this);
    hint->setGeometry(160, 46, 400, 26);
    btnSaveSettings = flatButton(this, QStringLiteral("保存设置"), QRect(560, 10, 150, 30), QColor(0, 150, 136));
    btnSaveSettings->setObjectName(QStringLiteral("btnSaveBackupSettings"));
    labStatus = new QLabel(this);
    labStatus->setObjectName(QStringLiteral("labBackupStatus"));
    labStatus->setGeometry(10, 80, 700, 22);
    tblBackups = readOnlyTable(this, "tblBackups", {QStringLiteral("备份时间"), QStringLiteral("文件"), QStringLiteral("大小")}, {130, 320},
                               QRect(10, 106, 560, 364));
    chooseOneRow(tblBackups);
    btnBackupNow = flatButton(this, QStringLiteral("立即备份"), QRect(580, 106, 130, 34), QColor(30, 159, 255));
    btnBackupNow->setObjectName(QStringLiteral("btnBackupNow"));
    btnRestore = flatButton(this, QStringLiteral("恢复所选备份"), QRect(580, 150, 130, 34), QColor(255, 87, 34));
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestoreFile = flatButton(this, QStringLiteral("从文件恢复…"), QRect(580, 194, 130, 34), QColor(255, 152, 0));
    btnRestoreFile->setObjectName(QStringLiteral("btnRestoreFile"));
    connect(btnSaveSettings, &QPushButton::clicked, this, &TForm_backup::btnSaveSettingsClick);
    connect(btnBackupNow, &QPushButton::clicked, this, &TForm_backup::btnBackupNowClick);
    connect(btnRestore, &QPushButton::clicked, this, &TForm_backup::btnRestoreClick);
    connect(btnRestoreFile, &QPushButton::clicked, this, &TForm_backup::btnRestoreFileClick);
}

// Each show reads the settings and the folder again, so backups made while the window was hidden
// appear. The controls need not exist yet: loadData builds them.
void TForm_backup::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadData();
}

void TForm_backup::loadData()
{
    // loadData is public and may be called before the first show, when the controls are still
    // null.
    ensureBuilt();
    if (!FDatabase.CanBackUpToFile()) {
        // The tills share the server's database: it is backed up on the server (pg_dump), not here.
        for (QWidget *w : std::initializer_list<QWidget *>{edtFolder, edtHours, btnSaveSettings, btnBackupNow, btnRestore, btnRestoreFile})
            w->setEnabled(false);
        tblBackups->setRowCount(0);
        labStatus->setText(QStringLiteral("本机使用服务器数据库，数据请在服务器上备份（如 pg_dump）。"));
        return;
    }
    const TBackupSettings s = backup::settings();
    edtFolder->setText(s.folder);
    edtHours->setText(QString::number(s.everyHours));
    const QString folder = backup::folderOf(s);
    const QList<TBackupFile> files = backup::List(folder);
    tblBackups->setRowCount(static_cast<int>(files.size()));
    for (int r = 0; r < files.size(); ++r) {
        tblBackups->setItem(r, 0, new QTableWidgetItem(files[r].at.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        auto *name = new QTableWidgetItem(QFileInfo(files[r].path).fileName());
        // The cell shows the bare file name, so the full path travels in its user data.
        // btnRestoreClick reads it back from this same column; moving the column means changing
        // both.
        name->setData(Qt::UserRole, files[r].path);
        name->setToolTip(files[r].path);
        tblBackups->setItem(r, 1, name);
        // The C locale keeps the size in one format whatever the system's language.
        tblBackups->setItem(r, 2, figureItem(QLocale::c().formattedDataSize(files[r].size)));
    }
    QString status = QStringLiteral("备份文件夹：") + folder;
    // A failed automatic backup takes the place of the folder in the status line, as it matters
    // more to the user.
    if (FMain && !FMain->lastBackupError().isEmpty())
        status = QStringLiteral("上次自动备份失败：") + FMain->lastBackupError();
    labStatus->setText(status);
}

void TForm_backup::btnSaveSettingsClick()
{
    bool ok = false;
    // An empty field means 0 and never reaches toInt, so ok stays false for it and the check below
    // tests for emptiness separately. "" passes as 0, "abc" also gives 0 but is refused because ok
    // is false, and "169" parses but is out of range.
    const int hours = edtHours->text().trimmed().isEmpty() ? 0 : edtHours->text().trimmed().toInt(&ok);
    if ((!ok && !edtHours->text().trimmed().isEmpty()) || hours < 0 || hours > 168) {
        laybox(QStringLiteral("备份间隔必须是0到168之间的整数（小时）"), this);
        return;
    }
    // Starting from the stored settings carries over what this window does not edit, such as the
    // number of backups to keep.
    TBackupSettings s = backup::settings();
    s.folder = edtFolder->text().trimmed();
    s.everyHours = hours;
    try {
        // On a refusal the method returns before loadData, so what the user typed stays in the
        // fields to be corrected.
        admin::SaveBackupSettings(FDatabase, s);
    } catch (const EMessageError &e) {
        laybox(QStringLiteral("保存失败：") + e.message(), this);
        return;
    }
    if (FMain)
        FMain->startBackup(); // the timer follows the new interval, and the new place gets a backup
    loadData();
    laymsg(QStringLiteral("保存成功"), 0, this);
}

void TForm_backup::btnBackupNowClick()
{
    if (FMain)
        FMain->backupRunner()->wait(); // one backup at a time: the automatic one may be under way
    const TBackupSettings s = backup::settings();
    QString file;
    try {
        file = admin::BackUpNow(FDatabase, backup::folderOf(s), nowLocal(), s.keep);
    } catch (const EMessageError &e) {
        laybox(QStringLiteral("备份失败：") + e.message(), this);
        return;
    } catch (const EDatabaseError &e) {
        laybox(QStringLiteral("备份失败：%1\n旧的备份都已保留。").arg(e.message()), this);
        return;
    }
    loadData();
    laymsg(QStringLiteral("备份成功：") + file, 0, this);
}

void TForm_backup::btnRestoreClick()
{
    const int row = tblBackups->currentRow();
    // currentRow is -1 when no row is current, as in an empty table.
    if (row < 0 || !tblBackups->item(row, 1)) {
        laymsg(QStringLiteral("请先选择要恢复的备份"), 0, this);
        return;
    }
    restoreFrom(tblBackups->item(row, 1)->data(Qt::UserRole).toString());
}

void TForm_backup::btnRestoreFileClick()
{
    // The dialog opens in the current backup folder, but a file from anywhere goes through the
    // same checks in restoreFrom as a listed one.
    const std::optional<QString> file = askOpenFileName(this, QStringLiteral("选择要恢复的备份文件"), backup::folderOf(backup::settings()),
                                                        QStringLiteral("数据库文件 (*.db);;所有文件 (*)"));
    if (!file) {
        laymsg(QStringLiteral("您取消了操作"), 0, this);
        return;
    }
    restoreFrom(*file);
}

// Returns true only once the data has been replaced. A refusal, a cancel or a failure shows its
// own message and returns false.
bool TForm_backup::restoreFrom(const QString &file)
{
    // An empty answer means allowed; otherwise it is the reason to show. CheckRestorable below
    // answers the same way.
    if (const QString refused = people::Authorize(FDatabase, TAction::Restore); !refused.isEmpty()) {
        laybox(QStringLiteral("恢复失败：") + refused, this);
        return false;
    }
    // Checked before anything is asked: a file that is not ours is never offered.
    if (const QString refused = backup::CheckRestorable(file); !refused.isEmpty()) {
        // Both texts go in with one arg call, so a path that itself contains %2 is not mistaken
        // for the place of the reason.
        laybox(QStringLiteral("不能恢复该文件：%1\n%2").arg(file, refused), this);
        return false;
    }
    // Stays 0 when the count fails, and the question is then asked without the warning. With 3
    // later orders it gains a line naming 3.
    int later = 0;
    try {
        later = backup::OrdersSince(FDatabase, file);
    } catch (const EDatabaseError &) {
        // the count is a warning only; the restore itself says what fails
    }
    const QString lost = later > 0 ? QStringLiteral("\n该备份之后结算的 %1 张订单将不在恢复后的数据中。").arg(later) : QString();
    if (!askOkCancel(this, QStringLiteral("恢复会用所选备份替换当前的全部数据（当前数据会先另存为一份备份）。%1\n确定恢复吗？\n%2").arg(lost, file))) {
        laymsg(QStringLiteral("您取消了操作"), 0, this);
        return false;
    }
    // Waiting comes after the user's consent, so a cancel costs no delay, and before the restore,
    // so no background copy is running while the data is replaced.
    if (FMain)
        FMain->backupRunner()->wait();
    QString before;
    try {
        before = admin::Restore(FDatabase, file, backup::folderOf(backup::settings()), nowLocal());
    } catch (const EMessageError &e) {
        laybox(QStringLiteral("恢复失败：") + e.message(), this);
        return false;
    } catch (const EDatabaseError &e) {
        laybox(QStringLiteral("恢复失败：") + e.message(), this);
        return false;
    }
    loadData();
    // An empty std::function throws when called, so a window without a listener has to skip this.
    if (onRestored)
        onRestored();
    laybox(QStringLiteral("恢复成功。恢复前的数据已另存为：\n") + before, this);
    return true;
}
