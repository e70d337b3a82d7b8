#pragma once

#include "data/database.h"

#include <QDateTime>
#include <QVariant>
#include <QVariantList>

#include <concepts>
#include <type_traits>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// One value of a record written by Add, Save or SetField.
class TFieldValue {
public:
    enum class Kind { Null, DateTime, Text, Boolean, Integer, Floating };

    TFieldValue() = default;
    TFieldValue(std::nullptr_t) {}
    TFieldValue(const QDateTime &v) : FKind(Kind::DateTime), FDateTime(v) {}
    TFieldValue(const QString &v) : FKind(Kind::Text), FText(v) {}
    TFieldValue(const char *v) : FKind(Kind::Text), FText(QString::fromUtf8(v)) {}
    TFieldValue(bool v) : FKind(Kind::Boolean), FInteger(v ? 1 : 0) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    TFieldValue(T v) : FKind(Kind::Integer), FInteger(static_cast<qint64>(v))
    {
    }
    template <std::floating_point T>
    TFieldValue(T v) : FKind(Kind::Floating), FFloating(static_cast<double>(v))
    {
    }

    Kind kind() const { return FKind; }
    bool isNull() const { return FKind == Kind::Null; }
    // The value as it is written into SQL text: texts quoted with doubled single quotes,
    // numbers in decimal, booleans 1/0, null as nothing.
    QString render() const;
    // Texts and date-times reach SQLite as bound parameters so typed text never becomes SQL.
    bool isBound() const { return FKind == Kind::Text || FKind == Kind::DateTime; }
    TDbParam param() const;

private:
    Kind FKind = Kind::Null;
    QDateTime FDateTime;
    QString FText;
    qint64 FInteger = 0;
    double FFloating = 0;
};

// The columns of one row to write, in the order given.
class TRecord {
public:
    using Entry = std::pair<QString, TFieldValue>;
    TRecord() = default;
    TRecord(std::initializer_list<Entry> entries);
    void set(const QString &name, const TFieldValue &value); // replaces a column given before
    bool isEmpty() const { return FEntries.empty(); }
    std::size_t size() const { return FEntries.size(); }
    auto begin() const { return FEntries.begin(); }
    auto end() const { return FEntries.end(); }

private:
    std::vector<Entry> FEntries;
};

class TQueryBuilder;
class TWhereCondition;

namespace detail {
template <typename T>
QVariant conditionArg(T &&v)
{
    if constexpr (std::is_integral_v<std::decay_t<T>>)
        return QVariant::fromValue(static_cast<qint64>(v));
    else
        return QVariant(QString(std::forward<T>(v)));
}
} // namespace detail

using TPageDataEvent = std::function<void(TQueryBuilder *sender, const QString &sql, QVariantList &dataList)>;
using TGetTotalCountEvent = std::function<int(TQueryBuilder *sender, const QString &condition)>;
using TUpdateUIEvent = std::function<void(TQueryBuilder *sender, int totalRecords, int totalPages, int currentPage)>;

using TTablePtr = std::unique_ptr<TQueryResult>; // null stands for "no table"

// The chained query builder over one table. A failure of the database is raised as the
// connection raises it (EDatabaseError, in the program's words for its kind); what the builder
// refuses itself — a write without a condition, an empty record, a value that renders as nothing —
// runs nothing and turns into false or -1. LastSQL keeps the statement that ran or failed.
class TQueryBuilder {
public:
    TQueryBuilder(TDatabase &database, const QString &tableName);

    TWhereCondition Where(const QString &condition);
    template <typename A, typename... Rest>
    TWhereCondition Where(const QString &format, A &&first, Rest &&...rest);
    TQueryBuilder &Order(const QString &orderClause);
    TQueryBuilder &Page(int perPage);

    TTablePtr Select();
    TTablePtr First();
    TTablePtr Find() { return First(); }

    bool Add(const TRecord &data);
    bool Add(const TRecord &data, qint64 &id);
    qint64 AddAndGetID(const TRecord &data);
    bool Save(const TRecord &data);
    TQueryBuilder &SetField(const QString &column, const TFieldValue &value);
    TQueryBuilder &SetInc(const QString &column, qint64 step);
    bool Delete();

    qint64 Count();
    qint64 Count(const QString &column);
    QVariant Max(const QString &column);
    QVariant Min(const QString &column);
    double Sum(const QString &column);

    TTablePtr LoadPage();
    TTablePtr GoToPage(int page);
    TTablePtr NextPage();
    TTablePtr PrevPage();
    TTablePtr FirstPage();
    TTablePtr LastPage();
    void SetSearchCondition(const QString &condition);
    // A program-made condition with "?" placeholders and the values bound to them (what a person
    // typed goes here, never into the text).
    void SetSearchCondition(const QString &condition, const QList<TDbParam> &params);
    void SetBaseSQL(const QString &sql) { FBaseSQL = sql; }
    void SetCountSQL(const QString &sql) { FCountSQL = sql; }
    // The order clause read backwards (e.g. "`id` ASC" for "`id` DESC", a unique key): pages in the
    // far half are then read from the other end. Empty: every page by its offset.
    // outerOrder: the list's order as the turned-round page names it, when the list's own order
    // names what only the inner query sees (an index's alias); empty: the list's order.
    void SetReverseOrder(const QString &orderClause, const QString &outerOrder = {})
    {
        FReverseOrder = orderClause;
        FReverseOuterOrder = outerOrder;
    }
    // How an open total is counted when its last page is asked for (bound like the condition);
    // empty: every row of the page query.
    void SetOpenCount(const QString &countSQL) { FOpenCountSQL = countSQL; }
    bool CanPrevPage() const { return FCurrentPage > 0; }
    bool CanNextPage() const { return FTotalRecords < 0 ? FHasMore : FTotalPages > 0 && FCurrentPage < FTotalPages - 1; }
    // A total of -1 from OnGetTotalCount leaves the total open: a page load then only asks whether
    // a row follows the page, and the total becomes known when a page shows the last rows
    // (TotalRecords stays -1 until then). LastPage on an open total counts first.
    bool TotalKnown() const { return FTotalRecords >= 0; }
    // The statement that counts an open total (bound with WhereParams), for a caller that counts
    // it elsewhere; SetKnownTotal then closes the open total with its count and tells the UI.
    QString OpenCountSQL() const;
    void SetKnownTotal(int total);
    QString GetPageInfo() const;

    QString LastSQL() const { return FLastSQL; }
    // The message of the last error the builder absorbed, so a caller can say why a write failed.
    QString LastError() const { return FLastError; }
    TDbFailure LastFailure() const { return FLastFailure; } // the engine's kind of the last failure
    QString WhereCondition() const { return FWhereCondition; }
    const QList<TDbParam> &WhereParams() const { return FWhereParams; }
    int TotalPages() const { return FTotalPages; }
    int TotalRecords() const { return FTotalRecords; }
    int CurrentPage() const { return FCurrentPage; }
    void SetCurrentPage(int page);
    int PerPage() const { return FPerPage; }
    void SetPerPage(int value);
    QVariantList &DataList() { return FDataList; }

    TPageDataEvent OnLoadData;
    TGetTotalCountEvent OnGetTotalCount;
    TUpdateUIEvent OnUpdateUI;

    // Reading helpers on any result: empty, 0 or false when the table is none, has no rows or
    // lacks the column, or the value cannot be read that way.
    static QString GetFieldAsString(const TQueryResult *table, const QString &column);
    static qint64 GetFieldAsInteger(const TQueryResult *table, const QString &column);
    static double GetFieldAsDouble(const TQueryResult *table, const QString &column);
    static bool GetFieldAsBoolean(const TQueryResult *table, const QString &column);
    static QVariant GetFieldValue(const TQueryResult *table, const QString &column);

    // "%d" takes an integer, "%s" a text inserted unchanged, "%%" a percent sign.
    static QString FormatCondition(const QString &format, const QVariantList &args);

private:
    friend class TWhereCondition;

    QString BuildWhereClause() const;
    QString BuildOrderClause() const;
    int GetOffset() const { return FCurrentPage * FPerPage; }
    QString GetLimitClause() const;
    void CalculateTotalPages();
    QString pageSource() const; // base query and condition, without order or limit
    int countRows();
    TTablePtr runQuery(const QString &sql);
    bool insert(const TRecord &data, qint64 *id); // the new id too when asked
    bool runWrite(const QString &renderedSQL, const QString &boundSQL, const QList<TDbParam> &params);
    TTablePtr aggregate(const QString &function, const QString &column);

    TDatabase &FDatabase;
    QString FTableName;
    QString FWhereCondition;
    QList<TDbParam> FWhereParams; // bound to the condition's placeholders
    QString FOrderBy;
    QString FLastSQL;
    QString FLastError;
    TDbFailure FLastFailure = TDbFailure::None;
    int FPerPage = 20;
    int FCurrentPage = 0;
    int FTotalRecords = 0;
    int FTotalPages = 0;
    bool FHasMore = false; // with an open total: a row follows the current page
    bool FCountOnce = false; // LastPage on an open total
    QString FBaseSQL;
    QString FCountSQL;
    QString FReverseOrder;
    QString FReverseOuterOrder;
    QString FOpenCountSQL;
    QVariantList FDataList;
};

// What Where returns: the chain goes on through it, every operation acting on its builder.
// It must not outlive the builder.
class TWhereCondition {
public:
    TWhereCondition(TQueryBuilder *orm, const QString &condition) : FORM(orm), FCondition(condition) {}

    TWhereCondition &Where(const QString &condition);
    template <typename A, typename... Rest>
    TWhereCondition &Where(const QString &format, A &&first, Rest &&...rest)
    {
        return Where(TQueryBuilder::FormatCondition(format, {detail::conditionArg(std::forward<A>(first)), detail::conditionArg(std::forward<Rest>(rest))...}));
    }
    QString Condition() const { return FCondition; }

    TTablePtr Find() { return FORM->Find(); }
    TTablePtr First() { return FORM->First(); }
    TTablePtr Select() { return FORM->Select(); }
    TQueryBuilder &Order(const QString &orderClause) { return FORM->Order(orderClause); }
    TQueryBuilder &Page(int perPage) { return FORM->Page(perPage); }
    TWhereCondition &SetField(const QString &column, const TFieldValue &value)
    {
        FORM->SetField(column, value);
        return *this;
    }
    TWhereCondition &SetInc(const QString &column, qint64 step)
    {
        FORM->SetInc(column, step);
        return *this;
    }
    bool Delete() { return FORM->Delete(); }
    bool Save(const TRecord &data) { return FORM->Save(data); }
    bool Add(const TRecord &data) { return FORM->Add(data); }
    bool Add(const TRecord &data, qint64 &id) { return FORM->Add(data, id); }
    qint64 AddAndGetID(const TRecord &data) { return FORM->AddAndGetID(data); }
    qint64 Count() { return FORM->Count(); }
    qint64 Count(const QString &column) { return FORM->Count(column); }
    QVariant Max(const QString &column) { return FORM->Max(column); }
    QVariant Min(const QString &column) { return FORM->Min(column); }
    double Sum(const QString &column) { return FORM->Sum(column); }
    TTablePtr GoToPage(int page) { return FORM->GoToPage(page); }
    TTablePtr NextPage() { return FORM->NextPage(); }
    TTablePtr PrevPage() { return FORM->PrevPage(); }
    TTablePtr FirstPage() { return FORM->FirstPage(); }
    TTablePtr LastPage() { return FORM->LastPage(); }

private:
    TQueryBuilder *FORM;
    QString FCondition;
};

template <typename A, typename... Rest>
TWhereCondition TQueryBuilder::Where(const QString &format, A &&first, Rest &&...rest)
{
    return Where(FormatCondition(format, {detail::conditionArg(std::forward<A>(first)), detail::conditionArg(std::forward<Rest>(rest))...}));
}
