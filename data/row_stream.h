#pragma once

#include "common/money.h"
#include "data/database.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

struct sqlite3_value;

// One row of a statement of many rows, read where it lies: the embedded file hands its values over
// without copying them, the server's arrive as one row. A stored amount (a REAL column) is read
// through the one rounding rule of prices.
class TRowValues {
public:
    explicit TRowValues(sqlite3_value **values) : FValues(values) {}
    explicit TRowValues(const TQueryResult &row) : FRow(&row), FTexts(static_cast<size_t>(row.ColCount())) {}

    bool isNull(int c) const;
    qint64 integer(int c) const; // NULL reads as 0
    double real(int c) const;
    TMoney amount(int c) const; // NULL reads as none
    // The text as UTF-8, valid while the row is read (no copy on the file).
    const char *chars(int c, int &size) const;
    QString text(int c) const;

private:
    sqlite3_value **FValues = nullptr;
    const TQueryResult *FRow = nullptr;
    mutable std::vector<QByteArray> FTexts; // the texts handed out, kept while the row is read
};

// Runs one statement ("SELECT a, b FROM …") and hands its rows to onRow one at a time as the
// engine reads them: a report over years of orders never holds them all. On the file the rows are
// passed inside SQLite (as the arguments of a function of ours), so they never cross the C API one
// call per column; on the server they come as they arrive. What onRow raises ends the statement
// and is raised as it was; an engine's failure raises as EDatabaseError.
void ForEachRow(TDatabase &db, const QString &sql, const QList<TDbParam> &params,
                const std::function<void(const TRowValues &)> &onRow);
