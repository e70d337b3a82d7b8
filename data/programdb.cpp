/*
 * Turns one config.ini setting into an open database connection: the text is read afresh at each
 * call, parsed, and passed on with the file name to TSQLiteDatabase, which opens the file when the
 * connection text is empty.
 */
#include "programdb.h"

#include "paths.h"
#include "setorloadini.h"
#include "sqlite.h"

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

std::unique_ptr<TSQLiteDatabase> OpenProgramDatabase()
{
    const TDatabaseServer server = ProgramDatabaseServer();
    // A setting that does not parse stops here, so a mistyped server never leads to work on the
    // local file instead.
    if (!server.error.isEmpty())
        throw ESQLiteException(server.error);
    return std::make_unique<TSQLiteDatabase>(sqlitename, TServerConnection{server.connection});
}

bool SaveProgramDatabaseServer(const QString &connection)
{
    // Parsed before writing, so text that cannot be used leaves config.ini as it was.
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
