#pragma once

#include "common/money.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

#include "data/list_query.h"

class TDatabase;

// The catalogue's reads and writes for its editors, on the program's connection, every value
// bound as a parameter. A save is one unit of work: the dish with all its specifications and its
// "has specifications" flag, or nothing.

struct TSpecRecord {
    int id = 0; // 0: a new specification
    QString title;
    TMoney price;
};

struct TDishRecord {
    int id = 0; // 0: a new dish
    QString title;
    TMoney price;
    int sort = 0;
    int cid = 0;
    bool discountable = true; // takes a bill's percentage discount (iszk)
    QList<TSpecRecord> specs; // the specifications that stay (deleted ones are left out)
};

// A table of the dining room as its editor shows it.
struct TDeskRecord {
    int id = 0;
    QString title, bh;
    int sort = 0;
    int cid = 0;
};

// A dish or table category.
struct TCategoryRecord {
    int id = 0;
    QString title;
    QString sort; // as stored
};

namespace catalogueservice {

// What the dish, table and category lists read.
TListQuery DishList();
TListQuery DeskList();
TListQuery CategoryList(const QString &table);

std::optional<TDeskRecord> LoadDesk(TDatabase &db, int id);
// Adds (id 0) or updates the table; raises on failure.
void SaveDesk(TDatabase &db, TDeskRecord &desk, const QString &addtime);
std::optional<TCategoryRecord> LoadCategory(TDatabase &db, const QString &table, int id);
void SaveCategory(TDatabase &db, const QString &table, TCategoryRecord &category);

// Raises EDatabaseError when the read fails; no value when there is no such dish.
std::optional<TDishRecord> LoadDish(TDatabase &db, int id);
// Saves the dish and its specifications; writes the new ids into the record. Raises on failure,
// and then nothing of it was written.
void SaveDish(TDatabase &db, TDishRecord &dish, const QString &addtime);
// Marks one specification deleted and updates its dish's flag, together.
void DeleteSpec(TDatabase &db, int dishId, int specId);

// Deletes one row of a catalogue table (qor_caipin, qor_desk, their categories, qor_orders):
// softly (deleted = 1) or for good. Raises on failure.
void DeleteRow(TDatabase &db, const QString &table, qint64 id, bool soft);

// The rows of a category table (qor_caipin_class, qor_desk_class): id and title, by id.
QList<QPair<int, QString>> LoadCategories(TDatabase &db, const QString &table);
// The largest sort value of a table's rows, 0 when there is none.
int MaxSort(TDatabase &db, const QString &table);

} // namespace catalogueservice
