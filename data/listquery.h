#pragma once

#include <QString>

// What a paged list reads through the query builder: program-made SQL only. The keyword a
// person types is bound to the one "?" of keywordCondition, as "%keyword%", so any character
// (a quote, a NUL) is searched for and never runs.
struct TListQuery {
    QString table, baseSQL, mainwhere, order;
    QString countSQL;      // empty: the builder's Count on the table (category lists)
    QString keywordCondition; // e.g. "`title` LIKE ?"
};
