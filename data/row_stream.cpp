/*
 * Reads the rows of one SELECT one at a time through a callback, whichever engine holds them.
 * ForEachRow hands over to the database's own EachRow: the server streams its answer, while the
 * file rewrites the statement so that a temporary SQL function receives the columns as arguments.
 * Either way the callback gets a TRowValues, whose readers pick their source by whether FRow is
 * set.
 */
#include "data/row_stream.h"

#include "data/postgres_client.h"
#include "common/pricing.h"

#include <sqlite3.h>

#include <exception>

bool TRowValues::isNull(int c) const
{
    return FRow ? FRow->FieldIsNull(c) : sqlite3_value_type(FValues[c]) == SQLITE_NULL;
}

qint64 TRowValues::integer(int c) const
{
    if (!FRow)
        return sqlite3_value_int64(FValues[c]);
    // Tested before the kind, so NULL gives 0 whatever the column's type, as sqlite3_value_int64
    // does on the file.
    if (FRow->FieldIsNull(c))
        return 0;
    switch (FRow->ColumnKind(c)) {
    // The cast cuts toward zero: 2.9 reads as 2.
    case TDbKind::Float: return static_cast<qint64>(FRow->FieldAsDouble(c));
    case TDbKind::Text: return FRow->FieldAsString(c).toLongLong();
    default: return FRow->FieldAsInteger(c);
    }
}

double TRowValues::real(int c) const
{
    if (!FRow)
        return sqlite3_value_double(FValues[c]);
    return FRow->ColumnKind(c) == TDbKind::Text ? FRow->FieldAsString(c).toDouble() : FRow->FieldAsDouble(c);
}

TMoney TRowValues::amount(int c) const
{
    return isNull(c) ? TMoney() : pricing::storedAmount(real(c));
}

const char *TRowValues::chars(int c, int &size) const
{
    if (FRow) {
        // Each column has its own slot, so texts of different columns stay valid together; reading
        // the same column again replaces its earlier pointer.
        FTexts[static_cast<size_t>(c)] = FRow->FieldAsString(c).toUtf8();
        size = static_cast<int>(FTexts[static_cast<size_t>(c)].size());
        return FTexts[static_cast<size_t>(c)].constData();
    }
    // The text is asked for before its size, because this call may convert the value and so change
    // its byte count.
    const char *t = reinterpret_cast<const char *>(sqlite3_value_text(FValues[c]));
    size = sqlite3_value_bytes(FValues[c]);
    return t ? t : "";
}

QString TRowValues::text(int c) const
{
    int size = 0;
    const char *t = chars(c, size);
    return QString::fromUtf8(t, size);
}

void ForEachRow(TDatabase &db, const QString &sql, const QList<TDbParam> &params, const std::function<void(const TRowValues &)> &onRow)
{
    db.EachRow(sql, params, onRow);
}

void TServerDatabase::EachRow(const QString &sql, const QList<TDbParam> &params, const std::function<void(const TRowValues &)> &onRow)
{
    // the server's answer, row after row as it arrives
    Client()->Stream(sql, params, [&](const TQueryResult &row) { onRow(TRowValues(row)); });
}

void TFileDatabase::EachRow(const QString &sql, const QList<TDbParam> &params, const std::function<void(const TRowValues &)> &onRow)
{
    struct TFeed {
        const std::function<void(const TRowValues &)> *onRow;
        std::exception_ptr failed; // what onRow raised, raised again once SQLite has stopped
    } state{&onRow, nullptr};
    static const char *const kName = "qor_row_feed";
    // Registered as an aggregate's step, so SQLite calls it once per row and the whole statement
    // yields a single row.
    auto step = [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        auto *f = static_cast<TFeed *>(sqlite3_user_data(ctx));
        // No exception may pass through SQLite's C frames: it is kept here and the statement ended
        // with an error instead.
        try {
            (*f->onRow)(TRowValues(argv));
        } catch (...) {
            if (!f->failed)
                f->failed = std::current_exception();
            sqlite3_result_error(ctx, "row feed failed", -1);
        }
    };
    auto final = [](sqlite3_context *ctx) { sqlite3_result_null(ctx); };
    if (sqlite3_create_function_v2(handle(), kName, -1, SQLITE_UTF8, &state, nullptr, step, final, nullptr) != SQLITE_OK)
        throw engineError(QStringLiteral("Could not register the row feed"), sql);
    // The function holds the address of the local state, so it must be removed on every way out,
    // exceptions included.
    struct TUnregister {
        sqlite3 *db;
        ~TUnregister() { sqlite3_create_function_v2(db, kName, -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr); }
    } unregister{handle()};
    // "SELECT a, b FROM …" becomes "SELECT qor_row_feed(a, b) FROM …": one row, of nothing.
    const qsizetype from = sql.indexOf(QStringLiteral(" FROM "));
    if (!sql.startsWith(QStringLiteral("SELECT ")) || from < 0)
        throw EDatabaseError(QStringLiteral("ForEachRow needs SELECT … FROM …: ") + sql);
    // For "SELECT a, b FROM t", from is 11: mid(7, 4) takes "a, b" and mid(11) keeps " FROM t".
    const QString fed = QStringLiteral("SELECT qor_row_feed(") + sql.mid(7, from - 7) + QLatin1Char(')') + sql.mid(from);
    try {
        GetTable(fed, params);
    } catch (const EDatabaseError &) {
        if (state.failed)
            std::rethrow_exception(state.failed); // the reader's own failure, as on the server
        throw;
    }
}
