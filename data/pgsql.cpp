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
