/*
 * Lists the ordered dishes that are still open for the kitchen and marks them served. OpenLines
 * and MarkServed both work on lines with issettle 0 and stat 0, so a line that has left this state
 * is neither listed nor marked again.
 */
#include "web/kitchen_display.h"

#include "common/states.h"
#include "data/database.h"
#include "table/table_service.h"

#include <QMap>
#include <QStringList>

namespace kitchendisplay
{

// Without a station the lines of all stations are returned; 0 selects those that no existing
// station claims. The oldest lines come first, with the id deciding between equal times.
QList<TKitchenLine> OpenLines(TDatabase &db, std::optional<int> station)
{
    QList<TKitchenLine> out;
    // A line's station is its dish category's; a category of no station, or of one deleted, is the
    // kitchen printer's (0), as its tickets are.
    QString sql = QStringLiteral(
        "SELECT d.id, d.deskid, coalesce(t.title, ''), d.title, coalesce(d.sku, ''), d.quantity, coalesce(d.addtime, 0), "
        "coalesce(d.batch, 0) FROM qor_orders_detail d LEFT JOIN qor_desk t ON t.id = d.deskid "
        "LEFT JOIN qor_caipin c ON c.id = d.caipinid LEFT JOIN qor_caipin_class k ON k.id = c.cid "
        "LEFT JOIN qor_station s ON s.id = k.stationid WHERE d.issettle = 0 AND d.stat = 0 AND coalesce(d.isfee, 0) = 0");
    QList<TDbParam> params;
    if (station) {
        sql += QStringLiteral(" AND coalesce(s.id, 0) = ?");
        params << qint64(*station);
    }
    sql += QStringLiteral(" ORDER BY d.addtime, d.id");
    QList<int> ids;
    for (TQueryResult t = db.GetTable(sql, params); !t.Eof(); t.Next()) {
        TKitchenLine l;
        l.id = static_cast<int>(t.FieldAsInteger(0));
        l.deskId = static_cast<int>(t.FieldAsInteger(1));
        l.desk = t.FieldAsString(2);
        l.title = t.FieldAsString(3);
        if (const QString spec = t.FieldAsString(4); !spec.isEmpty())
            l.title += QStringLiteral("（%1）").arg(spec);
        l.quantity = t.FieldAsDouble(5);
        l.sinceMs = t.FieldAsInteger(6);
        l.batch = static_cast<int>(t.FieldAsInteger(7));
        ids << l.id;
        out << l;
    }
    // The notes are fetched in one call for all the collected ids, not line by line.
    const QHash<int, TLineNotes> notes = linenotes::OfLines(db, ids);
    for (TKitchenLine &l : out)
        l.notes = notes.value(l.id);
    return out;
}

// Returns the sum of what UpdateLineStatuses reports. The ids are checked against the database
// again, so one that was settled or changed since the display was drawn is skipped.
int MarkServed(TDatabase &db, const QList<int> &lineIds)
{
    // An empty list would leave "IN ()" in the query.
    if (lineIds.isEmpty())
        return 0;
    TUnitOfWork unit(db);
    // UpdateLineStatuses takes the lines of one desk at a time, so the ids are grouped by desk
    // first.
    QMap<int, QList<int>> byDesk;
    for (TQueryResult t = db.GetTable(
             QStringLiteral("SELECT id, deskid FROM qor_orders_detail WHERE id IN (%1) AND issettle = 0 AND stat = 0 ORDER BY id")
                 .arg(NumberList(lineIds)));
         !t.Eof(); t.Next())
        byDesk[static_cast<int>(t.FieldAsInteger(1))] << static_cast<int>(t.FieldAsInteger(0));
    int done = 0;
    for (auto it = byDesk.cbegin(); it != byDesk.cend(); ++it)
        done += deskservice::UpdateLineStatuses(db, it.key(), it.value(), TLineStat::Served);
    // Committed after the last desk, so the changes to several desks form one unit.
    unit.commit();
    return done;
}

QString StationTitle(TDatabase &db, int station)
{
    // Station 0 stands for the kitchen printer and gets a fixed title. An id without a row gives
    // an empty string.
    if (station == 0)
        return QStringLiteral("厨房");
    TQueryResult t = db.GetTable(QStringLiteral("SELECT title FROM qor_station WHERE id = ?"), {qint64(station)});
    return t.RowCount() > 0 ? t.FieldAsString(0) : QString();
}

} // namespace kitchendisplay
