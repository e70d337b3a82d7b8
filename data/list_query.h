#pragma once

#include <QString>

#include <functional>

class TDatabase;

// What a paged list reads through the query builder: program-made SQL only. The keyword a
// person types is bound to the one "?" of keywordCondition, as "%keyword%" with its own wildcards
// and backslashes escaped, so any character (a quote, a NUL, a % or _) is searched for and never runs.
struct TListQuery {
    QString table, baseSQL, mainwhere, order;
    QString reverseOrder; // the order backwards, on a unique key: far pages are read from the end
    QString countSQL;      // empty: the builder's Count on the table (category lists)
    QString keywordCondition; // e.g. "`title` LIKE ? ESCAPE '\\'" (the escape character is the backslash)
    // A total the database keeps for the unsearched list (one row, one number), read instead of
    // counting; empty: counted.
    QString totalSQL;
    // A keyword of three characters or more can be found through a trigram full-text index: the
    // page query is then indexedBaseSQL, indexedCondition (its one "?" takes the keyword as a
    // quoted phrase) and indexedOrder, and the total is left open (the list says whether more
    // rows follow) instead of counting every match. Empty: every keyword uses keywordCondition.
    QString indexedBaseSQL, indexedCondition, indexedOrder;
    // The indexed order backwards, and the list's order as the page read from the other end names
    // it (outside the index's alias): a search's last pages are read from their end.
    QString indexedReverseOrder, indexedOuterOrder;
    // The search's matches counted through the index alone (its one "?" takes the phrase), when
    // the index holds exactly the rows the list shows; empty: the page query's rows are counted.
    QString indexedCountSQL;
    // The kept total and the title index are the embedded file's: on a server the list counts and
    // searches with keywordCondition.
    // Whether the person signed in may read the list: "" when so, else why not (the list then reads
    // nothing and says so). Empty: anyone may.
    std::function<QString(TDatabase &)> refusal;
};
