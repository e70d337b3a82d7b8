#pragma once

#include "common/states.h"
#include "table/order_manager.h"

#include <QList>
#include <QString>

#include <optional>

class TDatabase;

// What the floor and the ordering window show, read on the program's connection. Every read
// raises EDatabaseError when it fails.

struct TCategoryItem {
    int id = 0;
    QString title;
};

// A table as its card shows it.
struct TFloorDesk {
    int id = 0;
    QString title, bh, nums;
    TDeskStat stat = TDeskStat::Free;
    TMoney price; // a stored total that is not a number shows as none
    int scanDishes = 0;   // dishes the guests ordered from their phones, waiting for a waiter
    bool calling = false; // the guests called a waiter (呼叫服务员)
};

namespace menuservice {

// Dish categories and table categories, by their sort order.
QList<TCategoryItem> LoadDishCategories(TDatabase &db);
QList<TCategoryItem> LoadDeskCategories(TDatabase &db);
// The dishes that are not deleted, of one category (0: all), by sort order, each with its
// specifications when it has them.
QList<TDishItem> LoadDishes(TDatabase &db, int categoryId);

// The tables that are not deleted, of one category (0: all, including tables whose category is
// gone), by sort order.
QList<TFloorDesk> LoadFloorDesks(TDatabase &db, int categoryId);
std::optional<TFloorDesk> LoadFloorDesk(TDatabase &db, int deskId);
int CountSampleDesks(TDatabase &db);

} // namespace menuservice
