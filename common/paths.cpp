/*
 * Holds the program's paths as globals and narrows file permissions to the owner. The paths are
 * empty until setProgramFolder runs, so it must come before their first use.
 */
#include "common/paths.h"

#include <QFile>
#include <QFileInfo>

#include <QDir>

QString softpath;
QString sqlitename;
QString inipath;
QString loadtit;

void setProgramFolder(const QString &folder)
{
    QString f = QDir::cleanPath(QDir(folder).absolutePath());
    // cleanPath drops a trailing slash except on a root folder, which must not get a second one.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    softpath = f;
    sqlitename = softpath + QStringLiteral("qorpos.db");
    inipath = softpath + QStringLiteral("config.ini");
}

bool restrictToOwner(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions now = QFile::permissions(path);
    // A folder must stay enterable; a file keeps what its owner had (a read-only file stays so).
    const QFileDevice::Permissions wanted = info.isDir() ? owner : (now & owner);
    return now == wanted || QFile::setPermissions(path, wanted);
}

bool createOwnerOnly(const QString &file)
{
    if (!QFileInfo::exists(file)) {
        QFile f(file);
        // NewOnly fails if the file has appeared since the check, so existing content is not
        // truncated.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return true;
    }
    return restrictToOwner(file);
}
