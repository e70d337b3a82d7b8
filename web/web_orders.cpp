/*
 * Takes a guest's order from the phone's JSON to the till, and keeps the tables' calls for a
 * waiter. ParseOrder checks form and limits without the database, Price applies the menu as it
 * stands, and WriteAll stores the order as pending (stat 0); Submit runs the last two for one
 * order. A waiter then ends the pending state with Accept, TakeIntoCart or Refuse, which share
 * decide() so that an order is handled at most once across tills. Pricing, writing and deciding
 * report failures as EWebOrderError with an HTTP status.
 */
#include "web/web_orders.h"

#include "common/states.h"
#include "common/time_and_numbers.h"
#include "data/announce.h"
#include "data/database.h"
#include "people/staff_service.h"
#include "table/order_manager.h"
#include "table/table_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

TMoney TWebOrder::total() const
{
    TMoney sum;
    for (const TWebOrderLine &l : lines)
        sum += l.amount();
    return sum;
}

// Counts portions, not lines: lines of 2 and 3 give 5.
int TWebOrder::dishCount() const
{
    int n = 0;
    for (const TWebOrderLine &l : lines)
        n += l.quantity;
    return n;
}

namespace weborders
{

namespace
{

// A whole number of the JSON value within [low, high], else refused with `what`.
int wholeNumber(const QJsonValue &v, int low, int high, const QString &what)
{
    // A missing value or a string fails isDouble(), and 2.5 fails because the cast to qint64 gives
    // 2, while 2.0 passes as 2. The bounds are tested on the double, so the cast to int below
    // cannot overflow.
    const double d = v.toDouble(-1);
    if (!v.isDouble() || d != static_cast<double>(static_cast<qint64>(d)) || d < low || d > high)
        throw EWebOrderError(what);
    return static_cast<int>(d);
}

// Line breaks, tabs and zero-width characters are refused. The test runs over UTF-16 units, and
// the halves of a surrogate pair belong to a category of their own, so a simple emoji passes while
// one assembled with zero-width joiners does not.
bool printable(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    return true;
}

// Authorize() answers with the reason for a refusal; an empty text means the right is there.
void requireOrderRight(TDatabase &db)
{
    if (const QString refused = people::Authorize(db, TAction::Order); !refused.isEmpty())
        throw EWebOrderError(refused, 403);
}

// Runs the work and gives its errors a status for the phone: 503 when the database fails, 409 for
// other messages. EWebOrderError is caught first and passed on so that the status it already
// carries is kept.
template <typename F> auto asWebError(F &&work) -> decltype(work())
{
    try {
        return work();
    } catch (const EWebOrderError &) {
        throw;
    } catch (const EDatabaseError &e) {
        throw EWebOrderError(e.message(), 503);
    } catch (const EMessageError &e) {
        throw EWebOrderError(e.message(), 409);
    }
}

// The orders a condition on qor_web_order picks, with their lines as the menu now stands.
QList<TWebOrder> loadOrders(TDatabase &db, const QString &where, const QList<TDbParam> &params, const QString &order)
{
    // Two queries serve any number of orders: `at` maps an order's id to its place in `out`, and
    // the second query's lines find their order through it. `where` is pasted into both with the
    // same params, so it may name only columns of qor_web_order, under the alias o, and values
    // belong in params.
    QList<TWebOrder> out;
    QHash<qint64, int> at;
    TQueryResult t =
        db.GetTable(QStringLiteral("SELECT o.id, o.deskid, coalesce(d.title, ''), o.addtime, o.stat, coalesce(o.reason, '') "
                                   "FROM qor_web_order o LEFT JOIN qor_desk d ON d.id = o.deskid WHERE ") +
                        where + QStringLiteral(" ORDER BY ") + order,
                    params);
    for (; !t.Eof(); t.Next()) {
        TWebOrder o;
        o.id = t.FieldAsInteger(0);
        o.deskId = static_cast<int>(t.FieldAsInteger(1));
        o.deskTitle = t.FieldAsString(2);
        o.time = QDateTime::fromSecsSinceEpoch(t.FieldAsInteger(3));
        const qint64 stat = t.FieldAsInteger(4);
        // Values other than 1 and 2 read as pending, whereas the queries for waiting orders ask
        // for exactly 0.
        o.stat = stat == 1 ? TWebOrderStat::Accepted : stat == 2 ? TWebOrderStat::Refused : TWebOrderStat::Pending;
        o.reason = t.FieldAsString(5);
        at.insert(o.id, static_cast<int>(out.size()));
        out << o;
    }
    if (out.isEmpty())
        return out;
    // The left joins keep lines whose dish or specification has left the menu. The last column
    // flags them: the dish row is missing or deleted, or a specification was chosen (skuid above
    // 0) and has no live row.
    TQueryResult l = db.GetTable(
        QStringLiteral(
            "SELECT l.orderid, l.caipinid, l.skuid, l.quantity, l.price, coalesce(l.notekey, ''), coalesce(c.title, ''), "
            "coalesce(s.title, ''), "
            "coalesce(c.cid, 0), CASE WHEN c.id IS NULL OR c.deleted = 1 OR (l.skuid > 0 AND s.id IS NULL) THEN 1 ELSE 0 END "
            "FROM qor_web_order_line l LEFT JOIN qor_caipin c ON c.id = l.caipinid "
            "LEFT JOIN qor_caipin_sku s ON s.id = l.skuid AND s.deleted = 0 "
            "WHERE l.orderid IN (SELECT o.id FROM qor_web_order o WHERE ") +
            where + QStringLiteral(") ORDER BY l.id"),
        params);
    for (; !l.Eof(); l.Next()) {
        // An order stored between the two queries can have lines here without being in `out`;
        // those are skipped.
        const auto it = at.constFind(l.FieldAsInteger(0));
        if (it == at.constEnd())
            continue;
        TWebOrderLine line;
        line.dishId = static_cast<int>(l.FieldAsInteger(1));
        line.specId = static_cast<int>(l.FieldAsInteger(2));
        line.quantity = static_cast<int>(l.FieldAsInteger(3));
        line.unitPrice = l.FieldAsAmount(4);
        line.notes = notesOfKey(l.FieldAsString(5));
        line.title = l.FieldAsString(6);
        line.spec = l.FieldAsString(7);
        line.categoryId = static_cast<int>(l.FieldAsInteger(8));
        line.gone = l.FieldAsInteger(9) != 0;
        // A dish whose row is missing has no title, and this one keeps the messages that list
        // dishes readable.
        if (line.title.isEmpty())
            line.title = QStringLiteral("菜品");
        out[*it].lines << line;
    }
    return out;
}

TWebOrder pendingOrder(TDatabase &db, qint64 orderId)
{
    const QList<TWebOrder> found = loadOrders(db, QStringLiteral("o.id = ?"), {orderId}, QStringLiteral("o.id"));
    if (found.isEmpty())
        throw EWebOrderError(QStringLiteral("没有这个扫码订单"), 404);
    // Gives an early answer. Between two tills deciding at the same moment, the UPDATE in
    // markHandled() has the last word.
    if (found.first().stat != TWebOrderStat::Pending)
        throw EWebOrderError(QStringLiteral("该扫码订单已处理（可能已在其他终端接受或拒绝）"), 409);
    return found.first();
}

// The `stat = 0` in the UPDATE lets one till win: pendingOrder() may have passed on both, but only
// the first UPDATE changes a row. The other finds no change and throws, which takes decide() past
// its commit, so the lines or cart rows it wrote in that unit are not committed.
void markHandled(TDatabase &db, qint64 orderId, TWebOrderStat stat, const QString &reason)
{
    const std::optional<TStaff> &who = people::signedIn();
    db.ExecSQL(
        QStringLiteral("UPDATE qor_web_order SET stat = ?, handletime = ?, staffname = ?, reason = ? WHERE id = ? AND stat = 0"),
        {qint64(static_cast<int>(stat)), QDateTime::currentSecsSinceEpoch(), who ? who->truename : QString(), reason, orderId});
    if (db.Changes() != 1)
        throw EWebOrderError(QStringLiteral("该扫码订单已处理（可能已在其他终端接受或拒绝）"), 409);
}

// The order's lines as the till would put them in a cart now: the menu's current prices with the
// modifiers chosen; a dish taken off the menu refuses the whole order.
QList<TOrderItem> itemsOf(TDatabase &db, const TWebOrder &order)
{
    // Dishes no longer sold are collected instead of refused at the first, so that one message
    // names them all.
    QStringList gone;
    QList<TOrderItem> items;
    for (const TWebOrderLine &l : order.lines) {
        if (l.gone) {
            gone << l.title;
            continue;
        }
        // The price is read again because the line holds the one from when the guest ordered.
        // Asking for rootid as well makes sure that the specification belongs to this dish.
        TQueryResult price =
            l.specId > 0
                ? db.GetTable(QStringLiteral("SELECT price FROM qor_caipin_sku WHERE id = ? AND rootid = ? AND deleted = 0"),
                              {qint64(l.specId), qint64(l.dishId)})
                : db.GetTable(QStringLiteral("SELECT price FROM qor_caipin WHERE id = ? AND deleted = 0"), {qint64(l.dishId)});
        if (price.RowCount() == 0) {
            gone << l.title;
            continue;
        }
        TOrderItem item;
        item.caipinid = l.dishId;
        item.title = l.title;
        item.Quantity = l.quantity;
        // The notes and their prices come from the line's stored key, not from a new look at
        // qor_note. A specification now at 26 with a note of 2 gives 28.
        item.Price = price.FieldAsAmount(0) + notesPrice(l.notes);
        item.sku = l.spec;
        item.skuid = l.specId;
        item.SpecSelected = l.specId > 0;
        item.Notes = l.notes;
        item.CategoryId = l.categoryId;
        items << item;
    }
    if (!gone.isEmpty())
        throw EWebOrderError(
            QStringLiteral("扫码订单中有已下架的菜品：%1，请修改后下单或拒绝").arg(gone.join(QStringLiteral("、"))), 409);
    return items;
}

// A waiter's decision on a pending order: their right to order, one unit of work, the order as it
// now stands (refused when another till decided first).
template <typename F> auto decide(TDatabase &db, qint64 orderId, F &&work)
{
    // The right is checked before the unit opens, and the order is read inside it. The work has to
    // call markHandled() itself; the commit is reached only if nothing throws.
    return asWebError([&] {
        requireOrderRight(db);
        TUnitOfWork unit(db);
        const TWebOrder order = pendingOrder(db, orderId);
        auto result = work(order);
        unit.commit();
        return result;
    });
}

} // namespace

// Reads only the keys dish, spec, qty, notes and note, so a price sent by the phone has no effect.
// Whether the dishes exist and what they cost is left to Price(), and the first bad line refuses
// the whole order.
QList<TWebLineRequest> ParseOrder(const QByteArray &body)
{
    // Tested before parsing, so that an overlong body costs no parsing work.
    if (body.size() > kMaxBody)
        throw EWebOrderError(QStringLiteral("订单内容过长"), 413);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(QStringLiteral("lines")).isArray())
        throw EWebOrderError(QStringLiteral("订单格式不正确"));
    const QJsonArray lines = doc.object().value(QStringLiteral("lines")).toArray();
    if (lines.isEmpty())
        throw EWebOrderError(QStringLiteral("请先选择菜品"));
    if (lines.size() > kMaxLines)
        throw EWebOrderError(QStringLiteral("一次最多点%1项菜品").arg(kMaxLines));
    QList<TWebLineRequest> out;
    for (const QJsonValue &v : lines) {
        if (!v.isObject())
            throw EWebOrderError(QStringLiteral("订单格式不正确"));
        const QJsonObject o = v.toObject();
        TWebLineRequest r;
        r.dishId =
            wholeNumber(o.value(QStringLiteral("dish")), 1, std::numeric_limits<int>::max(), QStringLiteral("订单格式不正确"));
        // A missing `spec` and a 0 both mean no specification. A JSON null counts as present and
        // is refused, unlike a null in `notes` or `note`, which is taken as absent.
        r.specId = o.contains(QStringLiteral("spec"))
                       ? wholeNumber(o.value(QStringLiteral("spec")), 0, std::numeric_limits<int>::max(),
                                     QStringLiteral("订单格式不正确"))
                       : 0;
        r.quantity =
            wholeNumber(o.value(QStringLiteral("qty")), 1, kMaxQuantity, QStringLiteral("每项菜品数量为1到%1").arg(kMaxQuantity));
        const QJsonValue notes = o.value(QStringLiteral("notes"));
        if (!notes.isUndefined() && !notes.isNull()) {
            // The limit applies to the ids as sent, before repeated ones are dropped: [3, 3, 5]
            // counts as three and leaves 3 and 5.
            if (!notes.isArray() || notes.toArray().size() > kMaxNotes)
                throw EWebOrderError(QStringLiteral("每项菜品最多选%1个做法").arg(kMaxNotes));
            for (const QJsonValue &n : notes.toArray()) {
                const int id = wholeNumber(n, 1, std::numeric_limits<int>::max(), QStringLiteral("订单格式不正确"));
                if (!r.noteIds.contains(id))
                    r.noteIds << id;
            }
        }
        const QJsonValue note = o.value(QStringLiteral("note"));
        if (!note.isUndefined() && !note.isNull()) {
            if (!note.isString())
                throw EWebOrderError(QStringLiteral("订单格式不正确"));
            // Trimmed before it is measured, so blanks around the text do not count. size() counts
            // UTF-16 units, so most emoji count as two.
            r.note = note.toString().trimmed();
            if (r.note.size() > kMaxNoteLength)
                throw EWebOrderError(QStringLiteral("备注最多%1个字").arg(kMaxNoteLength));
            if (!printable(r.note))
                throw EWebOrderError(QStringLiteral("备注中有不能显示的字符"));
        }
        out << r;
    }
    return out;
}


// Tests the limits again, since its lines need not come from ParseOrder(). The table and
// generation are copied into the result unchecked: the caller has to have validated the token that
// they belong to.
TPricedOrder Price(TDatabase &db, int deskId, int generation, const QList<TWebLineRequest> &lines)
{
    if (lines.isEmpty())
        throw EWebOrderError(QStringLiteral("请先选择菜品"));
    if (lines.size() > kMaxLines)
        throw EWebOrderError(QStringLiteral("一次最多点%1项菜品").arg(kMaxLines));
    return asWebError([&] {
        // The menu as it stands, read once for the whole order: its dishes, their specifications
        // and the notes it asks for.
        QSet<int> dishIds, noteIds;
        for (const TWebLineRequest &r : lines) {
            if (r.quantity < 1 || r.quantity > kMaxQuantity)
                throw EWebOrderError(QStringLiteral("每项菜品数量为1到%1").arg(kMaxQuantity));
            dishIds << r.dishId;
            for (int id : r.noteIds)
                noteIds << id;
        }
        struct TDish {
            QString title;
            TMoney price;
            bool hasSpecs = false;
            qint64 category = 0;
        };
        QHash<int, TDish> dishes;
        for (TQueryResult t = db.GetTable(QStringLiteral("SELECT id, title, price, coalesce(issku, 0), coalesce(cid, 0) FROM "
                                                         "qor_caipin WHERE deleted = 0 AND id IN (%1)")
                                              .arg(NumberList(dishIds.values())));
             !t.Eof(); t.Next())
            dishes.insert(static_cast<int>(t.FieldAsInteger(0)),
                          TDish{t.FieldAsString(1), t.FieldAsAmount(2), t.FieldAsInteger(3) != 0, t.FieldAsInteger(4)});
        QHash<int, QPair<int, TMoney>> specs; // specification → its dish and price
        QSet<int> dishesWithSpecs, specsWanted;
        // Specifications are fetched for dishes flagged as having them and for those where a line
        // names one. The second case is needed so that a specification sent for an unflagged dish
        // can be looked up too.
        for (const TWebLineRequest &r : lines)
            if (r.specId > 0 || (dishes.contains(r.dishId) && dishes.value(r.dishId).hasSpecs))
                specsWanted << r.dishId;
        if (!specsWanted.isEmpty())
            for (TQueryResult t = db.GetTable(
                     QStringLiteral("SELECT id, rootid, price FROM qor_caipin_sku WHERE deleted = 0 AND rootid IN (%1)")
                         .arg(NumberList(specsWanted.values())));
                 !t.Eof(); t.Next()) {
                specs.insert(static_cast<int>(t.FieldAsInteger(0)), {static_cast<int>(t.FieldAsInteger(1)), t.FieldAsAmount(2)});
                dishesWithSpecs << static_cast<int>(t.FieldAsInteger(1));
            }
        QHash<int, TNotePreset> notes;
        if (!noteIds.isEmpty())
            for (TQueryResult t =
                     db.GetTable(QStringLiteral("SELECT id, title, price, coalesce(cid, 0) FROM qor_note WHERE id IN (%1)")
                                     .arg(NumberList(noteIds.values())));
                 !t.Eof(); t.Next())
                notes.insert(static_cast<int>(t.FieldAsInteger(0)),
                             TNotePreset{static_cast<int>(t.FieldAsInteger(0)), t.FieldAsString(1), t.FieldAsAmount(2),
                                         static_cast<int>(t.FieldAsInteger(3)), 0});

        TPricedOrder order;
        order.deskId = deskId;
        order.generation = generation;
        for (const TWebLineRequest &r : lines) {
            const auto dish = dishes.constFind(r.dishId);
            if (dish == dishes.constEnd())
                throw EWebOrderError(QStringLiteral("有菜品已下架，请刷新菜单"), 409);
            TMoney price = dish->price;
            // A specification's price replaces the dish's: a dish at 20 with one at 26 costs 26. A
            // dish flagged as having specifications but with no live one left is sold at its own
            // price.
            if (r.specId > 0) {
                const auto spec = specs.constFind(r.specId);
                // `specs` covers all the dishes looked up, so one belonging to another dish of the
                // order would be found here. Comparing the dish refuses it.
                if (spec == specs.constEnd() || spec->first != r.dishId)
                    throw EWebOrderError(QStringLiteral("%1的规格已下架，请刷新菜单").arg(dish->title), 409);
                price = spec->second;
            } else if (dish->hasSpecs && dishesWithSpecs.contains(r.dishId)) {
                throw EWebOrderError(QStringLiteral("请选择%1的规格").arg(dish->title));
            }
            TPricedLine line;
            line.dishId = r.dishId;
            line.specId = r.specId;
            line.quantity = r.quantity;
            for (int id : r.noteIds) {
                const auto n = notes.constFind(id);
                // A note of category 0 goes with every dish, any other only with dishes of its own
                // category.
                if (n == notes.constEnd() || (n->categoryId != 0 && n->categoryId != dish->category))
                    throw EWebOrderError(QStringLiteral("有做法已不提供，请刷新菜单"), 409);
                line.notes << TLineNote{n->title, n->price};
            }
            if (!r.note.isEmpty()) {
                if (const QString refused = linenotes::NoteRefusal(r.note, TMoney()); !refused.isEmpty())
                    throw EWebOrderError(refused);
                // The guest's own words become one more note at no charge, so they reach the
                // stored key without changing the price.
                line.notes << TLineNote{r.note, TMoney()};
            }
            // The price of one portion, not multiplied by the quantity: 26 with notes of 2 and 0
            // gives 28.
            line.unitPrice = price + notesPrice(line.notes);
            order.lines << line;
        }
        return order;
    });
}

// The results stand in the order of `orders`, one for each, so a caller can match them by
// position. A table over its limit gets an error in its own result, while a database error throws
// for the whole list.
QList<TWritten> WriteAll(TDatabase &db, const QList<TPricedOrder> &orders, const QDateTime &now)
{
    return asWebError([&] {
        QList<TWritten> out;
        const qint64 at = now.toSecsSinceEpoch();
        TUnitOfWork unit(db);
        // Each table's orders of the last minute, counted once for all of them inside the unit: two
        // phones of a table at the same moment cannot both slip under the limit.
        QHash<int, qint64> lastMinute;
        // Orders count whatever became of them, since stat is not asked. With whole seconds, one
        // from 59 seconds ago counts and one from 60 does not.
        for (TQueryResult t = db.GetTable(
                 QStringLiteral("SELECT deskid, count(*) FROM qor_web_order WHERE addtime > ? GROUP BY deskid"), {at - 60});
             !t.Eof(); t.Next())
            lastMinute.insert(static_cast<int>(t.FieldAsInteger(0)), t.FieldAsInteger(1));
        for (const TPricedOrder &order : orders) {
            TWritten w;
            if (lastMinute.value(order.deskId) >= kOrdersPerMinute) {
                w.status = 429;
                w.error = QStringLiteral("下单太频繁，请稍后再试");
                out << w;
                continue;
            }
            // No savepoint of its own: a refusal is decided before anything is written, and a
            // failure of the database fails every order of the unit.
            w.id = db.GetTable(QStringLiteral(
                                   "INSERT INTO qor_web_order (deskid, addtime, stat, scangen) VALUES (?, ?, 0, ?) RETURNING id"),
                               {qint64(order.deskId), at, qint64(order.generation)})
                       .FieldAsInteger(0);
            // One INSERT takes all the lines, with six values each in the order of its columns:
            // three lines make three groups and 18 values. It needs at least one line, which
            // Price() ensures.
            QStringList rows;
            QList<TDbParam> params;
            for (const TPricedLine &l : order.lines) {
                rows << QStringLiteral("(?, ?, ?, ?, ?, ?)");
                params << w.id << qint64(l.dishId) << qint64(l.specId) << qint64(l.quantity) << l.unitPrice.toYuan()
                       << notesKey(l.notes);
            }
            db.ExecSQL(
                QStringLiteral("INSERT INTO qor_web_order_line (orderid, caipinid, skuid, quantity, price, notekey) VALUES ") +
                    rows.join(QLatin1Char(',')),
                params);
            announce::Desk(db, order.deskId);
            // Counts the order just written, so that several orders of one table in the same call
            // cannot all pass on the count read at the start. With one place left, the first is
            // stored and the second gets 429.
            lastMinute[order.deskId] += 1;
            out << w;
        }
        // Nothing is returned before the commit, so an id in the results belongs to a stored
        // order.
        unit.commit();
        return out;
    });
}

// Turns the error that WriteAll() reports in its result back into an exception, with the same
// status.
qint64 Write(TDatabase &db, const TPricedOrder &order, const QDateTime &now)
{
    const TWritten w = WriteAll(db, {order}, now).value(0);
    if (!w.error.isEmpty())
        throw EWebOrderError(w.error, w.status);
    return w.id;
}

qint64 Submit(TDatabase &db, int deskId, int generation, const QList<TWebLineRequest> &lines, const QDateTime &now)
{
    // Price() finishes before WriteAll() opens its unit, so an order refused by the menu starts no
    // write.
    return Write(db, Price(db, deskId, generation, lines), now);
}

// A deskId of 0 or less asks for every table. The ids put the oldest order first.
QList<TWebOrder> Pending(TDatabase &db, int deskId)
{
    return deskId > 0 ? loadOrders(db, QStringLiteral("o.stat = 0 AND o.deskid = ?"), {qint64(deskId)}, QStringLiteral("o.id"))
                      : loadOrders(db, QStringLiteral("o.stat = 0"), {}, QStringLiteral("o.id"));
}

// The generation stored with each order keeps those of an earlier party at the same table out.
// Orders of every status are returned, newest first.
QList<TWebOrder> OfParty(TDatabase &db, int deskId, int generation)
{
    return loadOrders(db, QStringLiteral("o.deskid = ? AND o.scangen = ?"), {qint64(deskId), qint64(generation)},
                      QStringLiteral("o.id DESC"));
}

// Adds up portions, not orders. A table with nothing waiting has no entry.
QHash<int, int> PendingCounts(TDatabase &db)
{
    QHash<int, int> out;
    TQueryResult t = db.GetTable(
        QStringLiteral("SELECT o.deskid, sum(l.quantity) FROM qor_web_order o JOIN qor_web_order_line l ON l.orderid = o.id "
                       "WHERE o.stat = 0 GROUP BY o.deskid"));
    for (; !t.Eof(); t.Next())
        out.insert(static_cast<int>(t.FieldAsInteger(0)), static_cast<int>(t.FieldAsInteger(1)));
    return out;
}

int PendingDishes(TDatabase &db, int deskId)
{
    // Without coalesce, a table with no pending lines would give NULL, as sum() does over no rows.
    return static_cast<int>(db.GetTable(QStringLiteral("SELECT coalesce(sum(l.quantity), 0) FROM qor_web_order o JOIN qor_web_order_line l ON l.orderid = o.id "
                                                       "WHERE o.deskid = ? AND o.stat = 0"),
                                        {qint64(deskId)})
                                .FieldAsInteger(0));
}

TWebAccepted Accept(TDatabase &db, qint64 orderId)
{
    return decide(db, orderId, [&](const TWebOrder &order) {
        if (db.GetTable(QStringLiteral("SELECT count(*) FROM qor_desk WHERE id = ? AND deleted = 0"), {qint64(order.deskId)})
                .FieldAsInteger(0) == 0)
            throw EWebOrderError(QStringLiteral("该桌位已删除"), 409);
        const QList<TOrderItem> items = itemsOf(db, order);
        TWebAccepted done;
        done.deskId = order.deskId;
        // Has to be asked before the lines are written, because the new ones would be counted too
        // and a first order would look like an addition.
        done.added = db.GetTable(QStringLiteral("SELECT count(*) FROM qor_orders_detail WHERE deskid = ? AND issettle = 0 AND ") +
                                     kShownStatSql,
                                 {qint64(order.deskId)})
                         .FieldAsInteger(0) > 0;
        const std::optional<TStaff> &who = people::signedIn();
        // A device's sign-in leaves its name on the lines but 0 as the staff id; with nobody
        // signed in, the name is empty too.
        done.lineIds = TOrderManager::WriteConfirmedLines(db, order.deskId, items, who && !who->device ? who->id : 0,
                                                          who ? who->truename : QString());
        deskservice::UpdateDesk(db, order.deskId); // a free table is opened by its lines
        markHandled(db, orderId, TWebOrderStat::Accepted, QString());
        return done;
    });
}

int TakeIntoCart(TDatabase &db, qint64 orderId)
{
    // Unlike Accept(), this does not go through itemsOf(): the cart rows are written without a
    // price, and a dish taken off the menu does not stop the transfer.
    return decide(db, orderId, [&](const TWebOrder &order) {
        const QDateTime now = nowLocal();
        // Gives each new row its own offset for addtime (0, 10, 20), in the order of the guest's
        // lines. Lines added to an existing row use up a number too.
        int i = 0;
        for (const TWebOrderLine &l : order.lines) {
            // The cart keeps one row of a dish made one way: the guests' quantity is added to it.
            const QString key = notesKey(l.notes);
            const QList<TDbParam> same{qint64(order.deskId), qint64(l.dishId), qint64(l.specId), key};
            // If several rows match, the one with the largest quantity is taken, and the lowest id
            // among equals.
            TQueryResult there =
                db.GetTable(QStringLiteral("SELECT id, quantity FROM qor_cart WHERE deskid = ? AND caipinid = ? AND skuid = ? "
                                           "AND coalesce(notekey, '') = ? ORDER BY quantity DESC, id"),
                            same);
            // A quantity below zero in the cart counts as 0, so -1 and a guest's 2 make 2, not 1.
            if (there.RowCount() > 0)
                db.ExecSQL(QStringLiteral("UPDATE qor_cart SET quantity = ? WHERE id = ?"),
                           {std::max(0.0, there.FieldAsDouble(1)) + l.quantity, there.FieldAsInteger(0)});
            else
                db.ExecSQL(
                    QStringLiteral(
                        "INSERT INTO qor_cart (deskid, caipinid, quantity, skuid, addtime, notekey) VALUES (?, ?, ?, ?, ?, ?)"),
                    {qint64(order.deskId), qint64(l.dishId), double(l.quantity), qint64(l.specId),
                     getunittimess(now, 10 * i).toLongLong(), key});
            ++i;
        }
        // The order counts as accepted, and the reason text tells it apart from one that Accept()
        // wrote directly.
        markHandled(db, orderId, TWebOrderStat::Accepted, QStringLiteral("改单后下单"));
        announce::Desk(db, order.deskId);
        return order.deskId;
    });
}

void Refuse(TDatabase &db, qint64 orderId, const QString &reason)
{
    decide(db, orderId, [&](const TWebOrder &order) {
        // Trimmed before it is cut to 250 characters, so leading blanks do not use up the length.
        markHandled(db, orderId, TWebOrderStat::Refused, reason.trimmed().left(250));
        announce::Desk(db, order.deskId);
        // decide() keeps the result in a variable, so the work has to return a value even though
        // none is needed here.
        return order.deskId;
    });
}

void Call(TDatabase &db, int deskId, const QDateTime &now)
{
    asWebError([&] {
        TUnitOfWork unit(db);
        // A call already waiting keeps its time: the floor shows how long they have waited.
        db.ExecSQL(QStringLiteral("UPDATE qor_desk SET calltime = ? WHERE id = ? AND deleted = 0 AND coalesce(calltime, 0) = 0"),
                   {now.toSecsSinceEpoch(), qint64(deskId)});
        // Announced even if a call was already waiting, whereas Answer() announces only when it
        // changed the row.
        announce::Desk(db, deskId);
        unit.commit();
    });
}

void Answer(TDatabase &db, int deskId)
{
    asWebError([&] {
        TUnitOfWork unit(db);
        // A calltime of 0 means no call. The condition leaves Changes() at 0 when another till has
        // answered already, and no second announcement goes out.
        db.ExecSQL(QStringLiteral("UPDATE qor_desk SET calltime = 0 WHERE id = ? AND coalesce(calltime, 0) <> 0"),
                   {qint64(deskId)});
        if (db.Changes() > 0)
            announce::Desk(db, deskId);
        unit.commit();
    });
}

// The values are the times of the calls in Unix seconds, not how long the guests have waited.
QHash<int, qint64> Calls(TDatabase &db)
{
    QHash<int, qint64> out;
    TQueryResult t =
        db.GetTable(QStringLiteral("SELECT id, calltime FROM qor_desk WHERE deleted = 0 AND coalesce(calltime, 0) <> 0"));
    for (; !t.Eof(); t.Next())
        out.insert(static_cast<int>(t.FieldAsInteger(0)), t.FieldAsInteger(1));
    return out;
}

} // namespace weborders
