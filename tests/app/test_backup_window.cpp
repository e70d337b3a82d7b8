// 备份与恢复 through the real windows: a backup that fails at start is said on the floor's notice
// panel; a backup now, a refused file, and a restore that the floor follows.
#include "apptest.h"

#include "data/backup.h"
#include "common/change_notifier.h"
#include "app/backup_window.h"
#include "table/table_service_window.h"
#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/paths.h"
#include "common/prompts.h"
#include "data/settings_file.h"
#include "data/database.h"
#include "app/main_window.h"
#include "app/window_registry.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QTableWidget>
#include <QTest>

namespace {

class BackupWindowTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        addDesk(QStringLiteral("桌位01"), QStringLiteral("0"), QStringLiteral("0"));
    }
    int cards(Tform_main *main) { return static_cast<int>(main->FScrollBox->widget()->findChildren<QGroupBox *>().size()); }
};

TEST_F(BackupWindowTest, AFailedBackupAtStartIsSaidOnTheFloor)
{
    SKIP_ON_SERVER("the server database is the server\'s to back up");
    // The backup folder is a file: nothing can be written there.
    QFile blocker(path(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TIniFile(inipath).write(QStringLiteral("Backup"), QStringLiteral("folder"), path(QStringLiteral("blocked")));
    Tform_main *main = createMain();
    QSignalSpy done(main->backupRunner(), &TBackgroundBackup::finished);
    main->show();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(laymsgLastText().startsWith(QStringLiteral("数据备份失败：无法建立备份目录："))) << laymsgLastText().toStdString();
    EXPECT_TRUE(laymsgLastText().endsWith(QStringLiteral("（旧的备份都已保留）"))) << laymsgLastText().toStdString();
    EXPECT_FALSE(main->lastBackupError().isEmpty());
}

// The day's last settlements are kept when the program closes: a backup on its way out.
TEST_F(BackupWindowTest, ClosingTheProgramBacksUp)
{
    SKIP_ON_SERVER("the server database is the server\'s to back up");
    setClock([] { return QDateTime(QDate(2026, 12, 18), QTime(12, 0)); });
    Tform_main *main = createMain();
    QSignalSpy done(main->backupRunner(), &TBackgroundBackup::finished);
    main->show();
    ASSERT_TRUE(done.wait(10000));
    setClock([] { return QDateTime(QDate(2026, 12, 18), QTime(23, 45)); });
    QSignalSpy closed(main, &Tform_main::closeBackupDone);
    main->close();
    // The window goes at once; the backup finishes on its own thread, said by a small notice.
    EXPECT_FALSE(main->isVisible());
    QWidget *notice = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("closingNotice") && w->isVisible())
            notice = w;
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(closed.wait(10000));
    setClock({});
    QCoreApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == QStringLiteral("closingNotice") && w->isVisible());
    const QList<TBackupFile> files = backup::List(softpath + QStringLiteral("backup"));
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].path.endsWith(QStringLiteral("/qorpos-20261218-2345.db")));
    EXPECT_EQ(main->lastBackup(), files[0].path);
}

// Closed while the start's backup is still under way: that one finishes, then the day's last one
// is made, and the program ends.
TEST_F(BackupWindowTest, ClosingDuringABackupWaitsForItThenBacksUpAgain)
{
    SKIP_ON_SERVER("the server database is the server\'s to back up");
    Tform_main *main = createMain();
    main->show();
    QSignalSpy finished(main->backupRunner(), &TBackgroundBackup::finished);
    QSignalSpy closed(main, &Tform_main::closeBackupDone);
    ASSERT_TRUE(main->startBackup());
    main->close();
    ASSERT_TRUE(closed.wait(10000));
    EXPECT_EQ(finished.size(), 2); // the one under way, and the close's own
    EXPECT_TRUE(main->lastBackupError().isEmpty()) << main->lastBackupError().toStdString();
}

// A settlement starts the idle wait; each further one starts it again; when it runs out the day's
// bills are backed up without anybody closing the program.
TEST_F(BackupWindowTest, TheDaysBillsAreBackedUpOnceTheTillIsIdle)
{
    SKIP_ON_SERVER("the server database is the server\'s to back up");
    Tform_main *main = createMain();
    QSignalSpy started(main->backupRunner(), &TBackgroundBackup::finished);
    main->show();
    ASSERT_TRUE(started.wait(10000)); // the start's
    QTimer *idle = main->idleBackupTimer();
    EXPECT_FALSE(idle->isActive());
    emit main->changes()->ordersChanged();
    ASSERT_TRUE(idle->isActive());
    EXPECT_EQ(idle->interval(), Tform_main::kIdleBackupDelayMs);
    idle->setInterval(50); // the minutes, shortened
    emit main->changes()->ordersChanged();
    ASSERT_TRUE(started.wait(10000));
    EXPECT_EQ(started.size(), 2);
    EXPECT_TRUE(main->lastBackupError().isEmpty());
}

TEST_F(BackupWindowTest, BackUpNowRefuseAFileAndRestore)
{
    SKIP_ON_SERVER("the server database is the server\'s to back up");
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    ASSERT_FALSE(main->terminateRequested());
    QSignalSpy done(main->backupRunner(), &TBackgroundBackup::finished);
    main->show();
    ASSERT_TRUE(done.wait(10000)); // the backup of the start
    EXPECT_TRUE(main->lastBackupError().isEmpty()) << main->lastBackupError().toStdString();
    ASSERT_TRUE(QFile::exists(main->lastBackup()));
    EXPECT_TRUE(main->lastBackup().startsWith(softpath + QStringLiteral("backup/qorpos-")));

    main->findChild<QAction *>(QStringLiteral("N17"))->trigger();
    TForm_backup *window = windows.form_backup();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->tblBackups->rowCount(), 1);
    // A table added after the backup; the backup comes back without it.
    main->database().ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, bh, stat) VALUES ('桌位02', '02', 0)"));
    // Two bills settled after it: the question says they would be gone.
    main->database().ExecSQL(QStringLiteral("INSERT INTO qor_orders (title, price, deleted) VALUES ('a', 10, 0), ('b', 20, 0)"));
    main->RefreshAllDesks();
    ASSERT_EQ(cards(main), 2);

    // A text file is refused before anything is asked.
    const QString text = path(QStringLiteral("notes.db"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("not a database\n").repeated(100));
    f.close();
    setPromptAnswerer([&](const TPromptCall &call) {
        if (call.kind == TPromptKind::OpenFile) {
            *call.reply = text;
            return true;
        }
        return true;
    });
    QTest::mouseClick(window->btnRestoreFile, Qt::LeftButton);
    ASSERT_FALSE(promptLog().isEmpty());
    EXPECT_TRUE(promptLog().last().text.startsWith(QStringLiteral("不能恢复该文件：") + text)) << promptLog().last().text.toStdString();
    EXPECT_EQ(cards(main), 2);

    // A table's window open on the table the restore takes away.
    TForm_desk_open *table = windows.form_desk_open();
    table->openFor(static_cast<int>(main->database().GetTable(QStringLiteral("SELECT max(id) FROM qor_desk")).FieldAsInteger(0)));
    ASSERT_TRUE(table->isVisible());

    // The backup of the start: confirmed, restored, and the floor follows.
    window->tblBackups->selectRow(0);
    clearPromptLog();
    QTest::mouseClick(window->btnRestore, Qt::LeftButton);
    ASSERT_GE(promptLog().size(), 2);
    EXPECT_TRUE(promptLog()[0].text.startsWith(QStringLiteral("恢复会用所选备份替换当前的全部数据")));
    EXPECT_TRUE(promptLog()[0].text.contains(QStringLiteral("该备份之后结算的 2 张订单将不在恢复后的数据中"))) << promptLog()[0].text.toStdString();
    EXPECT_TRUE(promptLog().last().text.startsWith(QStringLiteral("恢复成功。恢复前的数据已另存为：")));
    EXPECT_EQ(cards(main), 1);
    EXPECT_FALSE(table->isVisible()); // it showed a table the restored data does not have
    EXPECT_EQ(window->tblBackups->rowCount(), 2); // the data before the restore is a backup too
}

} // namespace
