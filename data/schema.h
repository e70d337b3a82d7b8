#pragma once

#include <QString>
#include <QList>
#include <QStringList>

#include <functional>

class TDatabase;

// Brings the database to this program's schema: the numbered steps it has not had yet, one list
// for both engines (the version is the file's PRAGMA user_version, the server's
// qor_schema_version), each step a unit of work of its own; on the file the first version's
// tables and indexes are made again wherever one is missing. Existing data is kept (steps only
// add). True when every step succeeded; a failed step leaves the database at the step before.
bool AutoCreateTable(const QString &databaseFile);
bool AutoCreateTable(const QString &databaseFile, QString *error); // the failing step's message
bool AutoCreateTable(TDatabase &db, QString *error);          // on a connection already open

// What keeps the program from working on this open file, before anything is written to it: a
// read-only file, or a database of another program (tables, none of them ours). Empty when the
// file can be used.
QString CheckProgramDatabase(TDatabase &db);

// The schema version this program writes; a database at a later version is left as it is.
int CurrentSchemaVersion();
int SchemaVersion(TDatabase &db);
// A database as the program of that schema version made it (for tests and tools): the steps up
// to it, in one unit of work.
bool MakeSchemaUpTo(TDatabase &db, int version);
// The whole schema as the server reads it, every step in order (a copy of a file into an empty
// server makes it so), and the statements that record it as the current version.
QStringList PostgresSchemaStatements();
QStringList PostgresSchemaVersionStatements();
// Adds a column when the table lacks it (the additive change of an upgrade step).
void AddColumnIfMissing(TDatabase &db, const QString &table, const QString &column, const QString &declaration);

void CreateTableIfNotExists(TDatabase &db, const QString &tableName, const QString &createSQL);
void CreateIndexIfNotExists(TDatabase &db, const QString &indexName, const QString &tableName, const QString &column);

// The statements the schema step runs, in order (for tests and tools that check a file): the
// tables as the first version made them.
QStringList SchemaStatements();
// The columns later versions add to them, in order: table, column, declaration.
QList<QStringList> AddedColumns();
// The program's own later tables and their indexes (shifts, the members' ledger, the report's
// indexes) as they are created.
QStringList ProgramTableStatements();

// Sample data: 20 tables and 20 dishes marked istest=1, offered while the file has no table at
// all. The question goes to askAddSamples (true for OK); every outcome is a result text.
QString AddTestData(const std::function<bool()> &askAddSamples);
QString AddTestData(TDatabase &db, const std::function<bool()> &askAddSamples); // asks on this connection
QString AddTestDeskData();
QString AddTestDeskData(TDatabase &db);
QString AddTestCaipinData();
QString AddTestCaipinData(TDatabase &db);
// The names the sample tables and dishes are made with (a sample renamed since is the restaurant's
// own); the removal of the samples is the owner's (admin::DeleteSampleData).
QStringList SampleDeskTitles();
QStringList SampleDishTitles();
