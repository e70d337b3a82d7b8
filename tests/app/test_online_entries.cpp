#include "../online/httpfixture.h"
#include "apptest.h"

#include "online/device_id_window.h"
#include "common/notice.h"
#include "common/paths.h"
#include "platform/platform.h"
#include "common/prompts.h"
#include "online/online_services.h"
#include "app/main_window.h"
#include "online/update_check.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

class OnlineEntriesTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        updateinfo = TUpdateInfo();
        QFile ini(inipath);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Online]\napihost=%1\ndownhost=%1\n").arg(http.base()).toUtf8());
    }
    void TearDown() override
    {
        updateinfo = TUpdateInfo();
        TMainWindowTest::TearDown();
    }
    THttpFixture http;
};

TEST_F(OnlineEntriesTest, OfferAtStartAndTheMissingUpdater)
{
    http.replies[QStringLiteral("/api/index.php")] = {200, R"({"version":"260101","isupdate":1,"upstr":"新增会员功能"})"};
    answer({false});
    createMain();
    TOnlineServices services(FMain.get());
    clearPromptLog();
    QSignalSpy done(&services, &TOnlineServices::checkDone);
    services.loadinfo(); // returns at once; the answer comes later
    EXPECT_TRUE(services.checkPending());
    EXPECT_TRUE(asked().isEmpty());
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(asked(), (QStringList{"检测到软件有新的更新\r\n新增会员功能", "升级文件不存在,请确认"}));

    // With the updater in place it is started from the program folder.
    writeStandInProgram(path(QStringLiteral("update")));
    clearPromptLog();
    services.loadinfo();
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(asked().size(), 1);
    QTest::qWait(300);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("started.txt"))));
}

TEST_F(OnlineEntriesTest, NoAddressNoRequest)
{
    QFile::remove(inipath);
    http.replies[QStringLiteral("/api/index.php")] = {200, R"({"version":"260101","isupdate":1})"};
    createMain();
    TOnlineServices services(FMain.get());
    services.loadinfo();
    EXPECT_TRUE(http.requests.isEmpty());
    services.N11Click();
    EXPECT_EQ(promptLog().last().text, QStringLiteral("无法获取线上版本信息"));
}

TEST_F(OnlineEntriesTest, UpdaterKeptAtTheAnnouncedVersion)
{
    createMain();
    TOnlineServices services(FMain.get());
    updateinfo.isupupdate = 1;
    updateinfo.updateversion = QStringLiteral("25.11.11.2");
    services.formShown(); // no update file: another version
    EXPECT_TRUE(services.Timer_update->isActive());
    EXPECT_EQ(services.Timer_update->interval(), 3000);
    services.Timer_update->stop();

    QFile f(path(QStringLiteral("update")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("x") + QORPOS_VERSION_MARKER + "25.11.11.2" + QByteArray(1, '\0'));
    f.close();
    services.formShown(); // the same version: nothing to do
    EXPECT_FALSE(services.Timer_update->isActive());
}

TEST_F(OnlineEntriesTest, DeviceWindowCopiesWhatItHolds)
{
    createMain();
    TForm_device device;
    EXPECT_EQ(device.edtDeviceId, nullptr); // made on first show
    device.show();
    EXPECT_EQ(device.edtDeviceId->text(), getdiskid());
    EXPECT_EQ(device.windowTitle(), QStringLiteral("设备信息"));
    device.edtDeviceId->setText(QStringLiteral("EDITED-ID"));
    QTest::mouseClick(device.findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("EDITED-ID"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("复制成功"));
}

TEST_F(OnlineEntriesTest, DesktopShortcutReplacedNotDuplicated)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    createMain();
    TOnlineServices services(FMain.get());
    answer({true, true});
    services.N2Click();
    services.N2Click();
    const QString link = services.shortcutPath();
    EXPECT_TRUE(link.startsWith(home.path())) << link.toStdString();
    QFile f(link);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Name=Zelvo餐饮管理软件")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"")));
    EXPECT_EQ(QDir(QFileInfo(link).absolutePath()).entryList(QDir::Files).size(), 1);
    qputenv("HOME", oldHome);
}

TEST_F(OnlineEntriesTest, RemoteAssistanceAsksAndStartsTheToolInThePrimaryPath)
{
    QFile ini(inipath);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Online]\napihost=%1\ndownhost=%1\ntodesk1=%2\ntodesk2=%3\n")
                  .arg(http.base(), path(QStringLiteral("none")), path(QStringLiteral("todesk")))
                  .toUtf8());
    ini.close();
    writeStandInProgram(path(QStringLiteral("todesk")));
    createMain();
    TOnlineServices services(FMain.get());
    clearPromptLog();
    answer({true});
    services.N6Click();
    EXPECT_EQ(asked(), QStringList{QStringLiteral("即将打开远程协助工具吗，等待几秒，程序启动后，请将设备代码和临时密码发给我们")});
    EXPECT_TRUE(http.requests.isEmpty()); // no download of the maker's tool
}

} // namespace
