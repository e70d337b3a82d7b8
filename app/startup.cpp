#include "app/startup.h"

#include "common/time_and_numbers.h"
#include "common/paths.h"
#include "platform/platform.h"
#include "common/prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

int testnums = 0;

QString relocationFileListText()
{
    // The program, the updater, the report's charts module, the marker file and the manual; the database and config.ini stay
    // behind, so a relocated installation starts afresh.
    return platform::executableName(QStringLiteral("qorpos")) + QLatin1Char(',') + platform::executableName(QStringLiteral("update"))
        + QStringLiteral(",libqorpos_charts.so,libqorpos_net.so,libqorpos_print.so,libqorpos_web.so,isbd.txt,软件使用说明书.txt");
}

bool DirWritable(const QString &folder)
{
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // A name of this process's own: two starts at the same moment must not remove each other's test
    // file and take a writable folder for a read-only one.
    const QString fileName = dir + QStringLiteral("t1e2s3t4-%1.txt").arg(QCoreApplication::applicationPid());
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
    {
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        if (f.write("6rsl3-qZqzk\r\n") != 13)
            return false;
    }
    const bool exists = QFile::exists(fileName);
    if (exists)
        QFile::remove(fileName);
    return exists;
}

void AutoCopy(const QString &target)
{
    for (const QString &name : SplitStrings(relocationFileListText(), QStringLiteral(","))) {
        const QString from = softpath + name;
        if (!QFile::exists(from))
            continue;
        const QString to = target + name;
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        QFile::copy(from, to); // a failed copy shows up as a missing program below
    }
}

bool programInstalled = false;

bool ProgramFolderReady()
{
    // Installed by the package: the program files are the package manager's, never written or
    // copied; the data lives in the per-user folder, whoever runs it.
    programInstalled = platform::isInstalledLayout(softpath);
    if (programInstalled) {
        const QString data = platform::dataFolderFor(softpath);
        if (!DirWritable(data))
            return false;
        setProgramFolder(data);
        return true;
    }
    return DirWritable(softpath) && QFile::exists(softpath + platform::executableName(QStringLiteral("qorpos")));
}

bool CheckPermission(QWidget *parent, bool &terminateRequested)
{
    terminateRequested = false;
    if (ProgramFolderReady())
        return true;
    const QString exe = platform::executableName(QStringLiteral("qorpos"));
    if (programInstalled) {
        const QString data = platform::dataFolderFor(softpath);
        messageBox(parent, QStringLiteral("数据目录无写入权限：") + data, kPromptCaption);
        terminateRequested = true;
        return false;
    }
    if (DirWritable(softpath)) { // the program file is missing
        messageBox(parent, QStringLiteral("程序文件不存在：") + softpath + exe, kPromptCaption);
        return false;
    }

    const QStringList candidates = platform::relocationCandidates();
    QString target;
    for (const QString &c : candidates) {
        if (DirWritable(c)) {
            target = c;
            break;
        }
    }
    if (target.isEmpty()) {
        messageBox(parent, QStringLiteral("所有目录都无写入权限，请手动复制软件并设置访问权限"), kPromptCaption);
        terminateRequested = true;
        return false;
    }
    // Wherever it goes, staff are told where the data now lives and why.
    messageBox(parent, QStringLiteral("当前目录无写入权限，系统将移动到%1下运行").arg(target), kPromptCaption);
    AutoCopy(target);

    // A copy that cannot be started is as good as none: say so and stay, rather than end quietly.
    if (QFile::exists(target + exe) && platform::startDetached(target + exe, target)) {
        terminateRequested = true;
        return false;
    }
    messageBox(parent, QStringLiteral("程序文件复制失败，无法启动"), kPromptCaption);
    return false;
}
