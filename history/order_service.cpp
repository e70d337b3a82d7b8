#include "history/order_service.h"

#include "people/staff_service.h"

#include "common/pricing.h"
#include "data/database.h"

#include <QDateTime>

namespace orderservice {

TListQuery OrderList(int cashierId)
{
    TListQuery q = OrderList();
    if (cashierId <= 0)
        return q;
    // One person's orders: their own kept total, searched the same ways.
    const QString person = QStringLiteral(" AND `cashierid`=%1").arg(cashierId);
    q.mainwhere += person;
    q.keywordCondition += person;
    q.indexedCondition += QStringLiteral(" AND +o.`cashierid`=%1").arg(cashierId);
    q.indexedCountSQL.clear(); // one person's matches are counted through the orders
    q.totalSQL = QStringLiteral("SELECT n FROM qor_orders_cashier_total WHERE cashierid = %1").arg(cashierId);
    return q;
}

TListQuery OrderList()
{
    TListQuery q;
    q.refusal = [](TDatabase &db) { return people::Authorize(db, TAction::History); };
    q.table = QStringLiteral("qor_orders");
    q.baseSQL = QStringLiteral("SELECT `id`,`title`,`ordid`,`price`,`addtime`,`bh`,`deskid`,`reversed` FROM qor_orders");
    q.mainwhere = QStringLiteral("`deleted`=0");
    q.order = QStringLiteral("`id` DESC");
    q.reverseOrder = QStringLiteral("`id` ASC");
    q.countSQL = QStringLiteral("SELECT COUNT(*) FROM qor_orders");
    q.keywordCondition = QStringLiteral("`deleted`=0 AND `title` LIKE ? ESCAPE '\\'");
    q.totalSQL = QStringLiteral("SELECT n FROM qor_orders_total WHERE id = 1");
    // Through the title index, newest first: the index hands its matches over in id order, so a
    // page of a million orders is read without looking at the others. The index is always read
    // first (CROSS JOIN keeps SQLite from starting at the orders, and "+" keeps the flag's index out
    // of it): started from order_deleted, a count ran the match once for every order.
    q.indexedBaseSQL = QStringLiteral("SELECT o.`id`,o.`title`,o.`ordid`,o.`price`,o.`addtime`,o.`bh`,o.`deskid`,o.`reversed` "
                                      "FROM qor_orders_fts f CROSS JOIN qor_orders o ON o.`id` = f.rowid");
    q.indexedCondition = QStringLiteral("f.qor_orders_fts MATCH ? AND +o.`deleted`=0");
    q.indexedOrder = QStringLiteral("f.rowid DESC");
    // A search's last page is the first of its matches the other way round: the index hands them
    // over from their oldest without skipping tens of thousands of newer ones.
    q.indexedReverseOrder = QStringLiteral("f.rowid ASC");
    q.indexedOuterOrder = QStringLiteral("`id` DESC");
    // The index holds the orders shown (deleted = 0) and no others: its matches are the count.
    q.indexedCountSQL = QStringLiteral("SELECT count(*) FROM qor_orders_fts WHERE qor_orders_fts MATCH ?");
    return q;
}

namespace {
// The history is read only by those who may (EDatabaseError with the reason, as a failed read).
void requireHistory(TDatabase &db)
{
    if (const QString refused = people::Authorize(db, TAction::History); !refused.isEmpty())
        throw EDatabaseError(refused);
}
} // namespace

std::optional<TOrderRecord> LoadOrder(TDatabase &db, int orderId)
{
    requireHistory(db);
    TQueryResult t = db.GetTable(QStringLiteral("SELECT title, ordid, addtime, bh, nums, ydtel, yj, ydtruename, fwy, price, shishou, zhaoling, "
                                                "allprice, reversed, reversetime, reversereason, zkrate, zkprice, jmprice, moling FROM qor_orders WHERE id = ?"),
                                 {qint64(orderId)});
    if (t.RowCount() == 0)
        return std::nullopt;
    TOrderRecord o;
    QString *texts[] = {&o.title, &o.ordid, &o.addtime, &o.bh, &o.nums, &o.ydtel, &o.yj, &o.ydtruename, &o.fwy};
    for (int i = 0; i < 9; ++i)
        *texts[i] = t.FieldAsString(i);
    o.price = pricing::storedAmount(t.FieldAsDouble(9));
    o.shishou = pricing::storedAmount(t.FieldAsDouble(10));
    o.zhaoling = pricing::storedAmount(t.FieldAsDouble(11));
    o.allprice = pricing::storedAmount(t.FieldAsDouble(12));
    o.reversed = t.FieldAsInteger(13) != 0;
    if (o.reversed)
        o.reversetime = QDateTime::fromSecsSinceEpoch(t.FieldAsInteger(14)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    o.reversereason = t.FieldAsString(15);
    o.percent = static_cast<int>(t.FieldAsInteger(16));
    o.percentOff = TMoney::fromYuan(t.FieldAsDouble(17));
    o.amountOff = TMoney::fromYuan(t.FieldAsDouble(18));
    o.roundingOff = TMoney::fromYuan(t.FieldAsDouble(19));
    return o;
}

QList<TOrderLine> LoadOrderLines(TDatabase &db, int orderId)
{
    requireHistory(db);
    TQueryResult t = db.GetTable(QStringLiteral("SELECT title, oneprice, quantity, sku FROM qor_orders_detail WHERE rootid = ? ORDER BY id"),
                                 {qint64(orderId)});
    QList<TOrderLine> out;
    for (; !t.Eof(); t.Next()) {
        const TMoney unit = pricing::unitPrice(t.FieldAsDouble(1));
        out << TOrderLine{t.FieldAsString(0), unit, t.FieldAsString(2), pricing::lineAmount(unit, t.FieldAsDouble(2)), t.FieldAsString(3)};
    }
    return out;
}

} // namespace orderservice
