#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TSQLiteDatabase;

// Creates every missing table and index of the database file in one transaction; an existing
// table is never altered. True when every statement succeeded.
bool AutoCreateTable(const QString &databaseFile);

void CreateTableIfNotExists(TSQLiteDatabase &db, const QString &tableName, const QString &createSQL);
void CreateIndexIfNotExists(TSQLiteDatabase &db, const QString &indexName, const QString &tableName, const QString &column);

// The statements the schema step runs, in order (for tests and tools that check a file).
QStringList SchemaStatements();

// Sample data: 20 tables and 20 dishes marked istest=1, offered while the file has no table at
// all. The question goes to askAddSamples (true for OK); every outcome is a result text.
QString AddTestData(const std::function<bool()> &askAddSamples);
QString AddTestDeskData();
QString AddTestCaipinData();
// Removes every sample table and dish for good; raises ESQLiteException when the file cannot open.
void DeleteTestData();
