/*
 * Holds the shared paths, which stay empty until setProgramFolder derives all three from one
 * absolute folder.
 */
#include "paths.h"

#include <QDir>

QString softpath;
QString sqlitename;
QString inipath;
QString loadtit;

void setProgramFolder(const QString &folder)
{
    QString f = QDir::cleanPath(QDir(folder).absolutePath());
    // A root such as "/" keeps its slash through cleanPath and must not get a second.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    softpath = f;
    sqlitename = softpath + QStringLiteral("qorpos.db");
    inipath = softpath + QStringLiteral("config.ini");
}
