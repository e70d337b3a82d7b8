/*
 * Keeps one table's cart and confirmed lines in two lists in memory, with qor_cart and
 * qor_orders_detail behind them. SetDeskID comes first: it sets the id the other methods query
 * with and fills both lists. Cart edits write the database first and touch FOrderList only when
 * that succeeded. Confirming checks the list against the stored cart, inserts the lines, empties
 * the cart and reloads. Money totals come from the lists, while the per-dish quantities are asked
 * of the database. Work run through guarded() reports its failures as EOrderError.
 */
#include "table/order_manager.h"
#include "table/table_service.h"

#include <QMap>
#include <tuple>
#include <cmath>

#include "people/staff_service.h"

#include "common/time_and_numbers.h"
#include "common/number_text.h"
#include "data/database.h"
#include "common/states.h"

#include <cmath>

// ---------------------------------------------------------------------------------------------

namespace {
// Runs a piece of database work, turning any failure into the operation's own error.
template <typename F>
auto guarded(const char *prefix, F &&work)
{
    // The result of work is handed on, and work may also return nothing. A TUnitOfWork declared
    // inside work is destroyed before a handler below runs.
    try {
        return work();
    } catch (const EOrderError &) {
        // It already carries its own message; passing it through keeps a second prefix from being
        // put in front.
        throw;
    } catch (const std::exception &e) {
        throw EOrderError(QString::fromUtf8(prefix) + QString::fromUtf8(e.what()));
    }
}
} // namespace

// A line off the menu shows no amount, in keeping with CalculateCartTotal, which leaves it out.
QString TOrderItem::AmountText() const
{
    if (Unavailable)
        return QStringLiteral("x %1 (已下架)").arg(FloatToStrG(Quantity));
    return QStringLiteral("x %1 ￥%2").arg(FloatToStrG(Quantity), Amount().toString());
}

QString TOrderItem::AmountTextWithStatus() const
{
    return AmountText() + QStringLiteral(" (%1)").arg(getcaipinstat(Stat));
}

QString TOrderItem::TitleWithNotes() const
{
    return Notes.isEmpty() ? title : QStringLiteral("%1（%2）").arg(title, notesText(Notes));
}

QString TOrderItem::DisplayText() const
{
    return TitleWithNotes() + QLatin1Char(' ') + AmountText();
}

QString TOrderItem::DisplayTextWithStatus() const
{
    return TitleWithNotes() + QLatin1Char(' ') + AmountTextWithStatus();
}

QString TSpecItem::DisplayText() const
{
    return QStringLiteral("%1 (￥%2)").arg(title, Price.toString());
}

// An id that matches no specification, 0 included, gets the dish's own price.
TMoney TDishItem::GetSpecPrice(int id) const
{
    for (const TSpecItem &s : Specs)
        if (s.skuid == id)
            return s.Price;
    return Price;
}

// A dish without specifications gets a made-up one with skuid 0 and the dish's price; skuid 0 is
// how cart lines say "no specification". Otherwise the first in the list wins, which after
// LoadDishes is the one with the lowest id.
TSpecItem TDishItem::GetDefaultSpec() const
{
    if (!Specs.isEmpty())
        return Specs.first();
    return TSpecItem{0, QString(), Price};
}

// ---------------------------------------------------------------------------------------------

TOrderManager::TOrderManager(TDatabase &database) : FDatabase(database) {}

// The id must be set before the loads, as both query by it. An empty id just clears the two lists.
void TOrderManager::SetDeskID(const QString &deskId)
{
    FDeskID = deskId;
    LoadCartItems();
    LoadConfirmedItems();
}

// The list is cleared before the read, so after a failure the cart is empty and does not show
// another table's lines.
void TOrderManager::LoadCartItems()
{
    FOrderList.clear();
    if (FDeskID.isEmpty())
        return;
    // The left joins keep a cart row even when its dish or specification finds no match. A row
    // with skuid 5 whose specification was deleted has no A3: gone is 1 and the price falls back
    // to the dish's. A row with skuid 0 has no A3 either, but is not gone, since that test asks
    // for skuid > 0.
    guarded("加载购物车失败: ", [&] {
        // A dish or specification taken off the menu since it went into the cart stays in the cart,
        // marked 已下架: it counts in no total and cannot be confirmed until it is removed.
        TQueryResult t = FDatabase.GetTable(
            QStringLiteral("SELECT `A1`.`id`,`A1`.`quantity`,`A1`.`caipinid` as `caipinid`,`A2`.`title`, `A1`.`quantity`,   "
                           "`A1`.`skuid` AS `skuid`, coalesce(`A3`.`title`, '') AS `sku`,   "
                           "CASE WHEN `A3`.`id` IS NULL THEN `A2`.`price` ELSE `A3`.`price` END AS `price`,   "
                           "(`A2`.`id` IS NULL OR `A2`.`deleted` = 1 OR (`A1`.`skuid` > 0 AND `A3`.`id` IS NULL)) AS `gone`,   "
                           "`A1`.`addtime`, coalesce(`A1`.`notekey`, '') AS `notekey`, coalesce(`A2`.`cid`, 0) AS `cid` FROM `qor_cart` AS `A1` LEFT JOIN `qor_caipin` AS `A2` ON `A1`.`caipinid` = `A2`.`id` "
                           "LEFT JOIN `qor_caipin_sku` AS `A3` ON `A1`.`skuid` = `A3`.`id` AND `A3`.`deleted`=0 "
                           "WHERE `A1`.`deskid` = ? AND `A1`.`quantity` > 0 ORDER BY `A1`.`addtime` ASC, `A1`.`id` ASC"),
            {FDeskID.toLongLong()});
        if (t.RowCount() == 0)
            return;
        // Positions are looked up by name once, ahead of the loop. The query selects quantity
        // twice with the same value, so it does not matter which one is found.
        const int iCaipin = t.FieldIndex(QStringLiteral("caipinid"));
        const int iTitle = t.FieldIndex(QStringLiteral("title"));
        const int iQuantity = t.FieldIndex(QStringLiteral("quantity"));
        const int iPrice = t.FieldIndex(QStringLiteral("price"));
        const int iSku = t.FieldIndex(QStringLiteral("sku"));
        const int iSkuid = t.FieldIndex(QStringLiteral("skuid"));
        const int iNotes = t.FieldIndex(QStringLiteral("notekey"));
        const int iCategory = t.FieldIndex(QStringLiteral("cid"));
        for (; !t.Eof(); t.Next()) {
            TOrderItem item;
            item.caipinid = static_cast<int>(t.FieldAsInteger(iCaipin));
            item.title = t.FieldAsString(iTitle);
            item.Quantity = SafeStrToFloat(t.FieldAsString(iQuantity));
            item.Price = t.FieldAsAmount(iPrice);
            item.sku = t.FieldAsString(iSku);
            item.skuid = static_cast<int>(SafeStrToFloat(t.FieldAsString(iSkuid)));
            item.SpecSelected = item.skuid > 0;
            item.Unavailable = t.FieldAsInteger(t.FieldIndex(QStringLiteral("gone"))) != 0;
            item.Notes = notesOfKey(t.FieldAsString(iNotes));
            // Price must hold the base plus the notes: 28.00 with a 2.00 note is 30.00.
            // SetCartLineNotes relies on this when it subtracts the old notes again.
            item.Price += notesPrice(item.Notes); // the modifiers as they were chosen
            item.CategoryId = static_cast<int>(t.FieldAsInteger(iCategory));
            // When the dish's row itself is gone, the join gives no title; the placeholder lets
            // the line be shown and named in the refusal of MoveCartToConfirmed.
            if (item.Unavailable && item.title.isEmpty())
                item.title = QStringLiteral("菜品");
            if (item.Quantity > 0)
                FOrderList.append(item);
        }
    });
}

// Title and price come from the confirmed line itself, with no join to the menu, so a later change
// to the dish does not alter them. The list is rebuilt each time, which drops the Selected marks.
void TOrderManager::LoadConfirmedItems()
{
    FConfirmedOrderList.clear();
    if (FDeskID.isEmpty())
        return;
    guarded("加载已点单失败: ", [&] {
        TQueryResult t = FDatabase.GetTable(QStringLiteral("SELECT * FROM qor_orders_detail WHERE issettle=0 AND deskid = ") + FDeskID
                                            + QStringLiteral(" AND ") + kShownStatSql + QStringLiteral(" ORDER BY addtime ASC, id ASC"));
        if (t.RowCount() == 0)
            return;
        const int iId = t.FieldIndex(QStringLiteral("id"));
        const int iCaipin = t.FieldIndex(QStringLiteral("caipinid"));
        const int iTitle = t.FieldIndex(QStringLiteral("title"));
        const int iQuantity = t.FieldIndex(QStringLiteral("quantity"));
        const int iOnePrice = t.FieldIndex(QStringLiteral("oneprice"));
        const int iSku = t.FieldIndex(QStringLiteral("sku"));
        const int iSkuid = t.FieldIndex(QStringLiteral("skuid"));
        const int iStat = t.FieldIndex(QStringLiteral("stat"));
        for (; !t.Eof(); t.Next()) {
            TOrderItem item;
            item.DetailID = static_cast<int>(t.FieldAsInteger(iId));
            item.caipinid = static_cast<int>(t.FieldAsInteger(iCaipin));
            item.title = t.FieldAsString(iTitle);
            item.Quantity = SafeStrToFloat(t.FieldAsString(iQuantity));
            // The unit price is cut to two decimals, as every ticket and total shows it.
            item.Price = pricing::unitPrice(t.FieldAsDouble(iOnePrice));
            item.sku = t.FieldAsString(iSku);
            item.skuid = static_cast<int>(t.FieldAsInteger(iSkuid));
            item.SpecSelected = item.skuid > 0;
            item.Stat = lineStatOf(t.FieldAsInteger(iStat));
            FConfirmedOrderList.append(item);
        }
        // The ids are gathered first so that the notes of the whole table come from one call; a
        // line missing from the answer gets empty notes.
        QList<int> ids;
        for (const TOrderItem &item : FConfirmedOrderList)
            ids << item.DetailID;
        const QHash<int, TLineNotes> notes = linenotes::OfLines(FDatabase, ids);
        for (TOrderItem &item : FConfirmedOrderList)
            item.Notes = notes.value(item.DetailID);
    });
}

// A cart line is identified by dish, specification and notes key together: the same dish plain and
// with a note are two lines. This searches the loaded list only; -1 means no such line.
int TOrderManager::FindOrderItemIndex(int caipinid, int skuid, const QString &key) const
{
    for (int i = 0; i < FOrderList.size(); ++i)
        if (FOrderList[i].caipinid == caipinid && FOrderList[i].skuid == skuid && notesKey(FOrderList[i].Notes) == key)
            return i;
    return -1;
}

// Counts stored rows whatever their quantity or notes, so a row that RemoveOrderItem set to 0
// still counts.
bool TOrderManager::CheckCartItemExists(int caipinid, int skuid)
{
    return guarded("检查购物车项失败: ", [&] {
        const TQueryResult t = FDatabase.GetTable(
            QStringLiteral("SELECT COUNT(*) FROM qor_cart WHERE deskid = ? AND caipinid = ? AND skuid = ?"),
            {FDeskID.toLongLong(), qint64(caipinid), qint64(skuid)});
        return t.FieldAsInteger(0) > 0;
    });
}

void TOrderManager::ConfirmCart()
{
    // This unit opens before MoveCartToConfirmed opens its own inside it, and commits only after
    // UpdateDesk; an exception from either one skips the commit.
    TUnitOfWork unit(FDatabase);
    MoveCartToConfirmed();
    deskservice::UpdateDesk(FDatabase, FDeskID.toInt());
    unit.commit();
}

// The item's Quantity is the new total and not an increment: one more on a line of 2 means passing
// 3.
void TOrderManager::AddOrUpdateOrderItem(const TOrderItem &item)
{
    const QString key = notesKey(item.Notes);
    const int index = FindOrderItemIndex(item.caipinid, item.skuid, key);
    const QString now = getunittimes(nowLocal());
    guarded("保存订单失败: ", [&] {
        // The written quantity replaces the old one; the row is reused, never duplicated: one
        // unit of work updates the row of the dish with these notes, or adds it when the table
        // has none yet.
        TUnitOfWork unit(FDatabase);
        FDatabase.ExecSQL(QStringLiteral("UPDATE qor_cart SET quantity = ?, addtime = ? WHERE deskid = ? AND caipinid = ? AND skuid = ? "
                                         "AND coalesce(notekey, '') = ?"),
                          {item.Quantity, now.toLongLong(), FDeskID.toLongLong(), qint64(item.caipinid), qint64(item.skuid), key});
        // The UPDATE has no condition on quantity, so a row emptied earlier is found and filled
        // again; only a dish, specification and notes the table never stored reach the INSERT.
        if (FDatabase.Changes() == 0)
            FDatabase.ExecSQL(QStringLiteral("INSERT INTO qor_cart (deskid, caipinid, quantity, skuid, addtime, notekey) VALUES (?, ?, ?, ?, ?, ?)"),
                              {FDeskID.toLongLong(), qint64(item.caipinid), item.Quantity, qint64(item.skuid), now.toLongLong(), key});
        unit.commit();
    });
    // Reached only when the write went through; a failure leaves the list as it was.
    if (index >= 0)
        FOrderList[index] = item;
    else
        FOrderList.append(item);
}

// The row stays with quantity 0, which LoadCartItems filters out and AddOrUpdateOrderItem can fill
// again. The write does not depend on the line being in the list.
void TOrderManager::RemoveOrderItem(int caipinid, int skuid, const QString &key)
{
    const int index = FindOrderItemIndex(caipinid, skuid, key);
    guarded("删除订单失败: ", [&] {
        FDatabase.ExecSQL(QStringLiteral("UPDATE qor_cart SET quantity = 0 WHERE deskid = ? AND caipinid = ? AND skuid = ? AND coalesce(notekey, '') = ?"),
                          {FDeskID.toLongLong(), qint64(caipinid), qint64(skuid), key});
    });
    if (index >= 0)
        FOrderList.removeAt(index);
}

// Either the cart already has a line with the new notes and the two are merged, or the line keeps
// its row and only its key changes. The notes are checked before the index, so a refused note
// throws even when the index is out of range; an index out of range with acceptable notes does
// nothing.
void TOrderManager::SetCartLineNotes(int index, const TLineNotes &notes)
{
    for (const TLineNote &n : notes)
        if (const QString refused = linenotes::NoteRefusal(n.title, n.price); !refused.isEmpty())
            throw EOrderError(refused);
    if (index < 0 || index >= FOrderList.size())
        return;
    const TOrderItem old = FOrderList[index];
    const QString oldKey = notesKey(old.Notes), newKey = notesKey(notes);
    // Needed for more than saving a write: with equal keys the search below would find this very
    // line and merge it with itself, doubling its quantity.
    if (oldKey == newKey)
        return;
    TOrderItem moved = old;
    // Swaps the surcharge and keeps the base: a line at 30.00 with a 2.00 note that gets a 3.00
    // note instead becomes 31.00.
    moved.Price = old.Price - notesPrice(old.Notes) + notesPrice(notes);
    moved.Notes = notes;
    const int other = FindOrderItemIndex(old.caipinid, old.skuid, newKey);
    // Rounded to thousandths, the same step in which MoveCartToConfirmed compares carts, so 0.1 +
    // 0.2 is kept as 0.3 without the tail of the binary sum.
    if (other >= 0)
        moved.Quantity = std::round((FOrderList[other].Quantity + old.Quantity) * 1000.0) / 1000.0; // the same dish made the same way: one line
    const qint64 desk = FDeskID.toLongLong(), caipin = old.caipinid, sku = old.skuid;
    guarded("保存做法失败: ", [&] {
        // One unit for both statements of a branch: after the first UPDATE of a merge the target
        // holds the sum while the old row still has its own quantity, and stopping there would
        // count it twice.
        TUnitOfWork unit(FDatabase);
        const QString sameDish = QStringLiteral(" WHERE deskid = ? AND caipinid = ? AND skuid = ? AND coalesce(notekey, '') = ?");
        if (other >= 0) {
            FDatabase.ExecSQL(QStringLiteral("UPDATE qor_cart SET quantity = ?") + sameDish + QStringLiteral(" AND quantity > 0"),
                              {moved.Quantity, desk, caipin, sku, newKey});
            FDatabase.ExecSQL(QStringLiteral("UPDATE qor_cart SET quantity = 0") + sameDish, {desk, caipin, sku, oldKey});
        } else {
            // The line keeps its place in the cart; a row emptied earlier with these notes goes.
            FDatabase.ExecSQL(QStringLiteral("DELETE FROM qor_cart") + sameDish + QStringLiteral(" AND quantity <= 0"), {desk, caipin, sku, newKey});
            FDatabase.ExecSQL(QStringLiteral("UPDATE qor_cart SET notekey = ?") + sameDish, {newKey, desk, caipin, sku, oldKey});
        }
        unit.commit();
    });
    if (other >= 0) {
        // The target is written before the removal because removeAt shifts later lines: with index
        // 0 and other 2, the target sits at 1 afterwards.
        FOrderList[other] = moved;
        FOrderList.removeAt(index);
    } else {
        FOrderList[index] = moved;
    }
}

// Adds up the dish's rows over its specifications and notes; emptied rows add 0.
double TOrderManager::GetDishQuantity(int caipinid)
{
    return guarded("获取菜品数量失败: ", [&] {
        const TQueryResult t = FDatabase.GetTable(QStringLiteral("SELECT SUM(quantity) AS total_sum FROM qor_cart WHERE deskid = ? AND caipinid = ?"),
                                                  {FDeskID.toLongLong(), qint64(caipinid)});
        return t.FieldAsDouble(0);
    });
}

// A dish whose rows are all emptied is present with 0, while one that has no row for this table is
// absent from the hash.
QHash<int, double> TOrderManager::GetDishQuantities()
{
    return guarded("获取菜品数量失败: ", [&] {
        TQueryResult t = FDatabase.GetTable(
            QStringLiteral("SELECT caipinid, SUM(quantity) AS total_sum FROM qor_cart WHERE deskid = ? GROUP BY caipinid"),
            {FDeskID.toLongLong()});
        QHash<int, double> out;
        for (; !t.Eof(); t.Next())
            out.insert(static_cast<int>(t.FieldAsInteger(0)), t.FieldAsDouble(1));
        return out;
    });
}

// The batch number is read and then used by the inserts, which is why both belong in one unit of
// the caller. If the highest open batch is 2, these lines get 3; with no open lines they get 1, as
// settled ones are not looked at.
QList<int> TOrderManager::WriteConfirmedLines(TDatabase &db, int deskId, const QList<TOrderItem> &items, int staffId, const QString &staffName)
{
    QList<int> written;
    // One clock reading serves all the lines, with the offset added per index: 0, 10 and 20 ms for
    // the first three. A skipped item leaves a gap but does not disturb the order.
    const QDateTime now = nowLocal();
    // The table's confirmations are counted from its first open line: this one is the next.
    const qint64 batch =
        db.GetTable(QStringLiteral("SELECT coalesce(max(batch), 0) + 1 FROM qor_orders_detail WHERE deskid = ? AND issettle = 0"), {qint64(deskId)})
            .FieldAsInteger(0);
    for (int i = 0; i < items.size(); ++i) {
        const TOrderItem &item = items[i];
        // A skipped item adds no id, so the returned list can be shorter than items and then does
        // not match it index by index.
        if (item.Quantity <= 0)
            continue;
        // Ten milliseconds apart, so the lines of one confirmation keep the cart's order.
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, quantity, oneprice, price, sku, "
                                  "skuid, addtime, stat, staffid, staffname, batch) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)"),
                   {qint64(deskId), qint64(item.caipinid), item.title, item.Quantity, item.Price.toYuan(), item.Amount().toYuan(), item.sku,
                    qint64(item.skuid), getunittimess(now, 10 * i).toLongLong(), qint64(staffId), staffName, batch});
        // Read straight after the INSERT, before another insert on this connection can replace the
        // value; the notes need this id too.
        written << static_cast<int>(db.GetLastInsertRowID());
        if (!item.Notes.isEmpty())
            linenotes::WriteLineNotes(db, written.last(), item.Notes);
    }
    return written;
}

// The refusals that need no look at the stored cart come first: empty list, lines off the menu,
// missing permission. Only then does the unit open in which the cart is compared, copied and
// emptied.
void TOrderManager::MoveCartToConfirmed()
{
    if (FOrderList.isEmpty())
        throw EOrderError(QStringLiteral("购物车中没有菜品！"));
    QStringList gone;
    for (const TOrderItem &item : FOrderList)
        if (item.Unavailable)
            gone << item.title;
    if (!gone.isEmpty())
        throw EOrderError(QStringLiteral("购物车中有已下架的菜品，请先删除：") + gone.join(QStringLiteral("、")));
    if (const QString refused = people::Authorize(FDatabase, TAction::Order); !refused.isEmpty())
        throw EOrderError(QStringLiteral("确认订单失败: ") + refused);
    // Each line records who confirmed it.
    const std::optional<TStaff> &who = people::signedIn();
    // The mismatch leaves the lambda as a flag, so that the unit has ended before the lists are
    // reloaded and the error is thrown.
    bool changed = false;
    guarded("确认订单失败: ", [&] {
        TUnitOfWork trans(FDatabase);
        // The cart is confirmed as this window shows it, or not at all: another terminal that
        // confirmed or changed the table's cart meanwhile was first.
        QMap<std::tuple<qint64, qint64, QString>, qint64> shown, stored; // (dish, specification, notes) → thousandths
        // Whole thousandths make the comparison exact: 1.5 becomes 1500 on both sides. Adding up
        // by key means two stored rows of 1 equal one shown line of 2.
        for (const TOrderItem &item : FOrderList)
            if (item.Quantity > 0)
                shown[{item.caipinid, item.skuid, notesKey(item.Notes)}] += std::llround(item.Quantity * 1000.0);
        TQueryResult cart = FDatabase.GetTable(
            QStringLiteral("SELECT caipinid, skuid, quantity, coalesce(notekey, '') FROM qor_cart WHERE deskid = ? AND quantity > 0"), {FDeskID.toLongLong()});
        for (; !cart.Eof(); cart.Next())
            stored[{cart.FieldAsInteger(0), cart.FieldAsInteger(1), cart.FieldAsString(3)}] += std::llround(cart.FieldAsDouble(2) * 1000.0);
        // The maps are equal only when keys and quantities both agree, so a line added, removed or
        // given other notes elsewhere is noticed too. Prices are not part of the comparison.
        if (shown != stored) {
            changed = true;
            return; // the guard rolls back; nothing was written
        }
        // With nobody signed in, the lines carry staff id 0 and an empty name.
        WriteConfirmedLines(FDatabase, FDeskID.toInt(), FOrderList, who ? who->id : 0, who ? who->truename : QString());
        // In the same unit as the inserts, so the dishes cannot end up both on the bill and still
        // in the cart.
        FDatabase.ExecSQL(QStringLiteral("UPDATE qor_cart SET quantity = 0 WHERE deskid = ?"), {FDeskID.toLongLong()});
        trans.commit();
    });
    if (changed) {
        // The reload comes before the throw, so whoever catches the error already finds the
        // current lines in both lists.
        LoadCartItems(); // the cart as it now stands
        LoadConfirmedItems();
        throw EOrderError(kCartChanged);
    }
    FOrderList.clear();
    LoadConfirmedItems();
}

namespace {
// Sending a confirmed dish back is a return; the other statuses are the kitchen's marks.
void requireStatusAllowed(TDatabase &db, TLineStat newStat)
{
    // Returned and Deleted need the right to return a line, the other statuses the right to mark
    // it served. An empty text means allowed.
    const QString refused = people::Authorize(db, newStat == TLineStat::Returned || newStat == TLineStat::Deleted ? TAction::ReturnLine : TAction::MarkServed);
    if (!refused.isEmpty())
        throw EOrderError(QStringLiteral("更新订单状态失败: ") + refused);
}
} // namespace

// Permission is checked before the write. The reload rebuilds the confirmed list, so a reference
// to an item of ConfirmedItems() must not be kept across this call.
void TOrderManager::UpdateOrderStatus(int detailId, TLineStat newStat)
{
    requireStatusAllowed(FDatabase, newStat);
    guarded("更新订单状态失败: ", [&] {
        FDatabase.ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET stat = ? WHERE id = ?"), {statValue(newStat), qint64(detailId)});
    });
    LoadConfirmedItems();
}

// Works on the Selected marks, which exist only in memory and are set through ConfirmedItems().
// The reload at the end clears them, so the next batch starts with nothing selected.
void TOrderManager::BatchUpdateOrderStatus(TLineStat newStat)
{
    QStringList ids;
    for (const TOrderItem &item : FConfirmedOrderList)
        if (item.Selected)
            ids << QString::number(item.DetailID);
    if (ids.isEmpty()) {
        if (OnMessage)
            OnMessage(QStringLiteral("请先选择要操作的菜品！"));
        return;
    }
    requireStatusAllowed(FDatabase, newStat);
    guarded("批量更新状态失败: ", [&] {
        TUnitOfWork trans(FDatabase);
        FDatabase.ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET stat = ? WHERE id IN (") + ids.join(QLatin1Char(','))
                              + QLatin1Char(')'),
                          {statValue(newStat)});
        trans.commit();
    });
    LoadConfirmedItems();
}

TMoney TOrderManager::CalculateCartTotal() const
{
    TMoney sum;
    for (const TOrderItem &i : FOrderList)
        if (!i.Unavailable)
            sum += i.Amount();
    return sum;
}

// Adds up every loaded line whatever its status; CalculateConfirmedDisplayTotal is the one that
// keeps to billable lines.
TMoney TOrderManager::CalculateConfirmedTotal() const
{
    TMoney sum;
    for (const TOrderItem &i : FConfirmedOrderList)
        sum += i.Amount();
    return sum;
}

TMoney TOrderManager::CalculateConfirmedDisplayTotal() const
{
    TMoney sum;
    for (const TOrderItem &i : FConfirmedOrderList)
        if (isBillable(i.Stat))
            sum += i.Amount();
    return sum;
}

// Only computes: neither the table's row nor a member changes. With no table set it gives an empty
// amount.
TMoney TOrderManager::UpdateDeskTotalPrice() const
{
    return FDeskID.isEmpty() ? TMoney() : CalculateConfirmedDisplayTotal();
}

// Sums quantities, not lines: 2 of one dish and 0.5 of another give 2.5, where GetCartItemCount
// gives 2.
double TOrderManager::GetCartTotalQuantity() const
{
    double sum = 0;
    for (const TOrderItem &i : FOrderList)
        sum += i.Quantity;
    return sum;
}

// Returned lines are the only ones left out: 2 waiting and 1 returned give 2.
double TOrderManager::GetConfirmedTotalQuantity() const
{
    double sum = 0;
    for (const TOrderItem &i : FConfirmedOrderList)
        if (i.Stat != TLineStat::Returned)
            sum += i.Quantity;
    return sum;
}
