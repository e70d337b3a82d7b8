/*
 * Builds SQL statements for one table from a stored condition, order and page, runs them on the
 * shared database connection and keeps the last statement and error for the caller. A write
 * renders its record twice: once readable for FLastSQL, once with placeholders for the run. Reads
 * go through runQuery, which binds FWhereParams, so the condition text and its values have to
 * change together. Paging passes through LoadPage, which finds the total, brings the page into
 * range, tells the callbacks and reads the rows. An EDatabaseError is recorded and raised again,
 * while other exceptions from running a statement become a null table or false.
 */
#include "data/query_builder.h"

#include "common/number_text.h"
#include "data/sql_dialect.h"

#include <algorithm>
#include <QDebug>

// ---------------------------------------------------------------------------------------------
// Values and records

QString TFieldValue::render() const
{
    // Gives the value as an SQL literal. A quote inside a text is doubled, so O'Neil becomes
    // 'O''Neil' and the literal does not end early. A null gives an empty string, which leaves a
    // gap in the statement; the writers therefore check for nulls before they run anything.
    switch (FKind) {
    case Kind::DateTime:
        return QLatin1Char('\'') + FDateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\'');
    case Kind::Text: {
        QString t = FText;
        t.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + t + QLatin1Char('\'');
    }
    case Kind::Boolean:
    case Kind::Integer:
        return QString::number(FInteger);
    case Kind::Floating:
        return FloatToStrG(FFloating);
    case Kind::Null:
        break;
    }
    return QString();
}

TDbParam TFieldValue::param() const
{
    // Dates use the same pattern as render(), so a bound date and a written one are the same text
    // in the database. Null, or a kind not listed, becomes monostate.
    switch (FKind) {
    case Kind::DateTime:
        return FDateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Kind::Text:
        return FText;
    case Kind::Boolean:
    case Kind::Integer:
        return FInteger;
    case Kind::Floating:
        return FFloating;
    case Kind::Null:
        break;
    }
    return std::monostate{};
}

TRecord::TRecord(std::initializer_list<Entry> entries)
{
    for (const Entry &e : entries)
        set(e.first, e.second);
}

void TRecord::set(const QString &name, const TFieldValue &value)
{
    // A name already present keeps its place and takes the new value, so a column appears once in
    // the statement. With a, b, a as the entries, the order is a, b and a holds the last value.
    for (Entry &e : FEntries) {
        if (e.first == name) {
            e.second = value;
            return;
        }
    }
    FEntries.emplace_back(name, value);
}

namespace {
// One record as the text shown in LastSQL and as the text actually run: texts stand there as
// "?" and travel as bound values; numbers are written out, they cannot carry SQL.
struct TRendered {
    // names, shown and bound run in parallel, one entry per field. params is shorter when some
    // values are written out: it has one entry per "?" in bound, in the same order.
    QStringList names;
    QStringList shown;
    QStringList bound;
    QList<TDbParam> params;
    bool hasNull = false;
};

TRendered renderRecord(const TRecord &data)
{
    TRendered r;
    for (const auto &[name, value] : data) {
        r.names << name;
        r.shown << value.render();
        if (value.isNull())
            r.hasNull = true;
        // The "?" and its value are added together; adding one without the other would shift the
        // later values onto the wrong placeholders.
        if (value.isBound()) {
            r.bound << QStringLiteral("?");
            r.params << value.param();
        } else {
            r.bound << value.render();
        }
    }
    return r;
}

QString assignments(const QStringList &names, const QStringList &values)
{
    // Pairs the two lists by index, so values must be at least as long as names.
    QStringList parts;
    for (qsizetype i = 0; i < names.size(); ++i)
        parts << names[i] + QStringLiteral(" = ") + values[i];
    return parts.join(QStringLiteral(", "));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The builder

TQueryBuilder::TQueryBuilder(TDatabase &database, const QString &tableName)
    : FDatabase(database), FTableName(tableName), FBaseSQL(QStringLiteral("SELECT * FROM ") + tableName)
{
}

TWhereCondition TQueryBuilder::Where(const QString &condition)
{
    // The old values belong to the placeholders of the old condition, so they go with it.
    FWhereCondition = condition;
    FWhereParams.clear();
    return TWhereCondition(this, condition);
}

TQueryBuilder &TQueryBuilder::Order(const QString &orderClause)
{
    FOrderBy = orderClause;
    return *this;
}

TQueryBuilder &TQueryBuilder::Page(int perPage)
{
    if (perPage > 0) // a page of no rows would divide by zero
        FPerPage = perPage;
    FCurrentPage = 0;
    return *this;
}

QString TQueryBuilder::BuildWhereClause() const
{
    // Empty without a condition, so callers can append it unconditionally. The leading space
    // separates it from the text before it.
    return FWhereCondition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + FWhereCondition;
}

QString TQueryBuilder::BuildOrderClause() const
{
    return FOrderBy.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + FOrderBy;
}

QString TQueryBuilder::GetLimitClause() const
{
    return QStringLiteral("LIMIT %1 OFFSET %2").arg(FPerPage).arg(GetOffset());
}

void TQueryBuilder::CalculateTotalPages()
{
    // Rounds up: at 20 per page, 40 records give 59 / 20 = 2 pages and 41 give 60 / 20 = 3. An
    // open total, which is negative, gives 0 pages, as an empty table does.
    FTotalPages = FTotalRecords <= 0 ? 0 : (FTotalRecords + FPerPage - 1) / FPerPage;
}

void TQueryBuilder::SetCurrentPage(int page)
{
    // Pages count from 0. The upper bound applies only once a page count is known; until then a
    // page beyond the end is kept and left to LoadPage to correct.
    if (page < 0)
        page = 0;
    else if (FTotalPages > 0 && page >= FTotalPages)
        page = FTotalPages - 1;
    FCurrentPage = page;
}

void TQueryBuilder::SetPerPage(int value)
{
    // Unlike Page(), this keeps the current page. Zero and negative sizes are ignored because
    // CalculateTotalPages divides by the size.
    if (value > 0) {
        FPerPage = value;
        CalculateTotalPages();
    }
}

TTablePtr TQueryBuilder::runQuery(const QString &sql)
{
    // The statement is stored and the old error cleared before the run, so after a failure
    // FLastSQL and FLastError describe the same statement.
    FLastSQL = sql;
    FLastError.clear();
    FLastFailure = TDbFailure::None;
    try {
        // FWhereParams is bound whatever the statement is, so each text handed in must contain the
        // condition's placeholders exactly once.
        return std::make_unique<TQueryResult>(FDatabase, sql, FWhereParams);
    } catch (const EDatabaseError &e) {
        FLastError = e.message();
        FLastFailure = e.failure();
        throw; // the database's failure is the caller's, as from the connection
    } catch (const std::exception &e) {
        FLastError = QString::fromUtf8(e.what());
        qDebug().noquote() << "query failed:" << e.what();
        return nullptr;
    }
}

bool TQueryBuilder::runWrite(const QString &renderedSQL, const QString &boundSQL, const QList<TDbParam> &params)
{
    // Only boundSQL is run; renderedSQL is kept for display. The parameters come from the caller,
    // because an update has values of its own ahead of those of the condition.
    FLastSQL = renderedSQL;
    FLastError.clear();
    FLastFailure = TDbFailure::None;
    try {
        FDatabase.ExecSQL(boundSQL, params);
        return true;
    } catch (const EDatabaseError &e) {
        FLastError = e.message();
        FLastFailure = e.failure();
        throw;
    } catch (const std::exception &e) {
        FLastError = QString::fromUtf8(e.what());
        qDebug().noquote() << "write failed:" << e.what();
        return false;
    }
}

TTablePtr TQueryBuilder::Select()
{
    return runQuery(QStringLiteral("SELECT * FROM ") + FTableName + BuildWhereClause() + BuildOrderClause());
}

TTablePtr TQueryBuilder::First()
{
    return runQuery(QStringLiteral("SELECT * FROM ") + FTableName + BuildWhereClause() + BuildOrderClause()
                    + QStringLiteral(" LIMIT 1"));
}

bool TQueryBuilder::Add(const TRecord &data)
{
    return insert(data, nullptr);
}

bool TQueryBuilder::insert(const TRecord &data, qint64 *id)
{
    // With id null the caller does not want the new key, and the plain write is enough. An empty
    // record is refused, as it would give an insert without columns.
    if (data.isEmpty())
        return false;
    const TRendered r = renderRecord(data);
    const QString head = QStringLiteral("INSERT INTO ") + FTableName + QStringLiteral(" (") + r.names.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES (");
    const QString shown = head + r.shown.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (r.hasNull) { // the rendered statement is not valid SQL, so it never succeeded
        FLastSQL = shown;
        return false;
    }
    const QString bound = head + r.bound.join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString returning = FDatabase.Dialect().returningId();
    // A dialect without a returning clause has the key asked from the connection afterwards. That
    // must follow the insert directly, since another insert on the same connection would change
    // the answer.
    if (!id || returning.isEmpty()) {
        if (!runWrite(shown, bound, r.params))
            return false;
        if (id)
            *id = FDatabase.GetLastInsertRowID();
        return true;
    }
    // The server says the new id in the insert's own answer.
    FLastSQL = shown;
    // This path reads a result and so cannot use runWrite; it repeats the same bookkeeping and the
    // same treatment of exceptions.
    FLastError.clear();
    FLastFailure = TDbFailure::None;
    try {
        *id = FDatabase.GetTable(bound + returning, r.params).FieldAsInteger(0);
        return true;
    } catch (const EDatabaseError &e) {
        FLastError = e.message();
        FLastFailure = e.failure();
        throw;
    } catch (const std::exception &e) {
        FLastError = QString::fromUtf8(e.what());
        qDebug().noquote() << "write failed:" << e.what();
        return false;
    }
}

bool TQueryBuilder::Add(const TRecord &data, qint64 &id)
{
    // Set before the insert, so the caller finds -1 both when the insert is refused and when it
    // raises.
    id = -1;
    return insert(data, &id);
}

qint64 TQueryBuilder::AddAndGetID(const TRecord &data)
{
    // Returns -1 when nothing was inserted, but an EDatabaseError still passes through to the
    // caller.
    qint64 id = -1;
    Add(data, id);
    return id;
}

bool TQueryBuilder::Save(const TRecord &data)
{
    // Without a condition the update would reach every row of the table, so it is refused.
    if (FWhereCondition.isEmpty() || data.isEmpty())
        return false;
    const TRendered r = renderRecord(data);
    const QString head = QStringLiteral("UPDATE ") + FTableName + QStringLiteral(" SET ");
    const QString shown = head + assignments(r.names, r.shown) + BuildWhereClause();
    if (r.hasNull) {
        FLastSQL = shown;
        return false;
    }
    // Values are bound by position and SET stands before WHERE, so the record's values come first.
    // For "SET name = ?, price = 5 WHERE id = ?" the list is the name, then the id; the price is
    // in the text.
    return runWrite(shown, head + assignments(r.names, r.bound) + BuildWhereClause(), r.params + FWhereParams);
}

TQueryBuilder &TQueryBuilder::SetField(const QString &column, const TFieldValue &value)
{
    // Being chainable, the method cannot return success: without a condition it does nothing, and
    // a failure that does not raise shows only in FLastError.
    if (FWhereCondition.isEmpty())
        return *this;
    const QString head = QStringLiteral("UPDATE ") + FTableName + QStringLiteral(" SET ") + column + QStringLiteral(" = ");
    const QString shown = head + value.render() + BuildWhereClause();
    // Rendering a null leaves nothing after the equals sign, so the text is kept for display and
    // not run.
    if (value.isNull()) {
        FLastSQL = shown;
        return *this;
    }
    QList<TDbParam> params;
    QString bound = head;
    if (value.isBound()) {
        bound += QStringLiteral("?");
        params << value.param();
    } else {
        bound += value.render();
    }
    runWrite(shown, bound + BuildWhereClause(), params + FWhereParams);
    return *this;
}

TQueryBuilder &TQueryBuilder::SetInc(const QString &column, qint64 step)
{
    // As in Save, no condition means no update.
    if (FWhereCondition.isEmpty())
        return *this;
    // The database does the addition within the statement, so no value is read first that another
    // connection could change in between. A negative step also works: -3 gives "stock + -3".
    const QString sql = QStringLiteral("UPDATE ") + FTableName + QStringLiteral(" SET ") + column + QStringLiteral(" = ") + column
        + QStringLiteral(" + ") + QString::number(step) + BuildWhereClause();
    runWrite(sql, sql, FWhereParams);
    return *this;
}

bool TQueryBuilder::Delete()
{
    // An empty condition would delete the whole table, so it is refused.
    if (FWhereCondition.isEmpty())
        return false;
    const QString sql = QStringLiteral("DELETE FROM ") + FTableName + BuildWhereClause();
    return runWrite(sql, sql, FWhereParams);
}

qint64 TQueryBuilder::Count()
{
    // The query is outside the try block: an EDatabaseError from running it reaches the caller,
    // while a count that cannot be read becomes 0.
    TTablePtr t = runQuery(QStringLiteral("SELECT COUNT(*) FROM ") + FTableName + BuildWhereClause());
    try {
        return t && !t->Eof() ? t->FieldAsInteger(0) : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

TTablePtr TQueryBuilder::aggregate(const QString &function, const QString &column)
{
    // The result is named after the column itself, which lets Max and Min find it again through
    // GetFieldValue under the same name.
    return runQuery(QStringLiteral("SELECT ") + function + QLatin1Char('(') + column + QStringLiteral(") AS `") + column
                    + QStringLiteral("` FROM ") + FTableName + BuildWhereClause());
}

qint64 TQueryBuilder::Count(const QString &column)
{
    TTablePtr t = aggregate(QStringLiteral("COUNT"), column);
    try {
        return t && !t->Eof() ? t->FieldAsInteger(0) : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

QVariant TQueryBuilder::Max(const QString &column)
{
    TTablePtr t = aggregate(QStringLiteral("MAX"), column);
    return GetFieldValue(t.get(), column);
}

QVariant TQueryBuilder::Min(const QString &column)
{
    TTablePtr t = aggregate(QStringLiteral("MIN"), column);
    return GetFieldValue(t.get(), column);
}

double TQueryBuilder::Sum(const QString &column)
{
    QString name = column;
    // The name is put between backticks below, so any it brings along are removed first: `price`
    // and price give the same statement.
    name.remove(QLatin1Char('`'));
    name.remove(QLatin1Char(';'));
    TTablePtr t = runQuery(QStringLiteral("SELECT SUM(`") + name + QStringLiteral("`) AS total_sum FROM ") + FTableName
                           + BuildWhereClause());
    return GetFieldAsDouble(t.get(), QStringLiteral("total_sum"));
}

QString TQueryBuilder::pageSource() const
{
    // The page's rows without order or limit, shared by the page, the probe for a further row, the
    // open count and the reversed read. FBaseSQL must end where a WHERE clause can follow.
    return (FBaseSQL.isEmpty() ? QStringLiteral("SELECT * FROM ") + FTableName : FBaseSQL) + BuildWhereClause();
}

int TQueryBuilder::countRows()
{
    // The condition is appended to FCountSQL too, so that text must not bring a WHERE of its own.
    const QString countSQL = (FCountSQL.isEmpty() ? QStringLiteral("SELECT COUNT(*) FROM ") + FTableName : FCountSQL) + BuildWhereClause();
    TTablePtr t = runQuery(countSQL);
    try {
        return t && !t->Eof() ? static_cast<int>(t->FieldAsInteger(0)) : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

QString TQueryBuilder::OpenCountSQL() const
{
    // Unlike FCountSQL, a custom FOpenCountSQL is used as it stands, with no condition appended,
    // yet it is run with FWhereParams; it has to contain the matching placeholders itself.
    return FOpenCountSQL.isEmpty() ? QStringLiteral("SELECT COUNT(*) FROM (") + pageSource() + QStringLiteral(") AS page") : FOpenCountSQL;
}

void TQueryBuilder::SetKnownTotal(int total)
{
    // Only an open (negative) total can be filled in here; one already known is left alone. No
    // rows are loaded: with 45 records at 20 per page and page 5 current, the page becomes 2 and
    // only the UI callback hears of it.
    if (FTotalRecords >= 0)
        return;
    FTotalRecords = std::max(0, total);
    CalculateTotalPages();
    FCurrentPage = std::clamp(FCurrentPage, 0, std::max(0, FTotalPages - 1));
    if (OnUpdateUI)
        OnUpdateUI(this, FTotalRecords, FTotalPages, FCurrentPage);
}

TTablePtr TQueryBuilder::LoadPage()
{
    // Asked anew at each load, so a total set earlier is replaced. A negative answer from
    // OnGetTotalCount means the total is open.
    FTotalRecords = OnGetTotalCount ? OnGetTotalCount(this, FWhereCondition) : countRows();
    if (FTotalRecords < 0 && FCountOnce) {
        // The last page of an open total: every row of the page query, counted once.
        TTablePtr t = runQuery(OpenCountSQL());
        FTotalRecords = t && !t->Eof() ? static_cast<int>(t->FieldAsInteger(0)) : 0;
        CalculateTotalPages();
        FCurrentPage = FTotalPages - 1;
    }
    // The request for a count holds for one load only; later loads may work with an open total
    // again.
    FCountOnce = false;
    if (FTotalRecords < 0) {
        // An open total: the page, then whether one more row follows it; the page that shows the
        // last rows makes the total known.
        if (FCurrentPage < 0)
            FCurrentPage = 0;
        const QString sql = pageSource() + BuildOrderClause() + QLatin1Char(' ') + GetLimitClause();
        FLastSQL = sql;
        FDataList.clear();
        if (OnLoadData)
            OnLoadData(this, sql, FDataList);
        TTablePtr page = runQuery(sql);
        if (!page)
            return page;
        // For 20 rows from offset 40 this looks for a single row at offset 60, which costs no full
        // count.
        TTablePtr next = runQuery(QStringLiteral("SELECT 1 FROM (") + pageSource() + BuildOrderClause()
                                  + QStringLiteral(" LIMIT 1 OFFSET %1) AS page").arg(GetOffset() + FPerPage));
        FHasMore = next && next->RowCount() > 0;
        // Provisional: the pages up to this one, plus one if more rows follow, so the count grows
        // as the user moves on.
        FTotalPages = FCurrentPage + 1 + (FHasMore ? 1 : 0);
        if (!FHasMore) {
            // Seven rows at offset 40 with nothing after them make a total of 47.
            FTotalRecords = GetOffset() + page->RowCount();
            CalculateTotalPages();
            // The last rows of the page went (deleted meanwhile): the new last page instead of an
            // empty one labelled beyond the end.
            if (page->RowCount() == 0 && FCurrentPage > 0) {
                // An empty page at offset 60 gives 60 records and 3 pages, so page 2 is loaded
                // instead. Each repeat goes back one page, and page 0 is accepted even when empty,
                // which ends the recursion.
                FCurrentPage = std::max(0, FTotalPages - 1);
                return LoadPage();
            }
        }
        // The probe has overwritten FLastSQL; the page's own statement is put back before the
        // callback runs.
        FLastSQL = sql;
        if (OnUpdateUI)
            OnUpdateUI(this, FTotalRecords, FTotalPages, FCurrentPage);
        return page;
    }
    CalculateTotalPages();
    // With no pages this yields -1, which the next check lifts to 0; the two must stay in this
    // order.
    if (FCurrentPage >= FTotalPages)
        FCurrentPage = FTotalPages - 1;
    if (FCurrentPage < 0)
        FCurrentPage = 0;

    QString sql = (FBaseSQL.isEmpty() ? QStringLiteral("SELECT * FROM ") + FTableName : FBaseSQL) + BuildWhereClause()
        + BuildOrderClause() + QLatin1Char(' ') + GetLimitClause();
    // A page in the far half is read from the other end, in the reverse order, and turned round:
    // the last page of a million rows skips 0 rows instead of 999,980.
    const int fromEnd = FTotalRecords - (FCurrentPage + 1) * FPerPage;
    // fromEnd is the number of rows after this page. With 1000 rows at 20 per page, page 49 has 0
    // after it and 980 before, so it is read backwards; page 10 has 780 after and 200 before, so
    // it is read forwards. FReverseOrder must be the exact reverse of FOrderBy, ties included, or
    // rows would repeat or go missing between pages.
    if (!FReverseOrder.isEmpty() && !FOrderBy.isEmpty() && FCurrentPage > 0 && fromEnd < GetOffset()) {
        // A short last page makes fromEnd negative: 995 rows give 995 - 1000 = -5, so 15 rows are
        // taken. Taking 20 would bring in 5 rows of the page before.
        const int rows = fromEnd < 0 ? FPerPage + fromEnd : FPerPage;
        // The outer order restores the normal direction. It sees only the columns of the subquery,
        // so an FOrderBy with table prefixes needs FReverseOuterOrder in its place.
        sql = QStringLiteral("SELECT * FROM (") + pageSource() + QStringLiteral(" ORDER BY ") + FReverseOrder
            + QStringLiteral(" LIMIT %1 OFFSET %2) AS page").arg(rows).arg(std::max(0, fromEnd))
            + (FReverseOuterOrder.isEmpty() ? BuildOrderClause() : QStringLiteral(" ORDER BY ") + FReverseOuterOrder);
    }
    FLastSQL = sql;
    FDataList.clear();
    if (OnLoadData)
        OnLoadData(this, sql, FDataList);
    if (OnUpdateUI)
        OnUpdateUI(this, FTotalRecords, FTotalPages, FCurrentPage);
    return runQuery(sql);
}

TTablePtr TQueryBuilder::GoToPage(int page)
{
    // Taken unchecked, since LoadPage brings the page into range once it has the total.
    FCurrentPage = page;
    return LoadPage();
}

TTablePtr TQueryBuilder::NextPage()
{
    // Null here means that there is no such page; the current page and its totals stay as they
    // were.
    if (!CanNextPage())
        return nullptr;
    ++FCurrentPage;
    return LoadPage();
}

TTablePtr TQueryBuilder::PrevPage()
{
    if (!CanPrevPage())
        return nullptr;
    --FCurrentPage;
    return LoadPage();
}

TTablePtr TQueryBuilder::FirstPage()
{
    FCurrentPage = 0;
    return LoadPage();
}

TTablePtr TQueryBuilder::LastPage()
{
    // With an open total the last page is unknown, so LoadPage is told to count and choose it.
    // Otherwise the known page count serves, and LoadPage checks it against the fresh total.
    if (FTotalRecords < 0)
        FCountOnce = true; // the open total is counted for this page
    else
        FCurrentPage = FTotalPages - 1;
    return LoadPage();
}

void TQueryBuilder::SetSearchCondition(const QString &condition)
{
    SetSearchCondition(condition, {});
}

void TQueryBuilder::SetSearchCondition(const QString &condition, const QList<TDbParam> &params)
{
    // The values must follow the order of the "?" marks in the condition. The page returns to 0
    // because the old position means nothing in the new result.
    FWhereCondition = condition;
    FWhereParams = params;
    FCurrentPage = 0;
}

QString TQueryBuilder::GetPageInfo() const
{
    // Pages count from 0 inside and from 1 for the reader.
    return QStringLiteral("第 %1/%2 页，共 %3 条记录").arg(FCurrentPage + 1).arg(FTotalPages).arg(FTotalRecords);
}

// ---------------------------------------------------------------------------------------------
// Reading helpers

namespace {
// The column's index on a table that has a current row, or -1.
int readableColumn(const TQueryResult *table, const QString &column)
{
    // Accepting a null table lets the helpers below take the result of a failed query directly.
    if (!table || table->RowCount() == 0 || table->Eof())
        return -1;
    try {
        return table->FieldIndex(column);
    } catch (const std::exception &) {
        return -1;
    }
}
} // namespace

QString TQueryBuilder::GetFieldAsString(const TQueryResult *table, const QString &column)
{
    const int i = readableColumn(table, column);
    return i < 0 ? QString() : table->FieldAsString(i);
}

qint64 TQueryBuilder::GetFieldAsInteger(const TQueryResult *table, const QString &column)
{
    // Returns 0 for a missing table, row or column as well as for a value that cannot be read, so
    // a caller cannot tell these from a stored 0.
    const int i = readableColumn(table, column);
    try {
        return i < 0 ? 0 : table->FieldAsInteger(i);
    } catch (const std::exception &) {
        return 0;
    }
}

double TQueryBuilder::GetFieldAsDouble(const TQueryResult *table, const QString &column)
{
    const int i = readableColumn(table, column);
    try {
        return i < 0 ? 0 : table->FieldAsDouble(i);
    } catch (const std::exception &) {
        return 0;
    }
}

bool TQueryBuilder::GetFieldAsBoolean(const TQueryResult *table, const QString &column)
{
    return GetFieldAsInteger(table, column) != 0;
}

QVariant TQueryBuilder::GetFieldValue(const TQueryResult *table, const QString &column)
{
    const int i = readableColumn(table, column);
    // An invalid QVariant marks that there was nothing to read, which keeps it apart from a real 0
    // or an empty text.
    if (i < 0)
        return {};
    // An exception from one reading means that the next, wider one is tried: integer, then
    // floating, then text.
    try {
        return QVariant::fromValue(table->FieldAsInteger(i));
    } catch (const std::exception &) {
    }
    try {
        return QVariant(table->FieldAsDouble(i));
    } catch (const std::exception &) {
    }
    return QVariant(table->FieldAsString(i)); // text, or a blob read as text
}

QString TQueryBuilder::FormatCondition(const QString &format, const QVariantList &args)
{
    // Replaces %d, %s and %% in a single pass, so a percent sign inside an argument is not read as
    // a mark. "id = %d AND name LIKE '%%%s%%'" with 7 and tea gives "id = 7 AND name LIKE
    // '%tea%'". Quotes have to be in the format, as none are added.
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A percent sign at the very end has no letter after it and is copied as it is.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const QChar d = format[i + 1];
        if (d == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
        } else if ((d == QLatin1Char('d') || d == QLatin1Char('s')) && next < args.size()) {
            const QVariant &a = args[next++];
            out += d == QLatin1Char('d') ? QString::number(a.toLongLong()) : a.toString();
            ++i;
        } else {
            // An unknown mark, or one with no argument left, stays in the text: only the percent
            // sign is copied here, and its letter follows on the next turn.
            out += c;
        }
    }
    return out;
}
