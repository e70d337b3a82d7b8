/*
 * Runs the data layer's SQL on a PostgreSQL server through one libpq connection and gives the
 * answers in the SQLite layer's types. Table and Stream take SQL in the program's SQLite manner,
 * translate it through a cache and convert the rows with tableOf; Query, ExecSQL and Value only
 * number the placeholders and return text. Errors surface as ESQLiteException. All methods share
 * FConn, so the multi-step exchanges, CopyIn and Stream, must collect every result before another
 * statement can run. FChannels keeps the subscriptions so that Reconnect can renew them.
 */
#include "pgsql.h"

#include "pgschema.h"
#include "sqlite.h"

#include <libpq-fe.h>

#include <QLocale>

#include <exception>
#include <memory>
#include <vector>

TPgDatabase::TPgDatabase(const QString &connection)
{
    // A till on a network must not hang for minutes when the server or a cable goes: a connection
    // is given up after 5 s, and one whose answers stop coming is found out within about 15 s. The
    // connection text comes last, so what it says wins.
    const QByteArray text = connection.toUtf8();
    // The two arrays run in parallel and end with a null. The time limits are in seconds, except
    // tcp_user_timeout, which is in milliseconds.
    const char *const keywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout", "dbname", nullptr};
    const char *const values[] = {"5", "10", "5", "2", "15000", text.constData(), nullptr};
    // The last argument, 1, lets libpq expand the dbname entry as a whole connection string
    // instead of taking it as a plain name.
    FConn = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(FConn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it. The
        // destructor does not run after a throw from here.
        const QString error = QString::fromUtf8(PQerrorMessage(FConn)).trimmed();
        PQfinish(FConn);
        FConn = nullptr;
        throw ESQLiteException(QStringLiteral("无法连接数据库服务器：") + error);
    }
    // Texts are converted with toUtf8 and fromUtf8 throughout, so the session must use the same
    // encoding.
    PQsetClientEncoding(FConn, "UTF8");
    PQsetNoticeProcessor(FConn, [](void *, const char *) {}, nullptr); // "already exists, skipping" and the like
}

TPgDatabase::~TPgDatabase()
{
    PQfinish(FConn);
}

namespace {
// The kinds of the server's built-in types (pg_type oids) as the data layer reads them.
TSQLiteKind kindOfType(Oid type)
{
    switch (type) {
    case 16: // bool
    case 20: // int8
    case 21: // int2
    case 23: // int4
    case 26: // oid
        return TSQLiteKind::Integer;
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return TSQLiteKind::Float;
    case 17: // bytea
        return TSQLiteKind::Blob;
    // Types not listed, dates and times among them, are passed on as the server's text.
    default:
        return TSQLiteKind::Text;
    }
}

// The values of a statement as the server takes them: text, NULL as none.
struct TBoundValues {
    std::vector<QByteArray> values;
    // These point into the byte arrays of values, so the object must outlive the libpq call that
    // reads them.
    std::vector<const char *> pointers;
    explicit TBoundValues(const QList<TSQLiteParam> &params)
    {
        values.reserve(static_cast<size_t>(params.size())); // no reallocation: the pointers stay good
        for (const TSQLiteParam &p : params) {
            if (const auto *iv = std::get_if<qint64>(&p))
                values.push_back(QByteArray::number(*iv));
            else if (const auto *dv = std::get_if<double>(&p))
                values.push_back(QByteArray::number(*dv, 'g', QLocale::FloatingPointShortest));
            else if (const auto *sv = std::get_if<QString>(&p))
                values.push_back(sv->toUtf8());
            else
                values.push_back(QByteArray());
            // A NULL still takes an empty slot in values, which keeps both lists in step. Its
            // pointer is null, while an empty text points to an empty string, so the server can
            // tell them apart.
            pointers.push_back(std::holds_alternative<std::monostate>(p) ? nullptr : values.back().constData());
        }
    }
    int count() const { return static_cast<int>(pointers.size()); }
};

// The server's error as the data layer says it; another till holding its turn past the wait reads
// as on the file: the database is busy.
QString errorOf(const PGresult *r, pg_conn *conn, const QString &sql)
{
    // Without a result, as when sending failed, only the connection can say what went wrong.
    QString message = r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    // 55P03 is a lock not available in time, 40P01 a detected deadlock; both get SQLite's wording
    // for a locked database in front.
    if (state && (qstrcmp(state, "55P03") == 0 || qstrcmp(state, "40P01") == 0))
        message = QStringLiteral("database is locked (") + message + QLatin1Char(')');
    // Quotes the statement as the caller wrote it, not its translation. The two-argument arg()
    // fills both places at once, so a percent sign in the SQL is not taken for a placeholder.
    return QStringLiteral("Error executing SQL statement.\r\"%1\": %2").arg(sql, message);
}

// The rows of a result, kind by kind.
TSQLiteTable tableOf(const PGresult *r)
{
    const int rows = PQntuples(r);
    const int cols = PQnfields(r);
    QStringList names;
    QVector<TSQLiteKind> kinds;
    // Names and kinds are filled only when there are rows; an empty result yields a table without
    // column names.
    if (rows > 0)
        for (int c = 0; c < cols; ++c) {
            names << QString::fromUtf8(PQfname(r, c)).toUpper();
            kinds << kindOfType(PQftype(r, c));
        }
    QVector<TSQLiteValue> cells;
    cells.reserve(static_cast<qsizetype>(rows) * cols);
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < cols; ++c) {
            if (PQgetisnull(r, i, c)) {
                cells.append(std::monostate{});
                continue;
            }
            const char *v = PQgetvalue(r, i, c);
            const int length = PQgetlength(r, i, c);
            switch (kinds[c]) {
            case TSQLiteKind::Integer:
                // The server writes booleans as "t" and "f", which become 1 and 0; other values of
                // this kind are digits. The raw data is not copied, which is fine while the result
                // is alive.
                cells.append(*v == 't' ? qint64(1) : *v == 'f' ? qint64(0) : QByteArray::fromRawData(v, length).toLongLong());
                break;
            case TSQLiteKind::Float: {
                // A whole numeric (a sum of integers) reads as an integer, as SQLite gives it.
                const QByteArray text = QByteArray::fromRawData(v, length);
                // A numeric "12" becomes the integer 12 and "12.50" the double 12.5; float4 and
                // float8 values stay doubles even when whole.
                if (PQftype(r, c) == 1700 && !text.contains('.'))
                    cells.append(text.toLongLong());
                else
                    cells.append(text.toDouble());
                break;
            }
            case TSQLiteKind::Blob: {
                size_t n = 0;
                // The decoded length comes back in n, so zero bytes inside the value survive.
                // libpq allocates the buffer, and it is freed once QByteArray has copied it.
                unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &n);
                cells.append(QByteArray(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(n)));
                PQfreemem(bytes);
                break;
            }
            default:
                cells.append(QString::fromUtf8(v, length));
            }
        }
    return TSQLiteTable(names, kinds, cells, rows);
}
} // namespace

// The server gets text; sql serves only the error message.
TPgDatabase::TResult TPgDatabase::run(const QByteArray &text, const QString &sql, const QList<TSQLiteParam> &params)
{
    const TBoundValues bound(params);
    // No parameter types are given, so the server infers them from the statement. The result is
    // owned from here on, so the throw below frees it as well.
    TResult r(PQexecParams(FConn, text.constData(), bound.count(), nullptr, bound.pointers.data(), nullptr, nullptr, 0), PQclear);
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw ESQLiteException(errorOf(r.get(), FConn, sql));
    return r;
}

QList<QList<std::optional<QString>>> TPgDatabase::Query(const QString &sql, const QList<std::optional<QString>> &params)
{
    QList<TSQLiteParam> values;
    for (const std::optional<QString> &p : params)
        values << (p ? TSQLiteParam(*p) : TSQLiteParam());
    // Only the "?" marks are changed: identifiers and LIKE must already be written the PostgreSQL
    // way, unlike in Table.
    const TResult r = run(TSqlDialect(TSqlDialect::TEngine::PostgreSQL).placeholders(sql).toUtf8(), sql, values);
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
    // No row, no column and a NULL all give an empty string, so a caller cannot tell them apart.
    return rows.isEmpty() || rows[0].isEmpty() ? QString() : rows[0][0].value_or(QString());
}

void TPgDatabase::Listen(const QString &channel)
{
    // Remembered once each, for Reconnect to subscribe again.
    if (!FChannels.contains(channel))
        FChannels << channel;
    // LISTEN takes an identifier, not a bound value, so the name is quoted into the statement.
    ExecSQL(QStringLiteral("LISTEN ") + TSqlDialect(TSqlDialect::TEngine::PostgreSQL).quoteIdentifier(channel));
}

void TPgDatabase::Notify(const QString &channel, const QString &payload)
{
    // The function form is used because NOTIFY itself accepts no bound parameters. Inside a
    // transaction the message goes out only at the commit.
    ExecSQL(QStringLiteral("SELECT pg_notify(?, ?)"), {channel, payload});
}

int TPgDatabase::socket() const
{
    // The number can change after Reconnect, so a watcher has to compare it with the one it
    // listens on.
    return PQsocket(FConn);
}

QStringList TPgDatabase::TakeNotifications()
{
    QStringList out;
    // PQnotifies does not read the socket itself; this call takes in what has arrived, without
    // waiting for more.
    if (!PQconsumeInput(FConn))
        throw ESQLiteException(QString::fromUtf8(PQerrorMessage(FConn)).trimmed());
    // Asked for on each call because a new connection has a new backend process.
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
        // From this state until the copy is ended, the connection takes no other statement, so
        // next must read its rows from elsewhere.
        if (PQresultStatus(r.get()) != PGRES_COPY_IN)
            throw ESQLiteException(QString::fromUtf8(PQresultErrorMessage(r.get())).trimmed());
    }
    qint64 rows = 0;
    QByteArray buffer;
    bool failed = false;
    auto flush = [&] {
        // The size fits an int because the buffer is sent soon after passing 1 MiB; only the last
        // row can carry it beyond that.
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
            // A text that really reads \N is sent as \\N, since its backslash is escaped below, so
            // it cannot be mistaken for NULL.
            if (!row[i]) {
                buffer += "\\N";
                continue;
            }
            // Working byte by byte is correct for UTF-8: the bytes of multi-byte characters are
            // all above the ASCII range and never equal one of the escaped characters.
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
    // A message instead of null makes the server fail the COPY, so none of its rows are kept.
    PQputCopyEnd(FConn, failed ? "the copy was broken off" : nullptr);
    QString error;
    // The results are read until null even after an error; otherwise the connection would stay
    // busy and refuse the next statement.
    while (PGresult *r = PQgetResult(FConn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
    }
    if (failed || !error.isEmpty())
        throw ESQLiteException(error.isEmpty() ? QString::fromUtf8(PQerrorMessage(FConn)).trimmed() : error);
    return rows;
}


const QByteArray &TPgDatabase::translated(const QString &sql)
{
    auto cached = FStatements.constFind(sql);
    if (cached == FStatements.cend()) {
        // The cache is emptied as a whole once it holds 513 statements. Values are bound rather
        // than written into the SQL, so the same statement with other values uses the same entry.
        if (FStatements.size() > 512)
            FStatements.clear();
        cached = FStatements.insert(sql, TSqlDialect(TSqlDialect::TEngine::PostgreSQL).statement(sql).toUtf8());
    }
    // The reference points into the cache and holds only until a later call inserts or clears.
    return *cached;
}

TSQLiteTable TPgDatabase::Table(const QString &sql, const QList<TSQLiteParam> &params, qint64 *changes)
{
    const TResult r = run(translated(sql), sql, params);
    if (changes) {
        // The count comes as text: "3" gives 3, and the empty string of a statement without a
        // count gives 0.
        const char *n = PQcmdTuples(r.get());
        *changes = n && *n ? QByteArray(n).toLongLong() : 0;
    }
    return tableOf(r.get());
}

void TPgDatabase::Stream(const QString &sql, const QList<TSQLiteParam> &params, const std::function<void(const TSQLiteTable &)> &onRow)
{
    const TBoundValues bound(params);
    if (!PQsendQueryParams(FConn, translated(sql).constData(), bound.count(), nullptr, bound.pointers.data(), nullptr, nullptr, 0))
        throw ESQLiteException(errorOf(nullptr, FConn, sql));
    // Has to follow the sending directly, before the first result is fetched; libpq then delivers
    // each row as a result of its own instead of collecting them all.
    PQsetSingleRowMode(FConn);
    QString error;
    std::exception_ptr failed;
    // Every result is taken, whatever happens to one row: the connection is then free again.
    while (PGresult *r = PQgetResult(FConn)) {
        const ExecStatusType status = PQresultStatus(r);
        // After the first failure the remaining rows are still fetched but no longer passed on.
        // The callback cannot use this connection, which is busy until the loop ends.
        if (status == PGRES_SINGLE_TUPLE && !failed && error.isEmpty()) {
            try {
                onRow(tableOf(r));
            } catch (...) {
                failed = std::current_exception();
            }
        } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            error = errorOf(r, FConn, sql);
        }
        PQclear(r);
    }
    // An exception from the callback goes before an error of the server, and reaches the caller
    // with its own type.
    if (failed)
        std::rethrow_exception(failed);
    if (!error.isEmpty())
        throw ESQLiteException(error);
}

bool TPgDatabase::ConnectionLost() const
{
    // This is the state libpq last noted; nothing is sent to find out, so a break shows only after
    // a statement or a read has failed.
    return PQstatus(FConn) == CONNECTION_BAD;
}

void TPgDatabase::Reconnect()
{
    // Connects again with the parameters of the first connection. Encoding and subscriptions
    // belong to the old session, so both are set again below; notifications sent in between are
    // lost.
    PQreset(FConn);
    if (PQstatus(FConn) != CONNECTION_OK)
        throw ESQLiteException(QStringLiteral("无法连接数据库服务器：") + QString::fromUtf8(PQerrorMessage(FConn)).trimmed());
    PQsetClientEncoding(FConn, "UTF8");
    for (const QString &channel : std::as_const(FChannels))
        ExecSQL(QStringLiteral("LISTEN ") + TSqlDialect(TSqlDialect::TEngine::PostgreSQL).quoteIdentifier(channel));
}

bool TPgDatabase::InTransaction() const
{
    const PGTransactionStatusType s = PQtransactionStatus(FConn);
    // A failed transaction counts too, since the server refuses further statements until it is
    // rolled back. A lost connection has an unknown status and gives false.
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}
