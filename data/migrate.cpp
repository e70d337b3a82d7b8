#include "data/migrate.h"

#include "data/schema.h"

#include "data/sql_dialect.h"
#include "data/postgres_client.h"
#include "data/database.h"

#include <sqlite3.h>

#include <memory>
#include <optional>

namespace {

// The program's tables on the file, in the order the schema creates them; the history's counts and
// title index are the embedded engine's own.
QStringList programTables(TDatabase &db)
{
    QStringList out;
    TQueryResult t = db.GetTable(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'qor_%' "
                                                "AND name NOT LIKE 'qor_orders_fts%' AND name NOT IN ('qor_orders_total', 'qor_orders_cashier_total') ORDER BY rowid"));
    for (; !t.Eof(); t.Next())
        out << t.FieldAsString(0);
    return out;
}

// A value as the server reads it from text: numbers in full precision, texts as they are.
std::optional<QString> textOf(sqlite3_stmt *st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return QString::number(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT: return QString::number(sqlite3_column_double(st, c), 'g', 17);
    default: return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    }
}

// What must agree on both sides after the copy: rows, the sum of the ids, and the sum of the
// amount columns in cents.
QString checksum(const QString &table, const QStringList &realColumns, const std::function<QString(const QString &)> &value, const TSqlDialect &d)
{
    QString sql = QStringLiteral("SELECT count(*), coalesce(sum(id), 0)");
    for (const QString &c : realColumns)
        sql += QStringLiteral(", coalesce(sum(round(CAST(%1 AS NUMERIC) * 100)), 0)").arg(d.quoteIdentifier(c));
    return value(sql + QStringLiteral(" FROM ") + d.quoteIdentifier(table));
}

} // namespace

namespace migrate {

QList<TMigratedTable> ToServer(TDatabase &from, TPostgresClient &to, const std::function<void(const QString &, qint64)> &progress)
{
    const TSqlDialect pg(TSqlDialect::TEngine::PostgreSQL);
    const TSqlDialect lite(TSqlDialect::TEngine::SQLite);
    if (to.Value(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public' AND table_name LIKE 'qor\\_%'")) != QStringLiteral("0"))
        throw EDatabaseError(QStringLiteral("服务器数据库不是空的：其中已有本程序的数据表"));
    QList<TMigratedTable> done;
    to.ExecSQL(QStringLiteral("BEGIN"));
    try {
        for (const QString &sql : PostgresSchemaStatements() + PostgresSchemaVersionStatements())
            to.ExecSQL(sql);
        for (const QString &table : programTables(from)) {
            QStringList columns, realColumns;
            TQueryResult info = from.GetTable(QStringLiteral("SELECT name, upper(type) FROM pragma_table_info(?) ORDER BY cid"), {table});
            for (; !info.Eof(); info.Next()) {
                columns << info.FieldAsString(0);
                if (info.FieldAsString(1) == QStringLiteral("REAL"))
                    realColumns << info.FieldAsString(0);
            }
            // Row by row through the C API into the server's COPY: a million orders are never held at once.
            sqlite3_stmt *st = nullptr;
            const QByteArray select = QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(lite.quoteIdentifier(table)).toUtf8();
            if (sqlite3_prepare_v2(from.File()->handle(), select.constData(), -1, &st, nullptr) != SQLITE_OK)
                throw EDatabaseError(sqliteFailure(sqlite3_errcode(from.File()->handle())), QString::fromUtf8(sqlite3_errmsg(from.File()->handle())));
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalize(st, sqlite3_finalize);
            const qint64 rows = to.CopyIn(table, columns, [&](QList<std::optional<QString>> &row) {
                if (sqlite3_step(st) != SQLITE_ROW)
                    return false;
                for (int c = 0; c < columns.size(); ++c)
                    row << textOf(st, c);
                return true;
            });
            // New rows on the server go on after the ids the file had.
            to.ExecSQL(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), coalesce((SELECT max(id) FROM %2), 0) + 1, false)")
                           .arg(table, pg.quoteIdentifier(table)));
            // The copy is checked before anything is committed.
            const QString here = checksum(table, realColumns, [&](const QString &sql) {
                TQueryResult t = from.GetTable(sql);
                QStringList v;
                for (int c = 0; c < t.ColCount(); ++c)
                    v << QString::number(static_cast<qint64>(t.FieldAsDouble(c)));
                return v.join(QLatin1Char('|'));
            }, lite);
            const QString there = checksum(table, realColumns, [&](const QString &sql) {
                const auto r = to.Query(sql);
                QStringList v;
                for (const auto &cell : r.value(0))
                    v << QString::number(static_cast<qint64>(cell.value_or(QStringLiteral("0")).toDouble()));
                return v.join(QLatin1Char('|'));
            }, pg);
            if (here != there)
                throw EDatabaseError(QStringLiteral("数据表%1复制后核对不一致（本机 %2，服务器 %3）").arg(table, here, there));
            done << TMigratedTable{table, rows};
            if (progress)
                progress(table, rows);
        }
        to.ExecSQL(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            to.ExecSQL(QStringLiteral("ROLLBACK"));
        } catch (const EDatabaseError &) {
            // the connection is gone: nothing was committed
        }
        throw;
    }
    return done;
}

} // namespace migrate
