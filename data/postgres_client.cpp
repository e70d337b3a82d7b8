/*
 * Runs SQL on a PostgreSQL server through libpq, which is loaded with dlopen at the first use.
 * Query and Table send a statement through run, which waits in awaitAnswer before it takes a
 * result, so that a silent network ends in an error and not in a hang. Stream does its own sending
 * but shares the same wait, and CopyIn feeds rows into the server's COPY. Failures are sorted into
 * TDbFailure kinds by SQLSTATE or, without one, by the connection's state. The object holds one
 * connection, and a statement's results must be read to the end before the next one can be sent.
 * The channels given to Listen are remembered, because Reconnect has to ask for them again.
 */
#include "data/postgres_client.h"

#include "data/sql_dialect.h"
#include "data/database.h"

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QLocale>

#include <algorithm>
#include <exception>
#include <memory>
#include <type_traits>
#include <vector>

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>

namespace {
// The server's client library is loaded the first time a till talks to a server, never at the
// start of one on the embedded file: libpq brings Kerberos, LDAP and TLS with it. Every call of it
// goes through this table.
struct TLibpq {
    // The types are taken from libpq's own header, so a call through the table is checked by the
    // compiler like a direct one. A field added here also needs its load line in libpq(), or it
    // stays null.
    decltype(&::PQbackendPID) PQbackendPID = nullptr;
    decltype(&::PQclear) PQclear = nullptr;
    decltype(&::PQcmdTuples) PQcmdTuples = nullptr;
    decltype(&::PQconnectdbParams) PQconnectdbParams = nullptr;
    decltype(&::PQconsumeInput) PQconsumeInput = nullptr;
    decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
    decltype(&::PQexec) PQexec = nullptr;
    decltype(&::PQexecParams) PQexecParams = nullptr;
    decltype(&::PQfinish) PQfinish = nullptr;
    decltype(&::PQfname) PQfname = nullptr;
    decltype(&::PQfreemem) PQfreemem = nullptr;
    decltype(&::PQftype) PQftype = nullptr;
    decltype(&::PQisBusy) PQisBusy = nullptr;
    decltype(&::PQgetResult) PQgetResult = nullptr;
    decltype(&::PQgetisnull) PQgetisnull = nullptr;
    decltype(&::PQgetlength) PQgetlength = nullptr;
    decltype(&::PQgetvalue) PQgetvalue = nullptr;
    decltype(&::PQnfields) PQnfields = nullptr;
    decltype(&::PQnotifies) PQnotifies = nullptr;
    decltype(&::PQntuples) PQntuples = nullptr;
    decltype(&::PQputCopyData) PQputCopyData = nullptr;
    decltype(&::PQputCopyEnd) PQputCopyEnd = nullptr;
    decltype(&::PQreset) PQreset = nullptr;
    decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage = nullptr;
    decltype(&::PQresultStatus) PQresultStatus = nullptr;
    decltype(&::PQsendQueryParams) PQsendQueryParams = nullptr;
    decltype(&::PQsetClientEncoding) PQsetClientEncoding = nullptr;
    decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor = nullptr;
    decltype(&::PQsetSingleRowMode) PQsetSingleRowMode = nullptr;
    decltype(&::PQsocket) PQsocket = nullptr;
    decltype(&::PQstatus) PQstatus = nullptr;
    decltype(&::PQtransactionStatus) PQtransactionStatus = nullptr;
    decltype(&::PQunescapeBytea) PQunescapeBytea = nullptr;
};

// The table is filled once, on the first call, and C++ makes other threads wait for it meanwhile.
// If loading throws, the static stays unset and the next call tries again.
const TLibpq &libpq()
{
    static const TLibpq loaded = [] {
        TLibpq l;
        // The handle is not kept or closed: the library has to stay loaded as long as the pointers
        // are in use, which is until the program ends.
        void *handle = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw EDatabaseError(QStringLiteral("无法加载数据库服务器的客户端库 libpq.so.5（请安装 libpq5）：") + QString::fromLocal8Bit(dlerror()));
        // The cast target comes from the field itself, so one lambda serves all the signatures. A
        // missing symbol is raised here by name and is not met later as a call through null.
        auto load = [handle](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
            if (!function)
                throw EDatabaseError(QStringLiteral("数据库服务器的客户端库缺少 ") + QString::fromLatin1(name));
        };
        load(l.PQbackendPID, "PQbackendPID");
        load(l.PQclear, "PQclear");
        load(l.PQcmdTuples, "PQcmdTuples");
        load(l.PQconnectdbParams, "PQconnectdbParams");
        load(l.PQconsumeInput, "PQconsumeInput");
        load(l.PQerrorMessage, "PQerrorMessage");
        load(l.PQexec, "PQexec");
        load(l.PQexecParams, "PQexecParams");
        load(l.PQfinish, "PQfinish");
        load(l.PQfname, "PQfname");
        load(l.PQfreemem, "PQfreemem");
        load(l.PQftype, "PQftype");
        load(l.PQisBusy, "PQisBusy");
        load(l.PQgetResult, "PQgetResult");
        load(l.PQgetisnull, "PQgetisnull");
        load(l.PQgetlength, "PQgetlength");
        load(l.PQgetvalue, "PQgetvalue");
        load(l.PQnfields, "PQnfields");
        load(l.PQnotifies, "PQnotifies");
        load(l.PQntuples, "PQntuples");
        load(l.PQputCopyData, "PQputCopyData");
        load(l.PQputCopyEnd, "PQputCopyEnd");
        load(l.PQreset, "PQreset");
        load(l.PQresultErrorField, "PQresultErrorField");
        load(l.PQresultErrorMessage, "PQresultErrorMessage");
        load(l.PQresultStatus, "PQresultStatus");
        load(l.PQsendQueryParams, "PQsendQueryParams");
        load(l.PQsetClientEncoding, "PQsetClientEncoding");
        load(l.PQsetNoticeProcessor, "PQsetNoticeProcessor");
        load(l.PQsetSingleRowMode, "PQsetSingleRowMode");
        load(l.PQsocket, "PQsocket");
        load(l.PQstatus, "PQstatus");
        load(l.PQtransactionStatus, "PQtransactionStatus");
        load(l.PQunescapeBytea, "PQunescapeBytea");
        return l;
    }();
    return loaded;
}
} // namespace

namespace {
// Declared ahead because the constructor uses it before its definition further down.
TDbFailure connectFailure(const QString &said);
} // namespace

TPostgresClient::TPostgresClient(const QString &connection)
{
    // A till on a network must not hang for minutes when the server or a cable goes: a connection
    // is given up after 5 s, a dead peer is found out within about 9 s, and a statement whose answer
    // does not come within 10 s is given up (awaitAnswer). The connection text comes last, so what it
    // says wins.
    const QByteArray text = connection.toUtf8();
    // Every statement has a deadline of its own on the server too (8 s), below the till's (10 s).
    const char *const keywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout", "options", "dbname", nullptr};
    // The keepalive figures give the 9 s: 5 s idle, then 2 probes 2 s apart, 5 + 2 * 2 = 9.
    // tcp_user_timeout sets the same 9000 ms for data sent but not acknowledged, where keepalive
    // probes do not help.
    const char *const values[] = {"5", "5", "2", "2", "9000", "-c statement_timeout=8000", text.constData(), nullptr};
    // The last argument lets libpq read dbname as a whole connection string. With "host=a
    // connect_timeout=2" in it, the 2 replaces the 5 above; an options entry there likewise
    // replaces the whole options value, statement_timeout included.
    FConn = libpq().PQconnectdbParams(keywords, values, 1);
    if (libpq().PQstatus(FConn) != CONNECTION_OK) {
        const QString error = QString::fromUtf8(libpq().PQerrorMessage(FConn)).trimmed();
        // A failed connection still has an object to free, and the destructor does not run when
        // the constructor throws. The message is copied out first, since it belongs to that
        // object.
        libpq().PQfinish(FConn);
        FConn = nullptr;
        throw EDatabaseError(connectFailure(error), QStringLiteral("无法连接数据库服务器：") + error);
    }
    // Texts are sent with toUtf8 and read with fromUtf8 throughout, so the session must speak
    // UTF-8 whatever the server's or the environment's default is.
    libpq().PQsetClientEncoding(FConn, "UTF8");
    libpq().PQsetNoticeProcessor(FConn, [](void *, const char *) {}, nullptr); // "already exists, skipping" and the like
}

TPostgresClient::~TPostgresClient()
{
    libpq().PQfinish(FConn);
}

namespace {
// The kinds of the server's built-in types (pg_type oids) as the data layer reads them.
TDbKind kindOfType(Oid type)
{
    switch (type) {
    case 16: // bool
    case 20: // int8
    case 21: // int2
    case 23: // int4
    case 26: // oid
        return TDbKind::Integer;
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return TDbKind::Float;
    case 17: // bytea
        return TDbKind::Blob;
    // Everything not listed, such as dates and timestamps, is handed on as the text the server
    // wrote.
    default:
        return TDbKind::Text;
    }
}

// The values of a statement as the server takes them: text, NULL as none.
struct TBoundValues {
    // Owns the bytes the pointers refer to, so the object must live until libpq has taken the
    // parameters. NULL gets an entry too, which keeps both vectors at the same index.
    std::vector<QByteArray> values;
    std::vector<const char *> pointers;
    explicit TBoundValues(const QList<TDbParam> &params)
    {
        values.reserve(static_cast<size_t>(params.size())); // no reallocation: the pointers stay good
        for (const TDbParam &p : params) {
            if (const auto *iv = std::get_if<qint64>(&p))
                values.push_back(QByteArray::number(*iv));
            else if (const auto *dv = std::get_if<double>(&p))
                values.push_back(QByteArray::number(*dv, 'g', QLocale::FloatingPointShortest));
            else if (const auto *sv = std::get_if<QString>(&p))
                values.push_back(sv->toUtf8());
            else
                values.push_back(QByteArray());
            // NULL alone becomes a null pointer. An empty string keeps a pointer to an empty text,
            // so the server can tell the two apart.
            pointers.push_back(std::holds_alternative<std::monostate>(p) ? nullptr : values.back().constData());
        }
    }
    int count() const { return static_cast<int>(pointers.size()); }
};

// The kind of a failed connection, from what libpq said of it.
TDbFailure connectFailure(const QString &said)
{
    // The login texts are looked for first; a message that matches nothing here ends as
    // ServerUnreachable.
    if (said.contains(QStringLiteral("password")) || said.contains(QStringLiteral("authentication")) || said.contains(QStringLiteral("role \"")))
        return TDbFailure::ServerLogin;
    if (said.contains(QStringLiteral("Connection refused")))
        return TDbFailure::ServerRefused;
    return TDbFailure::ServerUnreachable;
}

// The kind of a failed statement: by its SQLSTATE, or, with none, by the connection's state.
TDbFailure statementFailure(const PGresult *r, pg_conn *conn)
{
    // There is no result when the sending itself failed, and a result made by libpq on its own
    // side carries no SQLSTATE. Both cases go by the connection's state.
    const char *state = r ? libpq().PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (!state)
        return libpq().PQstatus(conn) == CONNECTION_BAD ? TDbFailure::ServerGone : TDbFailure::Other;
    const QByteArray code(state);
    // A lock not granted in time, or a deadlock the server broke up: in both another transaction
    // was in the way.
    if (code == "55P03" || code == "40P01")
        return TDbFailure::Busy;
    // A cancelled statement, which is also what the server reports when statement_timeout runs
    // out.
    if (code == "57014")
        return TDbFailure::ServerTimeout;
    if (code == "53100")
        return TDbFailure::Full;
    if (code == "25006")
        return TDbFailure::ReadOnly;
    // Class 08 holds the connection errors, and the 57P codes tell of a server shutting down,
    // crashed or not yet ready.
    if (code.startsWith("08") || code.startsWith("57P"))
        return TDbFailure::ServerGone;
    if (code.startsWith("28"))
        return TDbFailure::ServerLogin;
    return TDbFailure::Other;
}

// The server's error as the data layer raises it; another till holding its turn past the wait
// reads as on the file: the database is busy.
EDatabaseError errorOf(const PGresult *r, pg_conn *conn, const QString &sql)
{
    // Without a result the reason is found on the connection.
    QString message = r ? QString::fromUtf8(libpq().PQresultErrorMessage(r)).trimmed() : QString::fromUtf8(libpq().PQerrorMessage(conn)).trimmed();
    const TDbFailure failure = statementFailure(r, conn);
    if (failure == TDbFailure::Busy)
        message = QStringLiteral("database is locked (") + message + QLatin1Char(')');
    return EDatabaseError(failure, QStringLiteral("Error executing SQL statement.\r\"%1\": %2").arg(sql, message));
}

// The rows of a result, kind by kind.
TQueryResult tableOf(const PGresult *r)
{
    const int rows = libpq().PQntuples(r);
    const int cols = libpq().PQnfields(r);
    QStringList names;
    QVector<TDbKind> kinds;
    // A result without rows gets no names or kinds, so a caller cannot read the column names from
    // an empty table.
    if (rows > 0)
        for (int c = 0; c < cols; ++c) {
            // PostgreSQL folds unquoted names to lower case; here they become upper case, so a
            // column total is named TOTAL.
            names << QString::fromUtf8(libpq().PQfname(r, c)).toUpper();
            kinds << kindOfType(libpq().PQftype(r, c));
        }
    QVector<TDbValue> cells;
    // Widened before multiplying, so that rows times columns is not computed in int. The cells lie
    // row after row: row i, column c is at i * cols + c.
    cells.reserve(static_cast<qsizetype>(rows) * cols);
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < cols; ++c) {
            if (libpq().PQgetisnull(r, i, c)) {
                cells.append(std::monostate{});
                continue;
            }
            const char *v = libpq().PQgetvalue(r, i, c);
            const int length = libpq().PQgetlength(r, i, c);
            switch (kinds[c]) {
            case TDbKind::Integer:
                // A bool arrives as "t" or "f", while the integer types arrive as digits, so the
                // first character decides. fromRawData copies nothing, which is fine while the
                // result is alive.
                cells.append(*v == 't' ? qint64(1) : *v == 'f' ? qint64(0) : QByteArray::fromRawData(v, length).toLongLong());
                break;
            case TDbKind::Float: {
                // A whole numeric (a sum of integers) reads as an integer, as SQLite gives it.
                const QByteArray text = QByteArray::fromRawData(v, length);
                // For example sum(id) arriving as "12" becomes the integer 12, while "12.50"
                // becomes the double 12.5. float4 and float8 stay doubles even when whole.
                if (libpq().PQftype(r, c) == 1700 && !text.contains('.'))
                    cells.append(text.toLongLong());
                else
                    cells.append(text.toDouble());
                break;
            }
            case TDbKind::Blob: {
                size_t n = 0;
                // The server sends bytea as escaped text. libpq decodes it into memory of its own,
                // which is copied into the cell and then given back with PQfreemem.
                unsigned char *bytes = libpq().PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &n);
                cells.append(QByteArray(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(n)));
                libpq().PQfreemem(bytes);
                break;
            }
            default:
                cells.append(QString::fromUtf8(v, length));
            }
        }
    return TQueryResult(names, kinds, cells, rows);
}
} // namespace

namespace {
// One observer for the whole program, shared by all clients.
std::function<void(int)> &observerSet()
{
    static std::function<void(int)> observer;
    return observer;
}

// The observer shows the wait in a window: only a wait of the window's thread is told to it (the
// web server's connection waits in silence).
const std::function<void(int)> &waitObserver()
{
    // Returned as an empty function, also when there is no application object, so callers test the
    // result before calling it.
    static const std::function<void(int)> none;
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread() ? observerSet() : none;
}
} // namespace

void TPostgresClient::SetWaitObserver(std::function<void(int)> observer)
{
    // Replaces the earlier observer; an empty function turns the telling off.
    observerSet() = std::move(observer);
}

void TPostgresClient::awaitAnswer(const QString &sql)
{
    // The answer is waited for on the socket, never for longer than the deadline: a network that
    // stays up but carries nothing (a switch gone quiet, a relay that stopped) is told within it.
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    // Sends the closing -1 only if a wait was told before, so short statements leave the observer
    // untouched.
    auto done = [&] {
        if (told && waitObserver())
            waitObserver()(-1);
    };
    // Not busy means that PQgetResult will return without blocking, which is what the callers rely
    // on.
    while (libpq().PQisBusy(FConn)) {
        const qint64 left = kAnswerDeadlineMs - waited.elapsed();
        if (left <= 0) {
            // Given up: the connection is closed under libpq (made anew by the next unit of work),
            // so nothing of this statement can still happen later without the till knowing.
            ::shutdown(libpq().PQsocket(FConn), SHUT_RDWR);
            // Lets libpq notice the closed socket; the results are then drained to the end, so no
            // half-read statement is left on the connection.
            libpq().PQconsumeInput(FConn);
            while (PGresult *r = libpq().PQgetResult(FConn))
                libpq().PQclear(r);
            done();
            throw EDatabaseError(TDbFailure::ServerTimeout,
                                   QStringLiteral("no answer from the server within %1 s: %2").arg(kAnswerDeadlineMs / 1000).arg(sql));
        }
        pollfd p{libpq().PQsocket(FConn), POLLIN, 0};
        // Waits in slices of at most 250 ms, so the observer hears of the progress even when
        // nothing arrives. With 100 ms left the slice is 100 ms and the deadline is kept. A slice
        // that runs out or is interrupted just goes round again.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<qint64>(left, 250)));
        if (ready > 0 && !libpq().PQconsumeInput(FConn))
            break; // the connection broke: PQgetResult says how
        if (waited.elapsed() >= kWaitToldAfterMs && waitObserver()) {
            told = true;
            waitObserver()(static_cast<int>(waited.elapsed()));
        }
    }
    done();
}

// text is what goes to the server, sql is what an error message shows: the caller's own wording.
TPostgresClient::TResult TPostgresClient::run(const QByteArray &text, const QString &sql, const QList<TDbParam> &params)
{
    const TBoundValues bound(params);
    if (!libpq().PQsendQueryParams(FConn, text.constData(), bound.count(), nullptr, bound.pointers.data(), nullptr, nullptr, 0))
        throw errorOf(nullptr, FConn, sql);
    // The last result stands, as with a statement run at once; an error is never passed over.
    TResult r(nullptr, libpq().PQclear);
    for (;;) {
        // The wait comes before each PQgetResult, so the deadline counts anew for each result and
        // not for the statement as a whole.
        awaitAnswer(sql);
        PGresult *next = libpq().PQgetResult(FConn);
        // Null marks the end of the statement; until it has been read, libpq accepts no other one
        // on this connection.
        if (!next)
            break;
        const ExecStatusType was = r ? libpq().PQresultStatus(r.get()) : PGRES_COMMAND_OK;
        // Once r holds an error, later results are freed and dropped. Otherwise the newer result
        // takes the place of the older, which reset frees.
        if (r && was != PGRES_COMMAND_OK && was != PGRES_TUPLES_OK)
            libpq().PQclear(next);
        else
            r.reset(next);
    }
    // No result at all counts as a failure, and errorOf then takes its text from the connection.
    const ExecStatusType status = r ? libpq().PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw errorOf(r.get(), FConn, sql);
    return r;
}

QList<QList<std::optional<QString>>> TPostgresClient::Query(const QString &sql, const QList<std::optional<QString>> &params)
{
    QList<TDbParam> values;
    for (const std::optional<QString> &p : params)
        values << (p ? TDbParam(*p) : TDbParam());
    // Goes through placeholders() and not through statement() with its cache, as Table's SQL does.
    const TResult r = run(TSqlDialect(TSqlDialect::TEngine::PostgreSQL).placeholders(sql).toUtf8(), sql, values);
    QList<QList<std::optional<QString>>> rows;
    for (int i = 0; i < libpq().PQntuples(r.get()); ++i) {
        QList<std::optional<QString>> row;
        for (int c = 0; c < libpq().PQnfields(r.get()); ++c)
            row << (libpq().PQgetisnull(r.get(), i, c) ? std::nullopt : std::optional<QString>(QString::fromUtf8(libpq().PQgetvalue(r.get(), i, c))));
        rows << row;
    }
    return rows;
}

void TPostgresClient::ExecSQL(const QString &sql, const QList<std::optional<QString>> &params)
{
    Query(sql, params);
}

QString TPostgresClient::Value(const QString &sql, const QList<std::optional<QString>> &params)
{
    const auto rows = Query(sql, params);
    // No row, no column and NULL all give a null QString, so a caller who must tell them apart
    // needs Query.
    return rows.isEmpty() || rows[0].isEmpty() ? QString() : rows[0][0].value_or(QString());
}

void TPostgresClient::Listen(const QString &channel)
{
    // Noted before the statement runs, so Reconnect listens to the channel even if this LISTEN
    // fails. A channel asked for twice is kept once.
    if (!FChannels.contains(channel))
        FChannels << channel;
    ExecSQL(QStringLiteral("LISTEN ") + TSqlDialect(TSqlDialect::TEngine::PostgreSQL).quoteIdentifier(channel));
}

void TPostgresClient::Notify(const QString &channel, const QString &payload)
{
    // The function takes channel and payload as bound values, which the NOTIFY statement cannot.
    // Inside a transaction the message goes out at the commit, and after a rollback not at all.
    ExecSQL(QStringLiteral("SELECT pg_notify(?, ?)"), {channel, payload});
}

int TPostgresClient::socket() const
{
    // The descriptor belongs to libpq and can be another one after Reconnect, which is why
    // TServerWatcher compares it with the one it listens to.
    return libpq().PQsocket(FConn);
}

QStringList TPostgresClient::TakeNotifications()
{
    QStringList out;
    // Takes what has arrived without waiting for more. Notifications that came in along with an
    // earlier statement's answer are already queued in libpq and are picked up below as well.
    if (!libpq().PQconsumeInput(FConn))
        throw EDatabaseError(TDbFailure::ServerGone, QString::fromUtf8(libpq().PQerrorMessage(FConn)).trimmed());
    // Asked for at each call, since a new connection has a new backend process.
    const int self = libpq().PQbackendPID(FConn);
    while (PGnotify *n = libpq().PQnotifies(FConn)) {
        if (n->be_pid != self) // what this connection wrote is no news to it
            out << QString::fromUtf8(n->extra);
        libpq().PQfreemem(n);
    }
    return out;
}

// next fills the row with one value per column, in the order of columns, and returns false at the
// end; what it put in the row on that last call is not sent.
qint64 TPostgresClient::CopyIn(const QString &table, const QStringList &columns, const std::function<bool(QList<std::optional<QString>> &)> &next)
{
    const TSqlDialect pg(TSqlDialect::TEngine::PostgreSQL);
    QStringList quoted;
    for (const QString &c : columns)
        quoted << pg.quoteIdentifier(c);
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(pg.quoteIdentifier(table), quoted.join(QLatin1Char(','))).toUtf8();
    {
        std::unique_ptr<PGresult, void (*)(PGresult *)> r(libpq().PQexec(FConn, sql.constData()), libpq().PQclear);
        if (libpq().PQresultStatus(r.get()) != PGRES_COPY_IN)
            throw EDatabaseError(statementFailure(r.get(), FConn), QString::fromUtf8(libpq().PQresultErrorMessage(r.get())).trimmed());
    }
    qint64 rows = 0;
    QByteArray buffer;
    bool failed = false;
    auto flush = [&] {
        // In blocking mode 1 means the data was taken; anything else stops the reading of further
        // rows.
        if (!buffer.isEmpty() && libpq().PQputCopyData(FConn, buffer.constData(), static_cast<int>(buffer.size())) != 1)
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
                // A value that really reads \N has its backslash doubled below and goes out as
                // \\N, so it is not mistaken for NULL.
                buffer += "\\N";
                continue;
            }
            // Going byte by byte is right for UTF-8: the bytes of a multi-byte character are all
            // 0x80 or above and cannot equal a tab, a line end or a backslash.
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
        // Sent in pieces of a little over 1 MiB (1 << 20 = 1048576 bytes), cut between rows, so
        // memory use does not grow with the table.
        if (buffer.size() > (1 << 20))
            flush();
    }
    flush();
    // A text here makes the server end the COPY with an error, and none of its rows are kept; null
    // ends it normally.
    libpq().PQputCopyEnd(FConn, failed ? "the copy was broken off" : nullptr);
    QString error;
    // Stands when the sending failed and no result says why.
    TDbFailure failure = TDbFailure::ServerGone;
    // Read until null, as in run: constraint and format errors in the rows may show up only here,
    // and the connection is free for the next statement afterwards.
    while (PGresult *r = libpq().PQgetResult(FConn)) {
        if (libpq().PQresultStatus(r) != PGRES_COMMAND_OK) {
            error = QString::fromUtf8(libpq().PQresultErrorMessage(r)).trimmed();
            failure = statementFailure(r, FConn);
        }
        libpq().PQclear(r);
    }
    if (failed || !error.isEmpty())
        throw EDatabaseError(failure, error.isEmpty() ? QString::fromUtf8(libpq().PQerrorMessage(FConn)).trimmed() : error);
    // Counts the rows handed over, which equals the rows stored because a COPY takes all of them
    // or fails.
    return rows;
}


// The reference points into the cache, and a later call may empty it, so use it before translating
// another statement.
const QByteArray &TPostgresClient::translated(const QString &sql)
{
    auto cached = FStatements.constFind(sql);
    if (cached == FStatements.cend()) {
        // Keeps SQL with values written into it from growing the cache without end. The check
        // comes before the insert, so it holds up to 513 entries and is then emptied as a whole.
        if (FStatements.size() > 512)
            FStatements.clear();
        cached = FStatements.insert(sql, TSqlDialect(TSqlDialect::TEngine::PostgreSQL).statement(sql).toUtf8());
    }
    return *cached;
}

TQueryResult TPostgresClient::Table(const QString &sql, const QList<TDbParam> &params, qint64 *changes)
{
    const TResult r = run(translated(sql), sql, params);
    if (changes) {
        // The count comes as text and is empty for statements without one, such as CREATE TABLE,
        // which gives 0. For a SELECT it is the number of rows read.
        const char *n = libpq().PQcmdTuples(r.get());
        *changes = n && *n ? QByteArray(n).toLongLong() : 0;
    }
    return tableOf(r.get());
}

// onRow gets a table of one row at a time, so a large result is not held in memory. It must not
// run a statement on this client, because the connection is busy until the last result has been
// taken.
void TPostgresClient::Stream(const QString &sql, const QList<TDbParam> &params, const std::function<void(const TQueryResult &)> &onRow)
{
    const TBoundValues bound(params);
    if (!libpq().PQsendQueryParams(FConn, translated(sql).constData(), bound.count(), nullptr, bound.pointers.data(), nullptr, nullptr, 0))
        throw errorOf(nullptr, FConn, sql);
    // Has to come straight after the sending and before the first PQgetResult, or libpq collects
    // the whole result first.
    libpq().PQsetSingleRowMode(FConn);
    std::optional<EDatabaseError> error;
    std::exception_ptr failed;
    // Every result is taken, whatever happens to one row: the connection is then free again.
    for (;;) {
        awaitAnswer(sql);
        PGresult *r = libpq().PQgetResult(FConn);
        if (!r)
            break;
        const ExecStatusType status = libpq().PQresultStatus(r);
        // After a failure the remaining rows are still fetched but no longer handed on. Single-row
        // mode ends with a result of no rows, which is passed over, so an empty answer never calls
        // onRow.
        if (status == PGRES_SINGLE_TUPLE && !failed && !error) {
            try {
                onRow(tableOf(r));
            } catch (...) {
                // Kept until the loop is through, since throwing from here would leave unread
                // results behind.
                failed = std::current_exception();
            }
        } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            // This can come after rows were already handed on, so a caller must be ready to
            // discard what onRow has gathered.
            error = errorOf(r, FConn, sql);
        }
        libpq().PQclear(r);
    }
    // The callback's own exception goes before an error of the server.
    if (failed)
        std::rethrow_exception(failed);
    if (error)
        throw *error;
}

bool TPostgresClient::ConnectionLost() const
{
    // Reads libpq's local state without asking the server, so a dead peer shows only after a read
    // or write has failed. A statement given up in awaitAnswer shows here too, as its socket was
    // shut down.
    return libpq().PQstatus(FConn) == CONNECTION_BAD;
}

void TPostgresClient::Reconnect()
{
    // Connects again with the constructor's parameters, time limits included. On failure the
    // connection object is kept, so Reconnect can be called again.
    libpq().PQreset(FConn);
    if (libpq().PQstatus(FConn) != CONNECTION_OK)
        throw EDatabaseError(connectFailure(QString::fromUtf8(libpq().PQerrorMessage(FConn))),
                               QStringLiteral("无法连接数据库服务器：") + QString::fromUtf8(libpq().PQerrorMessage(FConn)).trimmed());
    // The new session knows nothing of the old one: the encoding and each LISTEN must be set
    // again. What was announced in between is not delivered later.
    libpq().PQsetClientEncoding(FConn, "UTF8");
    for (const QString &channel : std::as_const(FChannels))
        ExecSQL(QStringLiteral("LISTEN ") + TSqlDialect(TSqlDialect::TEngine::PostgreSQL).quoteIdentifier(channel));
}

bool TPostgresClient::InTransaction() const
{
    const PGTransactionStatusType s = libpq().PQtransactionStatus(FConn);
    // A transaction that has failed still counts, as it needs its ROLLBACK, and so does a
    // statement under way. An idle or a broken connection gives false.
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}
