#include "programdb.h"

#include "paths.h"
#include "setorloadini.h"
#include "sqlite.h"

TDatabaseServer ProgramDatabaseServer()
{
    return ParseDatabaseServer(TIniFile(inipath).value(QStringLiteral("Database"), QStringLiteral("server")).value_or(QString()));
}

std::unique_ptr<TSQLiteDatabase> OpenProgramDatabase()
{
    const TDatabaseServer server = ProgramDatabaseServer();
    if (!server.error.isEmpty())
        throw ESQLiteException(server.error);
    return std::make_unique<TSQLiteDatabase>(sqlitename, TServerConnection{server.connection});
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
    return server.connection.isEmpty() ? sqlitename : server.connection;
}
