#include "data/program_database.h"

#include "data/backup.h"
#include "common/paths.h"
#include "data/settings_file.h"
#include "data/database.h"
#include "data/schema.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString serverSetting()
{
    return TIniFile(inipath).value(QStringLiteral("Database"), QStringLiteral("server")).value_or(QString()).trimmed();
}
} // namespace

TDatabaseServer ProgramDatabaseServer()
{
    return ParseDatabaseServer(serverSetting());
}

bool ProgramDatabaseIsServer()
{
    return !serverSetting().isEmpty();
}

std::unique_ptr<TDatabase> OpenProgramDatabase()
{
    const TDatabaseServer server = ProgramDatabaseServer();
    if (!server.error.isEmpty())
        throw EDatabaseError(server.error);
    // A new file is its owner's from the first byte (SQLite gives its -wal and -shm the same mode).
    if (server.connection.isEmpty() && !QFileInfo::exists(sqlitename))
        createOwnerOnly(sqlitename);
    return OpenDatabase(sqlitename, TServerConnection{server.connection});
}

std::unique_ptr<TDatabase> OpenUsableProgramDatabase(QString *cause)
{
    // Nothing is written to a file that is not ours or cannot be written.
    std::unique_ptr<TDatabase> db;
    QString why;
    try {
        SecureProgramFiles(); // files an earlier version left readable by every local user
        db = OpenProgramDatabase();
        why = CheckProgramDatabase(*db);
        if (why.isEmpty())
            db->UseDurableJournal(); // two tills on one file wait for each other; every commit is on disk
    } catch (const EDatabaseError &e) {
        why = e.message();
    }
    if (why.isEmpty() && !AutoCreateTable(*db, &why) && why.isEmpty())
        why = QStringLiteral("数据表无法建立");
    if (why.isEmpty())
        return db;
    if (cause)
        *cause = why;
    return nullptr;
}

void SecureProgramFiles()
{
    if (ProgramDatabaseIsServer())
        return;
    restrictToOwner(softpath);
    for (const QString &f : {sqlitename, sqlitename + QStringLiteral("-wal"), sqlitename + QStringLiteral("-shm"), inipath})
        restrictToOwner(f);
    const QString folder = backup::folderOf(backup::settings());
    if (restrictToOwner(folder))
        for (const QFileInfo &f : QDir(folder).entryInfoList({QStringLiteral("*.db"), QStringLiteral("*.part")}, QDir::Files))
            restrictToOwner(f.filePath());
}

bool SaveProgramDatabaseServer(const QString &connection)
{
    if (!ParseDatabaseServer(connection).error.isEmpty())
        return false;
    return TIniFile(inipath).write(QStringLiteral("Database"), QStringLiteral("server"), connection.trimmed());
}

QString ProgramDatabaseName()
{
    const TDatabaseServer server = ProgramDatabaseServer();
    if (!server.connection.isEmpty())
        return server.connection;
    // A setting that cannot be used may hold what must not be shown (a password).
    return ProgramDatabaseIsServer() ? QStringLiteral("config.ini [Database] server") : sqlitename;
}

QString ProgramDatabaseUnusable(const QString &cause)
{
    return (ProgramDatabaseIsServer() ? QStringLiteral("数据库服务器无法使用：%1\n%2") : QStringLiteral("数据库文件无法使用：%1\n%2"))
        .arg(ProgramDatabaseName(), cause);
}
