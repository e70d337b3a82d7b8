#include "online/online_services.h"

#include "online/code_signing.h"
#include "online/http_client.h"
#include "common/notice.h"
#include "common/paths.h"
#include "platform/platform.h"
#include "common/prompts.h"
#include "data/settings_file.h"
#include "online/update_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

TOnlineServices::TOnlineServices(QWidget *mainWindow) : QObject(mainWindow), FMain(mainWindow)
{
    Timer_update = new QTimer(this);
    Timer_update->setObjectName(QStringLiteral("Timer_update"));
    Timer_update->setInterval(3000);
    Timer_update->setSingleShot(true);
    connect(Timer_update, &QTimer::timeout, this, &TOnlineServices::Timer_updateTimer);
}

namespace {
QString updaterFile()
{
    return softpath + platform::executableName(QStringLiteral("update"));
}
} // namespace

void TOnlineServices::loadinfo()
{
    const TOnlineSettings s = LoadOnlineSettings();
    if (s.apihost.isEmpty())
        return; // no address set: no request at all
    THttpGetOptions o;
    o.timeoutMs = 5000;
    FPending = true;
    THttpClient::GetAsync(UpdateRequestUrl(s.apihost, getdiskid()), o, this, [this](const QString &reply) { onUpdateReply(reply); });
}

void TOnlineServices::onUpdateReply(const QString &reply)
{
    FPending = false;
    const TUpdateInfo info = ParseUpdateReply(reply);
    if (!info.answered) {
        emit checkDone();
        return;
    }
    updateinfo = info;
    if (FShown)
        keepUpdaterCurrent(); // the window came up before the answer
    if (!UpdateOffered(info)) {
        emit checkDone();
        return;
    }
    updateinfo = info;
    if (!UpdateOffered(info))
        return;
    messageBox(FMain, QStringLiteral("检测到软件有新的更新\r\n") + info.upstr, kPromptCaption);
    if (!QFile::exists(updaterFile())) {
        messageBox(FMain, QStringLiteral("升级文件不存在,请确认"), kPromptCaption);
        emit checkDone();
        return;
    }
    platform::startDetached(updaterFile(), softpath);
    emit checkDone();
}

void TOnlineServices::formShown()
{
    FShown = true;
    if (!FPending)
        keepUpdaterCurrent();
}

void TOnlineServices::keepUpdaterCurrent()
{
    if (updateinfo.isupupdate != 1)
        return;
    if (platform::GetVersion(updaterFile()) == updateinfo.updateversion)
        return;
    platform::EndProcess(platform::executableName(QStringLiteral("update")), softpath);
    Timer_update->start();
}

void TOnlineServices::Timer_updateTimer()
{
    Timer_update->stop();
    loadtit = QStringLiteral("升级程序");
    downupdate(updateinfo.downupdateurl, updaterFile());
}

bool TOnlineServices::downupdate(const QString &url, const QString &fileName, bool program)
{
    auto title = [] {
        if (loadtit.isEmpty())
            loadtit = QStringLiteral("组件");
        return loadtit;
    };
    auto begin = [this, title](qint64) { laymsg(title() + QStringLiteral("加载中(00.00%)"), 1800000, FMain); };
    auto work = [this, title](qint64 received, qint64 total) { laymsgText(ProgressText(title(), received, total), FMain); };
    auto end = [this, title] { laymsg(title() + QStringLiteral("加载完成(100.00%)"), 3, FMain); };
    // Every downloaded file is accepted only with the publisher's signature; only a program runs.
    return SignedDownload(url, fileName, LoadOnlineSettings().publisherkey, begin, work, end, TExpectedFile{-1, {}, program});
}

void TOnlineServices::N10Click()
{
    if (!QFile::exists(updaterFile())) {
        messageBox(FMain, QStringLiteral("升级文件不存在,请确认"), kPromptCaption);
        return;
    }
    platform::startDetached(updaterFile(), softpath);
    FMain->close();
}

void TOnlineServices::N11Click()
{
    const TOnlineSettings s = LoadOnlineSettings();
    const QString isbd = getisbd();
    const QString reply = s.apihost.isEmpty() ? QString() : THttpClient::GetHTML(UpdateRequestUrl(s.apihost, getdiskid(), &isbd));
    messageBox(FMain, VersionReport(reply), QStringLiteral("版本比对"));
}

QString TOnlineServices::shortcutPath() const
{
    return platform::desktopFolder() + QStringLiteral("/Zelvo餐饮管理软件.desktop");
}

void TOnlineServices::N2Click()
{
    if (!askOkCancel(FMain, QStringLiteral("确认需要创建快捷方式到桌面吗")))
        return;
    const QString program = QCoreApplication::applicationFilePath();
    auto quoted = [](QString s) {
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\"")).replace(QLatin1Char('`'), QStringLiteral("\\`")).replace(QLatin1Char('$'), QStringLiteral("\\$"));
        return QLatin1Char('"') + s + QLatin1Char('"');
    };
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Zelvo餐饮管理软件\nComment=Zelvo餐饮管理软件\nExec=%1\nPath=%2\nIcon=%3\nTerminal=false\n")
                              .arg(quoted(program), QFileInfo(program).absolutePath(), program);
    QDir().mkpath(platform::desktopFolder());
    QSaveFile f(shortcutPath()); // replaces an earlier one
    if (f.open(QIODevice::WriteOnly)) {
        f.write(entry.toUtf8());
        if (f.commit())
            QFile::setPermissions(shortcutPath(), QFile::permissions(shortcutPath()) | QFile::ExeOwner | QFile::ExeUser);
    }
}

void TOnlineServices::N5Click()
{
    platform::openUrl(updateinfo.helpurl);
}

void TOnlineServices::N6Click()
{
    const TIniFile ini(inipath);
    const QString first = ini.value(QStringLiteral("Online"), QStringLiteral("todesk1")).value_or(QStringLiteral("/opt/todesk/bin/todesk"));
    const QString second = ini.value(QStringLiteral("Online"), QStringLiteral("todesk2")).value_or(QStringLiteral("/usr/bin/todesk"));
    const QString ask = QStringLiteral("即将打开远程协助工具吗，等待几秒，程序启动后，请将设备代码和临时密码发给我们");
    for (const QString &tool : {first, second}) {
        if (!QFile::exists(tool))
            continue;
        if (askOkCancel(FMain, ask))
            ExecuteExternalExe(tool, QString());
        return;
    }
    const QString remo = softpath + platform::executableName(QStringLiteral("remo"));
    if (!QFile::exists(remo) && askOkCancel(FMain, QStringLiteral("您还未下载远程协助工具，系统将下载远程协助工具"))) {
        loadtit = QStringLiteral("升级程序");
        const TOnlineSettings s = LoadOnlineSettings();
        if (!s.downhost.isEmpty())
            downupdate(s.downhost + QStringLiteral("/Public/") + platform::executableName(QStringLiteral("remo")), remo);
    }
    if (askOkCancel(FMain, ask) && QFile::exists(remo))
        ExecuteExternalExe(remo, QString());
}

bool TOnlineServices::ExecuteExternalExe(const QString &exePath, const QString &parameters)
{
    // The tool runs on its own; its output is read as it comes and the window never waits for it.
    auto *p = new QProcess(this);
    p->setProcessChannelMode(QProcess::MergedChannels);
    connect(p, &QProcess::readyRead, p, [p] { p->readAll(); });
    connect(p, &QProcess::finished, p, &QObject::deleteLater);
    connect(p, &QProcess::errorOccurred, p, [p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            p->deleteLater();
    });
    p->start(exePath, QProcess::splitCommand(parameters));
    return p->waitForStarted(3000);
}
