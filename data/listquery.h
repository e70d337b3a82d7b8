#pragma once

#include <QString>

// What a paged list reads through the query builder: program-made SQL only. The keyword a
// person types is placed inside keywordPrefix's LIKE literal with every quote taken out, so it
// can only be matched, never run.
struct TListQuery {
    QString table, baseSQL, mainwhere, order;
    QString countSQL;      // empty: the builder's Count on the table (category lists)
    QString keywordPrefix; // the condition before the keyword; "%'" follows it
};
