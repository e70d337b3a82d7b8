#pragma once

#include <QString>
#include <QStringList>

class TSQLiteDatabase;

// Creates every missing table and index of the database file in one transaction; an existing
// table is never altered. True when every statement succeeded.
bool AutoCreateTable(const QString &databaseFile);

void CreateTableIfNotExists(TSQLiteDatabase &db, const QString &tableName, const QString &createSQL);
void CreateIndexIfNotExists(TSQLiteDatabase &db, const QString &indexName, const QString &tableName, const QString &column);

// The statements the schema step runs, in order (for tests and tools that check a file).
QStringList SchemaStatements();
