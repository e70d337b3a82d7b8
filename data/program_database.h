#pragma once

#include "data/sql_dialect.h"

#include <QString>

#include <memory>

class TDatabase;

// Where the program's data lives: the embedded qorpos.db of the program folder, or the PostgreSQL
// server that config.ini names ([Database] server=) for several tills of one restaurant.
TDatabaseServer ProgramDatabaseServer();
bool ProgramDatabaseIsServer(); // config.ini names a server, usable or not
// The program's connection, on the file or the server; raises EDatabaseError when the setting is
// wrong or the database cannot be reached.
std::unique_ptr<TDatabase> OpenProgramDatabase();
// Tightens what the program keeps beside it to its owner: the folder and qorpos.db (with its
// -wal and -shm), config.ini, the backup folder and the backups in it. Called at start; nothing
// is changed for a till whose data is on a server.
void SecureProgramFiles();
// The program's connection made ready for work: its files tightened, the file checked to be the
// program's own and writable, its journal durable and its tables those of this version. Null with
// the cause (for ProgramDatabaseUnusable) when it cannot be used.
std::unique_ptr<TDatabase> OpenUsableProgramDatabase(QString *cause);
// Writes [Database] server= (the program uses it from its next start); false when it cannot.
bool SaveProgramDatabaseServer(const QString &connection);
// What messages name: the file, or the server's address (it never holds a password).
QString ProgramDatabaseName();
// The sentence a start that cannot use its database shows: which file or server, and why.
QString ProgramDatabaseUnusable(const QString &cause);
