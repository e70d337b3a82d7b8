#include "pgsql.h"

#include "pgschema.h"
#include "sqlite.h"

#include <libpq-fe.h>

#include <memory>
#include <vector>

TPgDatabase::TPgDatabase(const QString &connection)
{
    FConn = PQconnectdb(connection.toUtf8().constData());
    if (PQstatus(FConn) != CONNECTION_OK) {
        const QString error = QString::fromUtf8(PQerrorMessage(FConn)).trimmed();
        PQfinish(FConn);
        FConn = nullptr;
        throw ESQLiteException(QStringLiteral("无法连接数据库服务器：") + error);
    }
    PQsetClientEncoding(FConn, "UTF8");
}

TPgDatabase::~TPgDatabase()
{
    PQfinish(FConn);
}

QList<QList<std::optional<QString>>> TPgDatabase::Query(const QString &sql, const QList<std::optional<QString>> &params)
{
    const QByteArray text = TSqlDialect(TSqlDialect::TEngine::PostgreSQL).placeholders(sql).toUtf8();
    std::vector<QByteArray> values;
    std::vector<const char *> pointers;
    values.reserve(static_cast<size_t>(params.size()));
    for (const std::optional<QString> &p : params) {
        values.push_back(p ? p->toUtf8() : QByteArray());
        pointers.push_back(p ? values.back().constData() : nullptr);
    }
    std::unique_ptr<PGresult, void (*)(PGresult *)> r(
        PQexecParams(FConn, text.constData(), static_cast<int>(pointers.size()), nullptr, pointers.data(), nullptr, nullptr, 0), PQclear);
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw ESQLiteException(QString::fromUtf8(PQresultErrorMessage(r.get())).trimmed() + QStringLiteral("\n\"") + sql + QLatin1Char('"'));
    QList<QList<std::optional<QString>>> rows;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        QList<std::optional<QString>> row;
        for (int c = 0; c < PQnfields(r.get()); ++c)
            row << (PQgetisnull(r.get(), i, c) ? std::nullopt : std::optional<QString>(QString::fromUtf8(PQgetvalue(r.get(), i, c))));
        rows << row;
    }
    return rows;
}

void TPgDatabase::ExecSQL(const QString &sql, const QList<std::optional<QString>> &params)
{
    Query(sql, params);
}

QString TPgDatabase::Value(const QString &sql, const QList<std::optional<QString>> &params)
{
    const auto rows = Query(sql, params);
    return rows.isEmpty() || rows[0].isEmpty() ? QString() : rows[0][0].value_or(QString());
}

void TPgDatabase::Listen(const QString &channel)
{
    ExecSQL(QStringLiteral("LISTEN ") + TSqlDialect(TSqlDialect::TEngine::PostgreSQL).quoteIdentifier(channel));
}

void TPgDatabase::Notify(const QString &channel, const QString &payload)
{
    ExecSQL(QStringLiteral("SELECT pg_notify(?, ?)"), {channel, payload});
}

int TPgDatabase::socket() const
{
    return PQsocket(FConn);
}

QStringList TPgDatabase::TakeNotifications()
{
    QStringList out;
    if (!PQconsumeInput(FConn))
        throw ESQLiteException(QString::fromUtf8(PQerrorMessage(FConn)).trimmed());
    const int self = PQbackendPID(FConn);
    while (PGnotify *n = PQnotifies(FConn)) {
        if (n->be_pid != self) // what this connection wrote is no news to it
            out << QString::fromUtf8(n->extra);
        PQfreemem(n);
    }
    return out;
}

qint64 TPgDatabase::CopyIn(const QString &table, const QStringList &columns, const std::function<bool(QList<std::optional<QString>> &)> &next)
{
    const TSqlDialect pg(TSqlDialect::TEngine::PostgreSQL);
    QStringList quoted;
    for (const QString &c : columns)
        quoted << pg.quoteIdentifier(c);
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(pg.quoteIdentifier(table), quoted.join(QLatin1Char(','))).toUtf8();
    {
        std::unique_ptr<PGresult, void (*)(PGresult *)> r(PQexec(FConn, sql.constData()), PQclear);
        if (PQresultStatus(r.get()) != PGRES_COPY_IN)
            throw ESQLiteException(QString::fromUtf8(PQresultErrorMessage(r.get())).trimmed());
    }
    qint64 rows = 0;
    QByteArray buffer;
    bool failed = false;
    auto flush = [&] {
        if (!buffer.isEmpty() && PQputCopyData(FConn, buffer.constData(), static_cast<int>(buffer.size())) != 1)
            failed = true;
        buffer.clear();
    };
    QList<std::optional<QString>> row;
    while (!failed) {
        row.clear();
        if (!next(row))
            break;
        // The text format: tab between fields, \N for NULL, backslash escapes in the values.
        for (int i = 0; i < row.size(); ++i) {
            if (i)
                buffer += '\t';
            if (!row[i]) {
                buffer += "\\N";
                continue;
            }
            for (char ch : row[i]->toUtf8()) {
                switch (ch) {
                case '\\': buffer += "\\\\"; break;
                case '\t': buffer += "\\t"; break;
                case '\n': buffer += "\\n"; break;
                case '\r': buffer += "\\r"; break;
                default: buffer += ch;
                }
            }
        }
        buffer += '\n';
        ++rows;
        if (buffer.size() > (1 << 20))
            flush();
    }
    flush();
    PQputCopyEnd(FConn, failed ? "the copy was broken off" : nullptr);
    QString error;
    while (PGresult *r = PQgetResult(FConn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
    }
    if (failed || !error.isEmpty())
        throw ESQLiteException(error.isEmpty() ? QString::fromUtf8(PQerrorMessage(FConn)).trimmed() : error);
    return rows;
}
