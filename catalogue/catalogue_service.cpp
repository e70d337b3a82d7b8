/*
 * Turns the editors' records into SQL on the dish, dining table, category and order tables, and
 * builds the queries their lists read. A write first asks for permission, which throws when
 * refused, then runs its statements and then announces the change to whoever shows those rows. A
 * table name passed in by a caller goes through checkedTable before it becomes part of SQL text,
 * while values are bound. Nothing is kept between calls; a save hands the new id back through the
 * caller's record, so the next save of that record updates instead of adding.
 */
#include "catalogue/catalogue_service.h"

#include "data/announce.h"

#include "people/staff_service.h"

#include "common/time_and_numbers.h"
#include "data/database.h"

namespace catalogueservice {

namespace {
// The catalogue, the tables and the order history's deletes are the back office's: an owner's
// (or anyone's while no account exists).
void requireBackOffice(TDatabase &db)
{
    // Authorize answers with the reason for a refusal, and an empty text means allowed. The throw
    // is what stops the caller, so this has to run before its first statement.
    const QString refused = people::Authorize(db, TAction::BackOffice);
    if (!refused.isEmpty())
        throw EDatabaseError(refused);
}

// The tables an editor may name: program-made names only, never text from a user.
QString checkedTable(const QString &table)
{
    // A table name cannot be bound as a parameter, so it is pasted into the SQL and this list is
    // what limits it. A new category table has to be added here, or its list, loads and saves all
    // throw.
    static const QStringList known{QStringLiteral("qor_caipin"), QStringLiteral("qor_caipin_class"), QStringLiteral("qor_desk"),
                                   QStringLiteral("qor_desk_class"), QStringLiteral("qor_orders")};
    if (!known.contains(table))
        throw EDatabaseError(QStringLiteral("unknown table ") + table);
    return table;
}

// Recounts the live specifications instead of trusting the caller: three left give 1, none gives
// 0. It has to run after the specification writes and in the same unit of work, or it would count
// the old rows.
void updateSpecFlag(TDatabase &db, int dishId)
{
    // The dish id is bound twice, once for the specifications counted and once for the dish row
    // updated.
    db.ExecSQL(QStringLiteral("UPDATE qor_caipin SET issku = (SELECT CASE WHEN count(*) > 0 THEN 1 ELSE 0 END FROM qor_caipin_sku WHERE rootid = ? AND deleted = 0) "
                              "WHERE id = ?"),
               {qint64(dishId), qint64(dishId)});
}
} // namespace

TListQuery DishList()
{
    TListQuery q;
    q.table = QStringLiteral("qor_caipin");
    // The LEFT JOIN keeps a dish whose category is gone or was never chosen (cid 0); its cname is
    // then null.
    q.baseSQL = QStringLiteral("SELECT `A1`.`id`,`A1`.`title`,`A1`.`price`,`A1`.`stock`,`A1`.`addtime`,`A1`.`issku`,`A1`.`sort`,`A1`.`iszk`,"
                               "`A2`.`title` AS `cname` FROM qor_caipin AS `A1` LEFT JOIN `qor_caipin_class` AS `A2` ON `A1`.`cid`=`A2`.`id`");
    q.mainwhere = QStringLiteral("`A1`.`deleted`=0");
    q.order = QStringLiteral("`A1`.`sort` ASC");
    // The count uses the same aliases as the list, so a condition written on A1 fits both
    // statements.
    q.countSQL = QStringLiteral("SELECT COUNT(*) FROM qor_caipin AS `A1` LEFT JOIN `qor_caipin_class` AS `A2` ON `A1`.`cid`=`A2`.`id`");
    // The deleted test is repeated here, so a search hides deleted dishes even without mainwhere.
    // ESCAPE makes a backslash in the bound pattern turn a following % or _ into a plain
    // character.
    q.keywordCondition = QStringLiteral("`A1`.`deleted`=0 AND `A1`.`title` LIKE ? ESCAPE '\\'");
    return q;
}

TListQuery DeskList()
{
    TListQuery q;
    q.table = QStringLiteral("qor_desk");
    q.baseSQL = QStringLiteral("SELECT `A1`.`id`,`A1`.`title`,`A1`.`bh`,`A1`.`sort`,`A2`.`title` AS `cname` FROM qor_desk AS `A1` "
                               "LEFT JOIN `qor_desk_class` AS `A2` ON `A1`.`cid`=`A2`.`id`");
    q.mainwhere = QStringLiteral("`A1`.`deleted`=0");
    q.order = QStringLiteral("`A1`.`sort` ASC");
    q.countSQL = QStringLiteral("SELECT COUNT(*) FROM qor_desk AS `A1` LEFT JOIN `qor_desk_class` AS `A2` ON `A1`.`cid`=`A2`.`id`");
    q.keywordCondition = QStringLiteral("`A1`.`deleted`=0 AND `A1`.`title` LIKE ? ESCAPE '\\'");
    return q;
}

TListQuery CategoryList(const QString &table)
{
    TListQuery q;
    // The name is checked before it is formatted into the SELECT below, and an unknown one throws
    // here.
    q.table = checkedTable(table);
    q.baseSQL = QStringLiteral("SELECT `id`,`title`,`sort` FROM `%1`").arg(q.table);
    q.order = QStringLiteral("sort ASC");
    q.keywordCondition = QStringLiteral("`title` LIKE ? ESCAPE '\\'");
    return q;
}

// Reads the dish first and its specifications second. Only the id is tested, so a dish marked
// deleted is still found.
std::optional<TDishRecord> LoadDish(TDatabase &db, int id)
{
    TQueryResult t = db.GetTable(QStringLiteral("SELECT title, price, sort, cid, iszk FROM qor_caipin WHERE id = ?"), {qint64(id)});
    if (t.RowCount() == 0)
        return std::nullopt;
    TDishRecord d;
    d.id = id;
    d.title = t.FieldAsString(0);
    d.price = t.FieldAsAmount(1);
    d.sort = static_cast<int>(t.FieldAsInteger(2));
    d.cid = static_cast<int>(t.FieldAsInteger(3));
    d.discountable = t.FieldAsInteger(4) != 0;
    // Specifications marked deleted are left out, and the id order keeps the rest in the order
    // they were added.
    TQueryResult specs = db.GetTable(QStringLiteral("SELECT id, title, price FROM qor_caipin_sku WHERE rootid = ? AND deleted = 0 ORDER BY id ASC"),
                                     {qint64(id)});
    for (; !specs.Eof(); specs.Next())
        d.specs << TSpecRecord{static_cast<int>(specs.FieldAsInteger(0)), specs.FieldAsString(1), specs.FieldAsAmount(2)};
    return d;
}

namespace {
// Who shows a table's rows hears of the change: the floor for the tables and their areas, the
// ordering window for the dishes, the history for the orders.
void announceTable(TDatabase &db, const QString &table)
{
    // The order matters: orders are matched exactly, then the prefix takes both qor_desk and
    // qor_desk_class, and what remains of the known tables belongs to the dishes.
    if (table == QStringLiteral("qor_orders"))
        announce::Orders(db);
    else if (table.startsWith(QStringLiteral("qor_desk")))
        announce::Desk(db, 0);
    else
        announce::Catalogue(db);
}
} // namespace

void SaveDish(TDatabase &db, TDishRecord &dish, const QString &addtime)
{
    requireBackOffice(db);
    // The work is done on a copy. If a statement throws, the caller's record still has id 0 for
    // what was new, so a second try inserts again instead of updating rows that were never kept.
    TDishRecord saved = dish;
    TUnitOfWork unit(db);
    if (saved.id <= 0) {
        // The flag issku is not set here, since updateSpecFlag writes it below. The addtime text
        // is stored as a number, 0 when it is not one.
        db.ExecSQL(QStringLiteral("INSERT INTO qor_caipin (title, price, sort, cid, addtime, iszk) VALUES (?, ?, ?, ?, ?, ?)"),
                   {saved.title, saved.price.toYuan(), qint64(saved.sort), qint64(saved.cid), addtime.toLongLong(), qint64(saved.discountable ? 1 : 0)});
        // Has to be read before the specifications are inserted, because each insert replaces the
        // last row id.
        saved.id = static_cast<int>(db.GetLastInsertRowID());
    } else {
        db.ExecSQL(QStringLiteral("UPDATE qor_caipin SET title = ?, price = ?, sort = ?, cid = ?, addtime = ?, iszk = ? WHERE id = ?"),
                   {saved.title, saved.price.toYuan(), qint64(saved.sort), qint64(saved.cid), addtime.toLongLong(), qint64(saved.discountable ? 1 : 0),
                    qint64(saved.id)});
        // An UPDATE that matches no row is not an SQL error. Without this test the specifications
        // would be written for a dish that does not exist.
        if (db.Changes() != 1)
            throw EDatabaseError(QStringLiteral("菜品不存在"));
    }
    // Only the specifications in the record are touched. One missing from it is not deleted by a
    // save; that is the work of DeleteSpec.
    for (TSpecRecord &spec : saved.specs) {
        if (spec.id <= 0) {
            db.ExecSQL(QStringLiteral("INSERT INTO qor_caipin_sku (rootid, title, price, deleted) VALUES (?, ?, ?, 0)"),
                       {qint64(saved.id), spec.title, spec.price.toYuan()});
            spec.id = static_cast<int>(db.GetLastInsertRowID());
        } else {
            // A specification in the record is one that stays, so its deleted mark is taken back
            // and it is tied to this dish.
            db.ExecSQL(QStringLiteral("UPDATE qor_caipin_sku SET rootid = ?, title = ?, price = ?, deleted = 0 WHERE id = ?"),
                       {qint64(saved.id), spec.title, spec.price.toYuan(), qint64(spec.id)});
        }
    }
    updateSpecFlag(db, saved.id);
    // Comes before the commit, so if announcing throws, the save is not committed either.
    announce::Catalogue(db);
    unit.commit();
    dish = saved; // the ids only once everything is in
}

void DeleteSpec(TDatabase &db, int dishId, int specId)
{
    requireBackOffice(db);
    TUnitOfWork unit(db);
    // The row is only marked; LoadDish and the recount below both skip it from then on.
    db.ExecSQL(QStringLiteral("UPDATE qor_caipin_sku SET deleted = 1 WHERE id = ?"), {qint64(specId)});
    // With no dish id there is no flag to recount, and only the specification is marked.
    if (dishId > 0)
        updateSpecFlag(db, dishId);
    announce::Catalogue(db);
    unit.commit();
}

std::optional<TDeskRecord> LoadDesk(TDatabase &db, int id)
{
    TQueryResult t = db.GetTable(QStringLiteral("SELECT title, bh, sort, cid FROM qor_desk WHERE id = ?"), {qint64(id)});
    if (t.RowCount() == 0)
        return std::nullopt;
    return TDeskRecord{id, t.FieldAsString(0), t.FieldAsString(1), static_cast<int>(t.FieldAsInteger(2)), static_cast<int>(t.FieldAsInteger(3))};
}

void SaveDesk(TDatabase &db, TDeskRecord &desk, const QString &addtime)
{
    requireBackOffice(db);
    // Either branch is a single statement, so no unit of work is opened here.
    if (desk.id <= 0) {
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, bh, sort, cid, addtime) VALUES (?, ?, ?, ?, ?)"),
                   {desk.title, desk.bh, qint64(desk.sort), qint64(desk.cid), addtime.toLongLong()});
        desk.id = static_cast<int>(db.GetLastInsertRowID());
        announce::Desk(db, 0);
        return;
    }
    db.ExecSQL(QStringLiteral("UPDATE qor_desk SET title = ?, bh = ?, sort = ?, cid = ?, addtime = ? WHERE id = ?"),
               {desk.title, desk.bh, qint64(desk.sort), qint64(desk.cid), addtime.toLongLong(), qint64(desk.id)});
    announce::Desk(db, 0);
}

std::optional<TCategoryRecord> LoadCategory(TDatabase &db, const QString &table, int id)
{
    TQueryResult t = db.GetTable(QStringLiteral("SELECT title, sort FROM [%1] WHERE id = ?").arg(checkedTable(table)), {qint64(id)});
    if (t.RowCount() == 0)
        return std::nullopt;
    // The sort value stays text, so the editor shows it as stored.
    return TCategoryRecord{id, t.FieldAsString(0), t.FieldAsString(1)};
}

void SaveCategory(TDatabase &db, const QString &table, TCategoryRecord &category)
{
    requireBackOffice(db);
    // Blanks around the number are dropped, and text that is no number becomes 0: " 12 " is stored
    // as 12, "abc" as 0.
    const qint64 sort = category.sort.trimmed().toLongLong();
    if (category.id <= 0) {
        db.ExecSQL(QStringLiteral("INSERT INTO [%1] (title, sort) VALUES (?, ?)").arg(checkedTable(table)), {category.title, sort});
        category.id = static_cast<int>(db.GetLastInsertRowID());
        announceTable(db, table);
        return;
    }
    db.ExecSQL(QStringLiteral("UPDATE [%1] SET title = ?, sort = ? WHERE id = ?").arg(checkedTable(table)), {category.title, sort, qint64(category.id)});
    announceTable(db, table);
}

void DeleteRow(TDatabase &db, const QString &table, qint64 id, bool soft)
{
    // A settled order is deleted only by who may; the catalogue's rows are the back office's.
    if (table == QStringLiteral("qor_orders")) {
        // Deleting an order needs a permission of its own, separate from the back office's.
        if (const QString refused = people::Authorize(db, TAction::DeleteOrder); !refused.isEmpty())
            throw EDatabaseError(refused);
    } else {
        requireBackOffice(db);
    }
    // The soft way needs a deleted column in the table. The categories' windows ask for the hard
    // one. An id that matches no row raises nothing.
    db.ExecSQL(soft ? QStringLiteral("UPDATE [%1] SET deleted = 1 WHERE id = ?").arg(checkedTable(table))
                    : QStringLiteral("DELETE FROM [%1] WHERE id = ?").arg(checkedTable(table)),
               {id});
    announceTable(db, table);
}

QList<QPair<int, QString>> LoadCategories(TDatabase &db, const QString &table)
{
    QList<QPair<int, QString>> out;
    TQueryResult t = db.GetTable(QStringLiteral("SELECT id, title FROM [%1] ORDER BY id ASC").arg(checkedTable(table)));
    for (; !t.Eof(); t.Next())
        out << qMakePair(static_cast<int>(t.FieldAsInteger(0)), t.FieldAsString(1));
    return out;
}

int MaxSort(TDatabase &db, const QString &table)
{
    // Deleted rows count as well, since nothing filters them. On an empty table max() still gives
    // one row, holding null.
    const QString text = db.GetTable(QStringLiteral("SELECT max(sort) FROM [%1]").arg(checkedTable(table))).FieldAsString(0);
    // Sort values 1, 5 and 3 give 5; a result that is not an integer gives 0.
    return IsInt(text) ? text.trimmed().toInt() : 0;
}

} // namespace catalogueservice
