/*
 * Gives the program one database interface over two engines, an SQLite file and a PostgreSQL
 * server. Statements go through ExecSQL or GetTable; a result is read into memory as a whole and
 * then walked with Next and the FieldAs methods. TUnitOfWork groups statements: the outermost
 * opens the transaction, inner ones use savepoints, and one that is not committed rolls back when
 * it is destroyed. Callbacks given to AfterCommit wait in the connection until the outermost
 * commit succeeds and are dropped by a rollback. Engine errors become EDatabaseError, with a
 * sentence for the user and the engine's own text as detail.
 */
#include "data/database.h"

#include "common/number_text.h"
#include "data/sql_dialect.h"
#include "data/postgres_client.h"
#include "common/pricing.h"

#include <sqlite3.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

// For messages the program words itself: the same text serves as message and as detail, and
// nothing is logged here.
EDatabaseError::EDatabaseError(const QString &message)
    : std::runtime_error(message.toStdString()), FMessage(message), FDetail(message)
{
}

// The user gets the sentence for the kind of failure, while the engine's text goes to the detail
// and the log. engineError separates its parts with carriage returns, which become spaces so that
// they do not break up the log entry.
EDatabaseError::EDatabaseError(TDbFailure failure, const QString &engineText)
    : std::runtime_error(failureSentence(failure).toStdString()), FMessage(failureSentence(failure)), FDetail(engineText),
      FFailure(failure)
{
    qWarning().noquote() << "database:" << QString(engineText).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

QString failureSentence(TDbFailure failure)
{
    switch (failure) {
    case TDbFailure::None: return QString();
    case TDbFailure::Busy: return QStringLiteral("数据库正忙，请稍后再试");
    case TDbFailure::Full: return QStringLiteral("磁盘已满，数据没有保存，请清理磁盘后再试");
    case TDbFailure::ReadOnly: return QStringLiteral("数据库只读，数据没有保存，请检查文件权限");
    case TDbFailure::NotADatabase: return QStringLiteral("数据库文件已损坏或不是本程序的数据库");
    case TDbFailure::DiskError: return QStringLiteral("读写数据库文件出错（磁盘故障），操作没有完成");
    case TDbFailure::CannotOpen: return QStringLiteral("无法打开数据库文件");
    case TDbFailure::ServerUnreachable: return QStringLiteral("无法连接数据库服务器（网络不通或服务器没有开机），操作没有完成");
    case TDbFailure::ServerRefused: return QStringLiteral("数据库服务器拒绝连接（服务没有运行），操作没有完成");
    case TDbFailure::ServerLogin: return QStringLiteral("数据库服务器拒绝登录（用户名或密码不对）");
    case TDbFailure::ServerGone: return QStringLiteral("与数据库服务器的连接断开了，操作没有完成，请稍后再试");
    case TDbFailure::ServerTimeout: return QStringLiteral("数据库服务器没有响应，操作没有完成，请稍后再试");
    case TDbFailure::Other: return QStringLiteral("数据库操作失败，操作没有完成（详情已记入日志）");
    }
    return QString();
}

TDbFailure sqliteFailure(int code)
{
    // The low byte of an extended result code is its primary code: 517 (busy, stale snapshot) &
    // 0xff is 5, SQLITE_BUSY, so the finer codes need no cases of their own.
    switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return TDbFailure::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return TDbFailure::Busy;
    case SQLITE_FULL: return TDbFailure::Full;
    case SQLITE_READONLY: return TDbFailure::ReadOnly;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return TDbFailure::NotADatabase;
    case SQLITE_IOERR: return TDbFailure::DiskError;
    case SQLITE_CANTOPEN: return TDbFailure::CannotOpen;
    default: return TDbFailure::Other;
    }
}

namespace {
// One statement in use: taken from the connection's prepared statements (or prepared), and given
// back, reset, when done.
struct TStatement {
    sqlite3_stmt *stmt = nullptr;
    TFileDatabase *db = nullptr;
    QByteArray text;
    TStatement() = default;
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;
    // Runs on exceptions too, so a statement whose binding or stepping failed also goes back to
    // the connection. When preparing failed stmt is null, and finalizing null does nothing.
    ~TStatement()
    {
        if (db && stmt)
            db->keepStatement(text, stmt);
        else
            sqlite3_finalize(stmt);
    }
};

// Prepares one statement (or takes it prepared) and binds its values; raises the layer's messages
// on failure.
void prepare(TFileDatabase &db, TStatement &st, const QString &sql, const QList<TDbParam> &params)
{
    st.text = sql.toUtf8();
    st.db = &db;
    // Null when no statement of exactly this text is kept, or when the kept one is in use further
    // up the call; a new one is then prepared.
    st.stmt = db.takeStatement(st.text);
    const int rc = st.stmt ? SQLITE_OK : sqlite3_prepare_v2(db.handle(), st.text.constData(), static_cast<int>(st.text.size()), &st.stmt, nullptr);
    if (rc != SQLITE_OK)
        throw db.engineError(QStringLiteral("Error executing SQL"), sql);
    // Text that holds no statement, empty or just a comment, prepares without an error but yields
    // no statement.
    if (!st.stmt)
        throw db.engineError(QStringLiteral("Could not prepare SQL statement"), sql);
    // SQLite numbers its parameters from 1, so params[0] is bound as 1. Parameters without a value
    // in the list stay NULL.
    for (int i = 0; i < params.size(); ++i) {
        const TDbParam &p = params[i];
        int brc = SQLITE_OK;
        if (const auto *iv = std::get_if<qint64>(&p)) {
            brc = sqlite3_bind_int64(st.stmt, i + 1, *iv);
        } else if (const auto *dv = std::get_if<double>(&p)) {
            brc = sqlite3_bind_double(st.stmt, i + 1, *dv);
        } else if (const auto *sv = std::get_if<QString>(&p)) {
            const QByteArray u = sv->toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because u is gone before the
            // statement is stepped.
            brc = sqlite3_bind_text(st.stmt, i + 1, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
        } else {
            brc = sqlite3_bind_null(st.stmt, i + 1);
        }
        if (brc != SQLITE_OK)
            throw db.engineError(QStringLiteral("Error executing SQL"), sql);
    }
}

TDbKind kindOfDeclaredType(const char *decl, int valueType)
{
    // An expression such as count(*) has no declared type, so the type of its value in the first
    // row decides.
    if (!decl) {
        switch (valueType) {
        case SQLITE_INTEGER: return TDbKind::Integer;
        case SQLITE_FLOAT: return TDbKind::Float;
        case SQLITE_BLOB: return TDbKind::Blob;
        case SQLITE_NULL: return TDbKind::Null;
        default: return TDbKind::Text;
        }
    }
    // Exact, case-sensitive: a lower-case "integer" column reads as text.
    const QByteArray d(decl);
    if (d == "INTEGER" || d == "BOOLEAN")
        return TDbKind::Integer;
    if (d == "NUMERIC" || d == "FLOAT" || d == "DOUBLE" || d == "REAL")
        return TDbKind::Float;
    if (d == "BLOB")
        return TDbKind::Blob;
    return TDbKind::Text;
}

QString fieldTypeError(const char *what, const QString &name, int index, TDbKind kind, const QString &value,
                       const QString &hint)
{
    return QStringLiteral("字段 \"%1\" (索引: %2) %3。字段类型: %4, 字段值: \"%5\", SQL: %6")
        .arg(name, QString::number(index), QString::fromUtf8(what), QString::number(static_cast<int>(kind)), value, hint);
}
} // namespace

// ---------------------------------------------------------------------------------------------

namespace {
const int kDefaultBusyTimeoutMs = 5000;
const qint64 kServerWriteLock = 0x716f72706f73; // "qorpos": one writer at a time, as on the file

// Whether the statement starts with one of the words (INSERT, SELECT …), in any case.
bool statementIs(const QString &sql, std::initializer_list<const char *> words)
{
    // Blanks and line breaks before the first word are skipped; nothing beyond the start of the
    // text is looked at.
    const QStringView head = QStringView(sql).trimmed();
    for (const char *w : words)
        if (head.startsWith(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    return false;
}
}

// ---------------------------------------------------------------------------------------------
// Both engines

void TDatabase::SetWaitObserver(std::function<void(int waitedMs)> observer)
{
    // Set on the client class rather than on one connection.
    TPostgresClient::SetWaitObserver(std::move(observer));
}

void TDatabase::AfterCommit(const QString &key, std::function<void()> then)
{
    // With no unit open there is no commit to wait for, so the callback runs at once, before this
    // returns.
    if (!InTransaction()) {
        then();
        return;
    }
    // The first callback queued under a key stands and later ones are dropped, so callbacks
    // sharing a key must do the same thing.
    for (const auto &[k, f] : FAfterCommit)
        if (k == key)
            return;
    FAfterCommit.emplace_back(key, std::move(then));
}

// Called from both engines' destructors while their connection still exists; in the base class
// destructor the engine's own Rollback could no longer be reached. A failure is only logged,
// because an exception must not leave a destructor.
void TDatabase::rollbackOnClose()
{
    if (!fInTrans)
        return;
    try {
        Rollback();
    } catch (const EDatabaseError &e) {
        qDebug().noquote() << "rollback on close failed:" << e.message();
    }
}

void TDatabase::runAfterCommit()
{
    // The list is emptied before the first callback runs, so a callback that opens a unit and
    // queues something new does not change the list being walked.
    const std::vector<std::pair<QString, std::function<void()>>> due = std::exchange(FAfterCommit, {});
    for (const auto &[key, f] : due)
        f();
}

std::unique_ptr<TDatabase> OpenDatabase(const QString &fileName, const TServerConnection &server)
{
    // An empty connection text selects the file; otherwise the file name is not used.
    if (server.connection.isEmpty())
        return std::make_unique<TFileDatabase>(fileName);
    return std::make_unique<TServerDatabase>(server);
}

TQueryResult::TQueryResult(TDatabase &db, const QString &sql, const QList<TDbParam> &params) : TQueryResult(db.GetTable(sql, params))
{
}

// ---------------------------------------------------------------------------------------------
// The embedded file

TFileDatabase::TFileDatabase(const QString &fileName, TFileAccess access) : FFileName(fileName)
{
    // Only the read-write mode creates a missing file; read-only fails on it.
    const int flags = access == TFileAccess::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &fDB, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString msg;
        if (fDB)
            msg = QStringLiteral("Failed to open database \"%1\" : %2").arg(fileName, QString::fromUtf8(sqlite3_errmsg(fDB)));
        else
            msg = QStringLiteral("Failed to open database \"%1\" : unknown error").arg(fileName);
        // A failed open can still leave a handle. It is closed here, after its message was taken,
        // because the destructor does not run for a constructor that throws.
        sqlite3_close(fDB);
        fDB = nullptr;
        throw EDatabaseError(sqliteFailure(rc), msg);
    }
    SetBusyTimeout(kDefaultBusyTimeoutMs);
}

TFileDatabase::~TFileDatabase()
{
    // The order matters: the rollback still needs the connection and may put its statement back
    // among the kept ones, and sqlite3_close refuses while a statement is not finalized.
    rollbackOnClose();
    for (sqlite3_stmt *st : std::as_const(fStatements))
        sqlite3_finalize(st);
    fStatements.clear();
    sqlite3_close(fDB);
}

void TFileDatabase::EnforceForeignKeys()
{
    ExecSQL(QStringLiteral("PRAGMA foreign_keys = ON"));
}

const TSqlDialect &TFileDatabase::Dialect() const
{
    static const TSqlDialect sqlite(TSqlDialect::TEngine::SQLite);
    return sqlite;
}

bool TFileDatabase::TransactionOpen() const
{
    // Asks SQLite itself instead of fInTrans: after an error that made SQLite roll back on its
    // own, fInTrans is still true while no transaction is open.
    return fDB && sqlite3_get_autocommit(fDB) == 0;
}

void TFileDatabase::SetBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(fDB, milliseconds);
}

void TFileDatabase::UseDurableJournal()
{
    // Two tills opening a file at once both ask to change its journal; SQLite tells one of them
    // "busy" at once, without waiting, since neither could go on. That one waits and asks again:
    // by then the other has changed it.
    QString mode;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_prepare_v2(fDB, "PRAGMA journal_mode = WAL", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW)
                mode = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
        if (rc == SQLITE_ROW)
            break;
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED)
            throw engineError(QStringLiteral("Error executing SQL statement"), QStringLiteral("PRAGMA journal_mode = WAL"));
        // The limit is about 5 seconds in all, with 5 ms between tries.
        if (waited.elapsed() > kDefaultBusyTimeoutMs)
            throw EDatabaseError(TDbFailure::Busy, QStringLiteral("database is locked"));
        QThread::msleep(5);
    }
    if (mode.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
        throw EDatabaseError(QStringLiteral("journal mode %1 instead of wal").arg(mode));
    // With FULL the log is synced at each commit, so a committed sale is meant to survive a power
    // cut; under WAL, NORMAL could lose the latest commits.
    ExecSQL(QStringLiteral("PRAGMA synchronous = FULL"));
}

namespace {
const qsizetype kKeptStatements = 64;
} // namespace

sqlite3_stmt *TFileDatabase::takeStatement(const QByteArray &sql)
{
    return fStatements.take(sql); // taken out while in use, so a statement serves one caller at a time
}

void TFileDatabase::keepStatement(const QByteArray &sql, sqlite3_stmt *statement)
{
    // Resetting also ends the read a half-stepped statement holds; clearing the bindings keeps old
    // values from reaching the next user of the same text.
    sqlite3_reset(statement); // no lock is held by a kept statement
    sqlite3_clear_bindings(statement);
    // A second copy arises when the same text was in use twice at once. At 64 kept statements
    // nothing is pushed out: the ones already there stay and the newcomer is finalized.
    if (fStatements.contains(sql) || fStatements.size() >= kKeptStatements) {
        sqlite3_finalize(statement);
        return;
    }
    fStatements.insert(sql, statement);
}

EDatabaseError TFileDatabase::engineError(const QString &context, const QString &sql) const
{
    // Reads the connection's latest error, so it must be called before any other SQLite call on
    // this connection, including the reset a TStatement does when it goes.
    const int code = sqlite3_errcode(fDB);
    if (code == 0)
        return EDatabaseError(context);
    // The three texts are put in by one arg call, so a "%4" inside the SQL itself is not taken for
    // a placeholder.
    return EDatabaseError(sqliteFailure(code), context
        + QStringLiteral(".\rError [%1]: %2.\r\"%3\": %4")
              .arg(code)
              .arg(QString::fromUtf8(sqlite3_errstr(code)), sql, QString::fromUtf8(sqlite3_errmsg(fDB))));
}

void TFileDatabase::ExecSQL(const QString &sql, const QList<TDbParam> &params)
{
    // A schema change can alter declared types, so what DeclaredTypeAsWritten has remembered is
    // forgotten and read again when next needed.
    const QString head = sql.trimmed().left(6).toUpper();
    if (head.startsWith(QStringLiteral("CREATE")) || head.startsWith(QStringLiteral("ALTER")) || head.startsWith(QStringLiteral("DROP")))
        fDeclaredTypes.clear();
    TStatement st;
    prepare(*this, st, sql, params);
    if (sqlite3_step(st.stmt) != SQLITE_DONE)
        throw engineError(QStringLiteral("Error executing SQL statement"), sql);
}

qint64 TFileDatabase::Changes() const
{
    return fDB ? sqlite3_changes64(fDB) : 0;
}

TQueryResult TFileDatabase::GetTable(const QString &sql, const QList<TDbParam> &params)
{
    return readRows(sql, params);
}

void TFileDatabase::BeginTransaction()
{
    // Transactions do not nest; TUnitOfWork uses a savepoint when one is already open.
    if (fInTrans)
        throw EDatabaseError(QStringLiteral("Transaction already open"));
    // A unit of work takes the write lock at once: it then waits its turn behind another till
    // instead of failing half way when it first writes after reading.
    ExecSQL(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"));
    fInTrans = true;
}

void TFileDatabase::Commit()
{
    // If COMMIT fails it throws before the unit is ended, so the caller can still roll back. The
    // callbacks come last, when the data is committed and no unit is open, so whatever they read
    // or write stands outside it.
    ExecSQL(QStringLiteral("COMMIT"));
    endUnit();
    runAfterCommit();
}

// The queued callbacks are dropped first, so they do not run later even if ROLLBACK itself fails.
void TFileDatabase::Rollback()
{
    // Some errors (a full disk, say) make SQLite roll back by itself; then there is nothing left
    // to roll back and asking would only fail.
    dropAfterCommit();
    if (TransactionOpen())
        ExecSQL(QStringLiteral("ROLLBACK"));
    endUnit();
}

bool TFileDatabase::TableExists(const QString &tableName)
{
    const TQueryResult t = GetTable(QStringLiteral("select [sql] from sqlite_master where [type] = 'table' and lower(name) = ?"), {tableName.toLower()});
    return t.RowCount() > 0;
}

namespace {
// The column definitions of a CREATE TABLE text, split at the commas outside brackets and quotes.
QStringList columnDefinitions(const QString &create)
{
    // Walks the text one character at a time: "CREATE TABLE t (a DECIMAL(10,2), b TEXT)" gives "a
    // DECIMAL(10,2)" and "b TEXT", because the comma inside (10,2) is met at depth 1 and does not
    // split.
    QStringList out;
    const qsizetype open = create.indexOf(QLatin1Char('('));
    if (open < 0)
        return out;
    int depth = 0;
    QChar quote;
    QString current;
    for (qsizetype i = open + 1; i < create.size(); ++i) {
        const QChar c = create[i];
        // Inside quotes, commas and brackets are plain text. A doubled quote closes and at once
        // opens again, which gives the same result.
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // A closing bracket at depth 0 ends the column list; table options after it are not
            // read.
            if (depth == 0) {
                out << current.trimmed();
                return out;
            }
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            out << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    return out;
}

// Name and declared type of one column definition; an empty name for a table constraint.
std::pair<QString, QString> nameAndType(const QString &def)
{
    // Takes "[price] NUMERIC NOT NULL" apart into "price" and "NUMERIC": the type is every word
    // between the name and the first word that starts a column constraint. A column without a type
    // gives an empty type.
    static const QStringList tableConstraints{"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"};
    static const QStringList columnConstraints{"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK",
                                               "DEFAULT", "COLLATE", "REFERENCES", "GENERATED", "AS"};
    QString name;
    qsizetype i = 0;
    const QChar first = def.isEmpty() ? QChar() : def[0];
    if (first == QLatin1Char('[') || first == QLatin1Char('"') || first == QLatin1Char('`')) {
        const QChar close = first == QLatin1Char('[') ? QLatin1Char(']') : first;
        const qsizetype end = def.indexOf(close, 1);
        if (end < 0)
            return {};
        name = def.mid(1, end - 1);
        i = end + 1;
    } else {
        while (i < def.size() && !def[i].isSpace())
            ++i;
        name = def.left(i);
        // Tested only for names without quotes, so a column written as [check] is still a column,
        // while "PRIMARY KEY (a, b)" gives an empty name.
        if (tableConstraints.contains(name.toUpper()))
            return {};
    }
    QStringList typeWords;
    const QStringList words = def.mid(i).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &w : words) {
        if (columnConstraints.contains(w.toUpper()))
            break;
        typeWords << w;
    }
    return {name, typeWords.join(QLatin1Char(' '))};
}
} // namespace

QString TFileDatabase::DeclaredTypeAsWritten(const QString &tableName, const QString &column)
{
    const QString key = tableName.toLower();
    // The whole table is read at the first question and remembered, even when nothing was found,
    // so sqlite_master is queried once per table until the next schema change.
    auto it = fDeclaredTypes.find(key);
    if (it == fDeclaredTypes.end()) {
        QHash<QString, QString> types;
        try {
            // This calls readRows while another readRows is at work, on a statement of its own. It
            // does not come back here, since the sql column is text and readRows asks only about
            // INTEGER, REAL and BLOB.
            const TQueryResult t = GetTable(QStringLiteral("select [sql] from sqlite_master where [type] = 'table' and lower(name) = ?"),
                                            {key});
            if (t.RowCount() > 0)
                for (const QString &def : columnDefinitions(t.FieldAsString(0))) {
                    const auto [name, type] = nameAndType(def);
                    if (!name.isEmpty())
                        types.insert(name.toLower(), type);
                }
        } catch (const EDatabaseError &) {
            // unknown: the type SQLite reports stands
        }
        it = fDeclaredTypes.insert(key, types);
    }
    // An empty answer means unknown column, unknown table or no type written; the caller then
    // keeps what SQLite reported.
    return it->value(column.toLower());
}

qint64 TFileDatabase::GetLastInsertRowID()
{
    return sqlite3_last_insert_rowid(fDB);
}

TQueryResult TFileDatabase::readRows(const QString &sql, const QList<TDbParam> &params)
{
    TStatement st;
    prepare(*this, st, sql, params);
    // Names and kinds are filled in at the first row, so a result without rows has no columns
    // either, and FieldIndex reports it as an empty dataset.
    const int cols = sqlite3_column_count(st.stmt);
    QStringList names;
    QVector<TDbKind> kinds;
    QVector<TDbValue> cells;
    int rows = 0;
    for (;;) {
        const int rc = sqlite3_step(st.stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_BUSY)
            throw EDatabaseError(TDbFailure::Busy, QStringLiteral("Could not prepare SQL statement"));
        if (rc != SQLITE_ROW)
            throw engineError(QStringLiteral("Could not retrieve data"), sql);

        if (rows == 0) {
            names.reserve(cols);
            kinds.reserve(cols);
            for (int c = 0; c < cols; ++c) {
                // Stored in capitals because FieldIndex turns the name it looks for into capitals
                // too.
                names.append(QString::fromUtf8(sqlite3_column_name(st.stmt, c)).toUpper());
                const char *decl = sqlite3_column_decltype(st.stmt, c);
                QByteArray written;
                // SQLite may report these standard names in capitals however the table was
                // written, and kindOfDeclaredType compares exactly. So the text of CREATE TABLE
                // decides: a column written "integer" is read as text, one written "INTEGER" as a
                // number.
                if (decl && (qstrcmp(decl, "INTEGER") == 0 || qstrcmp(decl, "REAL") == 0 || qstrcmp(decl, "BLOB") == 0)) {
                    const char *table = sqlite3_column_table_name(st.stmt, c);
                    const char *origin = sqlite3_column_origin_name(st.stmt, c);
                    if (table && origin) {
                        // The bytes stay in written, declared outside this block, because decl
                        // points into them until the kind is chosen.
                        written = DeclaredTypeAsWritten(QString::fromUtf8(table), QString::fromUtf8(origin)).toUtf8();
                        if (!written.isEmpty())
                            decl = written.constData();
                    }
                }
                kinds.append(kindOfDeclaredType(decl, sqlite3_column_type(st.stmt, c)));
            }
        }
        for (int c = 0; c < cols; ++c) {
            if (sqlite3_column_type(st.stmt, c) == SQLITE_NULL) {
                cells.append(std::monostate{});
                continue;
            }
            // The kind of the column, not of the single value, decides how a cell is read, and
            // SQLite converts: the text "12" in an INTEGER column comes out as 12, "abc" as 0.
            switch (kinds[c]) {
            case TDbKind::Integer:
                cells.append(static_cast<qint64>(sqlite3_column_int64(st.stmt, c)));
                break;
            case TDbKind::Float:
                cells.append(sqlite3_column_double(st.stmt, c));
                break;
            case TDbKind::Blob: {
                const void *p = sqlite3_column_blob(st.stmt, c);
                const int n = sqlite3_column_bytes(st.stmt, c);
                // A blob of length zero is stored like NULL, so FieldIsNull is true for it.
                if (n > 0)
                    cells.append(QByteArray(static_cast<const char *>(p), n));
                else
                    cells.append(std::monostate{});
                break;
            }
            case TDbKind::Text: {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st.stmt, c));
                // The length is asked for after the text, when it counts the UTF-8 bytes just
                // produced; the text is then copied, as SQLite's buffer lasts only until the next
                // step.
                cells.append(QString::fromUtf8(p, sqlite3_column_bytes(st.stmt, c)));
                break;
            }
            case TDbKind::Null:
                cells.append(std::monostate{});
                break;
            }
        }
        ++rows;
    }
    return TQueryResult(std::move(names), std::move(kinds), std::move(cells), rows);
}

// ---------------------------------------------------------------------------------------------
// The server

TServerDatabase::TServerDatabase(const TServerConnection &server) : FConnection(server.connection)
{
    // The client has to exist before SetBusyTimeout, which sends a statement through it.
    FClient = std::make_unique<TPostgresClient>(server.connection);
    SetBusyTimeout(kDefaultBusyTimeoutMs);
}

TServerDatabase::~TServerDatabase()
{
    // FClient is destroyed only after this body, so the rollback can still be sent.
    rollbackOnClose();
}

const TSqlDialect &TServerDatabase::Dialect() const
{
    static const TSqlDialect server(TSqlDialect::TEngine::PostgreSQL);
    return server;
}

bool TServerDatabase::TransactionOpen() const
{
    return FClient->InTransaction();
}

void TServerDatabase::SetBusyTimeout(int milliseconds)
{
    // Remembered because the setting belongs to the server session: after a reconnect
    // applyLockTimeout has to send it again.
    FBusyTimeoutMs = milliseconds;
    applyLockTimeout();
}

// Goes straight to the client and not through run(), whose reconnect step calls this. A timeout of
// 0 is sent as 1 ms.
void TServerDatabase::applyLockTimeout()
{
    // 0 would wait for ever on the server
    FClient->Table(QStringLiteral("SET lock_timeout = ") + QString::number(std::max(1, FBusyTimeoutMs)), {});
}

void TServerDatabase::ExecSQL(const QString &sql, const QList<TDbParam> &params)
{
    // A failed statement throws here, so it is not announced.
    run(sql, params);
    announceWrite(sql);
}

TQueryResult TServerDatabase::GetTable(const QString &sql, const QList<TDbParam> &params)
{
    TQueryResult t = run(sql, params);
    announceWrite(sql); // an INSERT … RETURNING
    return t;
}

TQueryResult TServerDatabase::run(const QString &sql, const QList<TDbParam> &params)
{
    // A connection that broke between two units of work (the server restarted, a cable was out) is
    // made again. Inside a unit it is not: what the unit wrote is gone with it, and it fails whole.
    auto reconnect = [this] {
        // While the server is known to be out of reach the statement fails at once instead of
        // waiting for another connection attempt.
        if (FKnownLost)
            throw EDatabaseError(TDbFailure::ServerUnreachable, QStringLiteral("the server is out of reach (being tried again)"));
        FClient->Reconnect();
        applyLockTimeout();
    };
    // Nothing has been sent yet at this point, so any statement, a write included, can go out on
    // the new connection.
    if (!fInTrans && FClient->ConnectionLost())
        reconnect();
    try {
        return FClient->Table(sql, params, &FChanges);
    } catch (const EDatabaseError &e) {
        // Found broken by this statement: run once more on a new connection when running it twice
        // cannot do anything twice (a read, or the start of a unit); a write is reported. A
        // statement given up for want of an answer is not tried again: the click has waited enough.
        if (fInTrans || !statementIs(sql, {"SELECT", "BEGIN"}) || !FClient->ConnectionLost() || e.failure() == TDbFailure::ServerTimeout)
            throw;
        // If the second try fails as well, its error goes to the caller; there is no third.
        reconnect();
        return FClient->Table(sql, params, &FChanges);
    }
}

void TServerDatabase::announceWrite(const QString &sql)
{
    // A write outside a unit of work commits by itself: the other tills hear of it now. Inside a
    // unit they hear of it when it commits (a unit that only read is no news).
    if (FChanges == 0 || !statementIs(sql, {"INSERT", "UPDATE", "DELETE"}))
        return;
    // Inside a unit the write is only noted, and Commit sends one notification for all of them. An
    // UPDATE that matched no row has FChanges 0 and did not get this far.
    if (fInTrans)
        FUnitWrote = true;
    else
        FClient->Notify(QStringLiteral("qorpos"), QStringLiteral("write"));
}

void TServerDatabase::BeginTransaction()
{
    if (fInTrans)
        throw EDatabaseError(QStringLiteral("Transaction already open"));
    // The write turn is a lock of the transaction's own (released by its commit or rollback), as
    // the file's BEGIN IMMEDIATE: what a unit reads after it has it is what the tills before it
    // committed.
    ExecSQL(QStringLiteral("BEGIN"));
    // Set only once BEGIN has succeeded: until then run() may still reconnect and repeat it,
    // afterwards a broken connection fails the unit.
    fInTrans = true;
    try {
        // The lock holds back only those who ask for the same number, so each till's units must
        // begin here. The wait is bounded by lock_timeout; if it runs out, the transaction just
        // begun is rolled back and the error passed on.
        ExecSQL(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kServerWriteLock});
    } catch (...) {
        Rollback();
        throw;
    }
}

void TServerDatabase::Commit()
{
    // Sent before COMMIT, inside the transaction: PostgreSQL delivers the notification only if
    // that commit succeeds, so a unit that fails is not heard of.
    if (FUnitWrote) // what the unit wrote is news to the other tills, heard when it commits
        ExecSQL(QStringLiteral("SELECT pg_notify(?, ?)"), {QStringLiteral("qorpos"), QStringLiteral("commit")});
    ExecSQL(QStringLiteral("COMMIT"));
    FUnitWrote = false;
    endUnit();
    runAfterCommit();
}

void TServerDatabase::Rollback()
{
    dropAfterCommit();
    // With no transaction open on the server there is nothing to send; the connection's own state
    // is reset all the same.
    if (TransactionOpen())
        ExecSQL(QStringLiteral("ROLLBACK"));
    FUnitWrote = false;
    endUnit();
}

bool TServerDatabase::TableExists(const QString &tableName)
{
    // Only the schema in use is searched, so a table of the same name in another schema does not
    // count.
    return GetTable(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND lower(table_name) = ?"),
                    {tableName.toLower()})
               .RowCount()
        > 0;
}

qint64 TServerDatabase::GetLastInsertRowID()
{
    return GetTable(QStringLiteral("SELECT lastval()")).FieldAsInteger(0); // the id the last insert of this connection drew
}

// ---------------------------------------------------------------------------------------------

bool TQueryResult::Next()
{
    // True says that the cursor moved, not that a row is there: from the last row it moves to the
    // end and still returns true. Loops therefore test Eof().
    if (Eof())
        return false;
    ++fRow;
    return true;
}

int TQueryResult::FieldIndex(const QString &name) const
{
    // A result without rows carries no names, so it gets a message of its own instead of "not
    // found".
    if (fCols.isEmpty())
        throw EDatabaseError(QStringLiteral("Field ") + name + QStringLiteral(" Not found. Empty dataset"));
    const QString upper = name.toUpper();
    // Of two columns with the same name the first is found.
    const qsizetype i = fCols.indexOf(upper);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Field not found in dataset: ") + name);
    return static_cast<int>(i);
}

const TDbValue &TQueryResult::cell(int index) const
{
    if (Eof())
        throw EDatabaseError(QStringLiteral("Table is at End of File"));
    if (index < 0 || index >= fCols.size())
        throw EDatabaseError(QStringLiteral("Field index out of range: %1").arg(index));
    // Cells lie row after row in one list: with 5 columns, column 3 of row 2 is at 2 * 5 + 3 = 13,
    // all counted from 0.
    return fResults.at(static_cast<qsizetype>(fRow) * fCols.size() + index);
}

QString TQueryResult::valueText(const TDbValue &v) const
{
    if (const auto *iv = std::get_if<qint64>(&v))
        return QString::number(*iv);
    if (const auto *dv = std::get_if<double>(&v))
        return FloatToStrG(*dv);
    if (const auto *sv = std::get_if<QString>(&v))
        return *sv;
    if (const auto *bv = std::get_if<QByteArray>(&v))
        return QString::fromUtf8(*bv);
    // NULL gives an empty text, which callers can tell from a stored empty text only through
    // FieldIsNull.
    return QString();
}

QString TQueryResult::FieldAsString(int index) const
{
    return valueText(cell(index));
}

qint64 TQueryResult::FieldAsInteger(int index) const
{
    // NULL counts as 0. A floating-point value raises even when it is whole, such as 3.0, and so
    // does text that looks like a number; the message names the field, its kind and its value.
    const TDbValue &v = cell(index);
    if (std::holds_alternative<std::monostate>(v))
        return 0;
    if (const auto *iv = std::get_if<qint64>(&v))
        return *iv;
    throw EDatabaseError(fieldTypeError("不是整数或数字类型", fCols[index], index, fColTypes[index], valueText(v),
                                          QStringLiteral("请检查调用的SQL语句")));
}

double TQueryResult::FieldAsDouble(int index) const
{
    // Accepts integers as well as floating-point values and reads NULL as 0; text raises even when
    // it holds a number.
    const TDbValue &v = cell(index);
    if (std::holds_alternative<std::monostate>(v))
        return 0;
    if (const auto *iv = std::get_if<qint64>(&v))
        return static_cast<double>(*iv);
    if (const auto *dv = std::get_if<double>(&v))
        return *dv;
    throw EDatabaseError(fieldTypeError("不是整数或数字类型1", fCols[index], index, fColTypes[index], valueText(v),
                                          QStringLiteral("请检查调用的SQL语句") + fCols[index]));
}

TMoney TQueryResult::FieldAsAmount(int index) const
{
    // More lenient than the two above: text is parsed as a number, and NULL, a blob or text that
    // is no number gives a default TMoney instead of an error. A wrong index or a read past the
    // end still raises.
    const TDbValue &v = cell(index);
    double yuan = 0;
    if (const auto *iv = std::get_if<qint64>(&v))
        yuan = static_cast<double>(*iv);
    else if (const auto *dv = std::get_if<double>(&v))
        yuan = *dv;
    else if (const auto *sv = std::get_if<QString>(&v); !sv || !TryStrToFloatC(*sv, yuan))
        return TMoney();
    return pricing::storedAmount(yuan);
}

bool TQueryResult::FieldIsNull(int index) const
{
    return std::holds_alternative<std::monostate>(cell(index));
}

// ---------------------------------------------------------------------------------------------

TUnitOfWork::TUnitOfWork(TDatabase &db) : FDatabase(db)
{
    // The first unit on a connection owns the transaction and leaves FSavepoint empty, which is
    // how commit and the destructor tell it from a nested one.
    if (!FDatabase.InTransaction()) {
        FDatabase.BeginTransaction();
        return;
    }
    // The depth makes the names differ: the first nested unit is "unit1", one inside it "unit2".
    // If the savepoint fails the count is taken back here, as the destructor will not run.
    FSavepoint = QStringLiteral("unit%1").arg(++FDatabase.savepointDepth());
    try {
        FDatabase.ExecSQL(QStringLiteral("SAVEPOINT ") + FSavepoint);
    } catch (...) {
        --FDatabase.savepointDepth();
        throw;
    }
}

TUnitOfWork::~TUnitOfWork()
{
    if (FDone)
        return;
    try {
        if (FSavepoint.isEmpty()) {
            FDatabase.Rollback();
        } else {
            --FDatabase.savepointDepth();
            // After an error the engine may have ended the whole transaction, savepoints included;
            // there is then nothing to return to.
            if (FDatabase.TransactionOpen()) {
                // ROLLBACK TO undoes the work but leaves the savepoint in place, so RELEASE has to
                // follow to remove it.
                FDatabase.ExecSQL(QStringLiteral("ROLLBACK TO ") + FSavepoint);
                FDatabase.ExecSQL(QStringLiteral("RELEASE ") + FSavepoint);
            }
        }
    } catch (const EDatabaseError &e) {
        qDebug().noquote() << "rollback failed:" << e.message();
    }
}

void TUnitOfWork::commit()
{
    if (FSavepoint.isEmpty()) {
        FDatabase.Commit();
    } else {
        // Releasing only hands the work to the surrounding unit; it is lost if that one rolls
        // back, and AfterCommit callbacks go on waiting for the outermost commit.
        FDatabase.ExecSQL(QStringLiteral("RELEASE ") + FSavepoint);
        --FDatabase.savepointDepth();
    }
    // Set last, so a commit that throws leaves the rollback, and the lowering of the depth, to the
    // destructor.
    FDone = true;
}

QString NumberList(const QList<int> &ids)
{
    // Keeps "IN (…)" valid SQL for an empty list, where it then matches only an id of 0. A list of
    // 3, 7 and 12 gives "3,7,12".
    if (ids.isEmpty())
        return QStringLiteral("0");
    QStringList out;
    out.reserve(ids.size());
    for (int id : ids)
        out << QString::number(id);
    return out.join(QLatin1Char(','));
}
