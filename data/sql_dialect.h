#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The few places where PostgreSQL reads the program's SQL differently from SQLite, in one object,
// and the schema written for it from the same table definitions. (The program runs on the
// embedded SQLite file, or on a PostgreSQL server that several tills share.)
class TSqlDialect {
public:
    enum class TEngine { SQLite, PostgreSQL };
    explicit TSqlDialect(TEngine engine) : FEngine(engine) {}
    TEngine engine() const { return FEngine; }

    QString quoteIdentifier(const QString &name) const; // [name] or "name"
    // "?" placeholders as the engine numbers them ($1, $2, … for PostgreSQL), outside quoted texts.
    QString placeholders(const QString &sql) const;
    // A statement the program writes, as the engine reads it: `name` and [name] quoted the
    // engine's way (lower case, as the schema makes them), "?" numbered, and LIKE without regard
    // to the case of Latin letters, as on SQLite. Quoted texts are left as they are.
    QString statement(const QString &sql) const;
    // What an INSERT adds to say the new row's id in its answer ("RETURNING id"); empty where the
    // connection keeps the last id itself.
    QString returningId() const { return FEngine == TEngine::PostgreSQL ? QStringLiteral(" RETURNING id") : QString(); }
    // The embedded file keeps the order history's total and a trigram index of its titles; the
    // server counts and searches with the plain condition.
    bool keepsListHelpers() const { return FEngine == TEngine::SQLite; }
    // A column type of the SQLite schema as the engine declares it; the table and column decide the
    // few columns whose stored values are not what SQLite's loose type says (qor_orders.addtime is
    // a local time text).
    QString columnType(const QString &table, const QString &column, const QString &sqliteType) const;
    // A statement of the SQLite schema (CREATE TABLE, CREATE INDEX) written for the engine.
    QString schemaStatement(const QString &sqliteStatement) const;

private:
    TEngine FEngine;
};

// What the database setting of config.ini says ([Database] server=): empty for the embedded
// qorpos.db, else a PostgreSQL connection string. A password never stands in config.ini: it comes
// from ~/.pgpass or PGPASSWORD.
struct TDatabaseServer {
    QString connection; // empty: the embedded file
    QString error;      // why the setting cannot be used
};
TDatabaseServer ParseDatabaseServer(const QString &setting);

// The whole schema for PostgreSQL: every table of the program with its columns, defaults and
// indexes, in creation order (CREATE … IF NOT EXISTS).

