/*
 * Each loader here runs a SELECT and copies the rows into plain structs held by value, so the
 * result no longer depends on the query once it is returned. Nothing is cached or written; a
 * second call reads the database again. Rows are unpacked by column position, in categories(),
 * floorDesk() and the dish loop, so a SELECT list and the code that reads it must change together.
 * A category id of 0 leaves the category condition out.
 */
#include "table/menu_service.h"

#include "common/time_and_numbers.h"
#include "data/database.h"

#include <QHash>

namespace menuservice {

namespace {
// The sql must give the id in column 0 and the title in column 1; filter and order are the
// caller's. No rows gives an empty list.
QList<TCategoryItem> categories(TDatabase &db, const QString &sql)
{
    QList<TCategoryItem> out;
    TQueryResult t = db.GetTable(sql);
    for (; !t.Eof(); t.Next())
        out << TCategoryItem{static_cast<int>(t.FieldAsInteger(0)), t.FieldAsString(1)};
    return out;
}

// Reads the current row in the column order of kDeskColumns and does not advance the result, so
// the list loop and the single lookup can share it.
TFloorDesk floorDesk(const TQueryResult &t)
{
    // A table with others merged onto it shows their numbers too: "01+05".
    const QString merged = t.FieldAsString(6);
    // The braces fill TFloorDesk in its declaration order, from id to price; moving a member in
    // the struct means moving its value here.
    TFloorDesk d{static_cast<int>(t.FieldAsInteger(0)), t.FieldAsString(1),
                 t.FieldAsString(2) + (merged.isEmpty() ? QString() : QLatin1Char('+') + merged), t.FieldAsString(3),
                 deskStatOf(t.FieldAsString(4)), t.FieldAsAmount(5)};
    d.scanDishes = static_cast<int>(t.FieldAsInteger(7));
    // The query turns a NULL calltime into 0, so any other value counts as a call.
    d.calling = t.FieldAsInteger(8) != 0;
    return d;
}

// With what the guests ask from their phones: the dishes of their orders no waiter took yet, and
// a call.
const char *const kDeskColumns =
    "SELECT id, title, bh, nums, stat, price, coalesce(gldesk, ''), "
    "(SELECT coalesce(sum(l.quantity), 0) FROM qor_web_order o JOIN qor_web_order_line l ON l.orderid = o.id WHERE o.deskid = qor_desk.id AND o.stat = 0), "
    "coalesce(calltime, 0) FROM qor_desk ";
} // namespace

QList<TCategoryItem> LoadDishCategories(TDatabase &db)
{
    return categories(db, QStringLiteral("SELECT id, title FROM qor_caipin_class ORDER BY sort ASC"));
}

QList<TCategoryItem> LoadDeskCategories(TDatabase &db)
{
    return categories(db, QStringLiteral("SELECT id, title FROM qor_desk_class ORDER BY sort ASC"));
}

QList<TDishItem> LoadDishes(TDatabase &db, int categoryId)
{
    const QString where = categoryId != 0 ? QStringLiteral(" AND cid = ?") : QString();
    // Must match the number of placeholders in where: one for a category, none for 0. The
    // specifications query below reuses the same list.
    const QList<TDbParam> params = categoryId != 0 ? QList<TDbParam>{qint64(categoryId)} : QList<TDbParam>{};
    TQueryResult t = db.GetTable(QStringLiteral("SELECT id, title, price, issku, cid FROM qor_caipin WHERE deleted = 0") + where
                                     + QStringLiteral(" ORDER BY sort"),
                                 params);
    QList<TDishItem> dishes;
    QHash<int, int> withSpecs; // dish id -> index
    for (; !t.Eof(); t.Next()) {
        TDishItem d;
        d.caipinid = static_cast<int>(t.FieldAsInteger(0));
        d.title = t.FieldAsString(1);
        d.Price = t.FieldAsAmount(2);
        d.HasMultipleSpecs = t.FieldAsString(3) != QStringLiteral("0");
        d.cid = static_cast<int>(t.FieldAsInteger(4)); // the dish's own, whichever category is shown
        // The index is taken before the append, so it is the place the dish is about to get: 0 for
        // the first.
        if (d.HasMultipleSpecs)
            withSpecs.insert(d.caipinid, static_cast<int>(dishes.size()));
        dishes << d;
    }
    if (!withSpecs.isEmpty()) {
        // Every specification of the shown dishes in one read, in the order the file keeps them.
        TQueryResult specs = db.GetTable(QStringLiteral("SELECT s.rootid, s.id, s.title, s.price FROM qor_caipin_sku s "
                                                        "JOIN qor_caipin c ON c.id = s.rootid WHERE s.deleted = 0 AND c.deleted = 0")
                                             + (categoryId != 0 ? QStringLiteral(" AND c.cid = ?") : QString()) + QStringLiteral(" ORDER BY s.id"),
                                         params);
        for (; !specs.Eof(); specs.Next()) {
            const auto it = withSpecs.constFind(static_cast<int>(specs.FieldAsInteger(0)));
            // A specification whose dish was not marked as having any is not in the map and is
            // skipped.
            if (it != withSpecs.constEnd())
                dishes[*it].Specs << TSpecItem{static_cast<int>(specs.FieldAsInteger(1)), specs.FieldAsString(2), specs.FieldAsAmount(3)};
        }
    }
    return dishes;
}

QList<TFloorDesk> LoadFloorDesks(TDatabase &db, int categoryId)
{
    const QString where = categoryId != 0 ? QStringLiteral("WHERE deleted = 0 AND cid = ?") : QStringLiteral("WHERE deleted = 0");
    TQueryResult t = db.GetTable(QString::fromUtf8(kDeskColumns) + where + QStringLiteral(" ORDER BY sort ASC"),
                                 categoryId != 0 ? QList<TDbParam>{qint64(categoryId)} : QList<TDbParam>{});
    QList<TFloorDesk> out;
    for (; !t.Eof(); t.Next())
        out << floorDesk(t);
    return out;
}

// Looks the table up by id alone, without the deleted condition of LoadFloorDesks; nullopt means
// no row has that id.
std::optional<TFloorDesk> LoadFloorDesk(TDatabase &db, int deskId)
{
    TQueryResult t = db.GetTable(QString::fromUtf8(kDeskColumns) + QStringLiteral("WHERE id = ?"), {qint64(deskId)});
    if (t.RowCount() == 0)
        return std::nullopt;
    return floorDesk(t);
}

int CountSampleDesks(TDatabase &db)
{
    // An aggregate without GROUP BY gives one row even when nothing matches, so column 0 can be
    // read without an Eof check.
    return static_cast<int>(db.GetTable(QStringLiteral("SELECT count(*) FROM qor_desk WHERE istest = 1")).FieldAsInteger(0));
}

} // namespace menuservice
