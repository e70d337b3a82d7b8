/*
 * Keeps the kitchen's stations, sends the lines of an order to them and lays out the ticket each
 * one gets. A category of dishes points to its station by stationid, and 0 stands for the kitchen
 * printer. The three calls that write share one path: the permission check, a unit of work, the
 * change, announce::Catalogue() and the commit last. For printing, RouteLines() groups the lines
 * by station, HeaderOf() reads the table's details, and BuildStationTicket() turns both into
 * layout text without touching the database.
 */
#include "printing/kitchen_stations.h"

#include "data/announce.h"
#include "data/database.h"
#include "people/staff_service.h"
#include "table/line_notes.h"
#include "common/pricing.h"
#include "common/states.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kitchen {

// The id settles equal sort values, so the order is the same on each call; RouteLines() hands out
// its tickets in this order.
QList<TStation> Stations(TDatabase &db)
{
    QList<TStation> out;
    for (TQueryResult t = db.GetTable(QStringLiteral("SELECT id, title, printer, paper, backup, sort FROM qor_station ORDER BY sort, id")); !t.Eof(); t.Next())
        out << TStation{static_cast<int>(t.FieldAsInteger(0)), t.FieldAsString(1), t.FieldAsString(2), static_cast<int>(t.FieldAsInteger(3)),
                        t.FieldAsString(4), static_cast<int>(t.FieldAsInteger(5))};
    return out;
}

// Returns the first problem found, or an empty text when the station may be saved. It trims only
// for its checks and leaves the station as it is; the backup printer may stay empty.
QString StationRefusal(const TStation &s)
{
    if (s.title.trimmed().isEmpty())
        return QStringLiteral("请填写档口名称");
    if (s.title.trimmed().size() > 20)
        return QStringLiteral("档口名称最多20个字");
    if (s.printer.trimmed().isEmpty())
        return QStringLiteral("请选择档口的打印机");
    if (s.paperMm != 58 && s.paperMm != 80)
        return QStringLiteral("纸宽只能是58或80毫米");
    if (!s.backup.trimmed().isEmpty() && s.backup.trimmed() == s.printer.trimmed())
        return QStringLiteral("备用打印机不能与档口的打印机相同");
    return QString();
}

namespace {
// An empty text from people::Authorize() means allowed; a refusal is thrown, so nothing after this
// call runs.
void requireBackOffice(TDatabase &db)
{
    if (const QString refused = people::Authorize(db, TAction::Settings); !refused.isEmpty())
        throw EStationError(refused);
}

// A write refused or failed says so in the staff's words, as the one error of the stations.
template <typename F>
auto asStationError(F &&work)
{
    try {
        return work();
    } catch (const EDatabaseError &e) {
        throw EStationError(e.message());
    }
}
} // namespace

TStation SaveStation(TDatabase &db, TStation s)
{
    return asStationError([&] {
        requireBackOffice(db);
        // Trimmed before the check, so what is checked is what gets stored and returned to the
        // caller.
        s.title = s.title.trimmed();
        s.printer = s.printer.trimmed();
        s.backup = s.backup.trimmed();
        if (const QString refused = StationRefusal(s); !refused.isEmpty())
            throw EStationError(refused);
        TUnitOfWork unit(db);
        // An id of 0 or less means a new station, and the caller learns its id from the returned
        // copy.
        if (s.id > 0) {
            db.ExecSQL(QStringLiteral("UPDATE qor_station SET title = ?, printer = ?, paper = ?, backup = ?, sort = ? WHERE id = ?"),
                       {s.title, s.printer, qint64(s.paperMm), s.backup, qint64(s.sort), qint64(s.id)});
        } else {
            db.ExecSQL(QStringLiteral("INSERT INTO qor_station (title, printer, paper, backup, sort) VALUES (?, ?, ?, ?, ?)"),
                       {s.title, s.printer, qint64(s.paperMm), s.backup, qint64(s.sort)});
            // Read straight after the INSERT, since another insert on the same connection would
            // replace the value.
            s.id = static_cast<int>(db.GetLastInsertRowID());
        }
        announce::Catalogue(db);
        unit.commit();
        return s;
    });
}

void DeleteStation(TDatabase &db, int id)
{
    asStationError([&] {
        requireBackOffice(db);
        TUnitOfWork unit(db);
        // The categories go back to the kitchen printer in the same unit as the delete. Otherwise
        // they would keep pointing to a station that is gone, or to a later one given the same id.
        db.ExecSQL(QStringLiteral("UPDATE qor_caipin_class SET stationid = 0 WHERE stationid = ?"), {qint64(id)});
        db.ExecSQL(QStringLiteral("DELETE FROM qor_station WHERE id = ?"), {qint64(id)});
        announce::Catalogue(db);
        unit.commit();
    });
}

// A stationId of 0 gives the category back to the kitchen printer; RouteLines() treats an id that
// has no station the same way.
void SetCategoryStation(TDatabase &db, int categoryId, int stationId)
{
    asStationError([&] {
        requireBackOffice(db);
        TUnitOfWork unit(db);
        db.ExecSQL(QStringLiteral("UPDATE qor_caipin_class SET stationid = ? WHERE id = ?"), {qint64(stationId), qint64(categoryId)});
        announce::Catalogue(db);
        unit.commit();
    });
}

QHash<int, int> CategoryStations(TDatabase &db)
{
    QHash<int, int> out;
    for (TQueryResult t = db.GetTable(QStringLiteral("SELECT id, coalesce(stationid, 0) FROM qor_caipin_class")); !t.Eof(); t.Next())
        out.insert(static_cast<int>(t.FieldAsInteger(0)), static_cast<int>(t.FieldAsInteger(1)));
    return out;
}

QList<TRouted> RouteLines(TDatabase &db, const QList<int> &lineIds)
{
    QList<TRouted> out;
    if (lineIds.isEmpty())
        return out;
    QHash<int, TStation> stations;
    // The kitchen printer, id 0, has no row in qor_station, so it is added by hand and comes
    // first.
    QList<int> order{0};
    stations.insert(0, TStation{});
    for (const TStation &s : Stations(db)) {
        stations.insert(s.id, s);
        order << s.id;
    }
    // A station deleted meanwhile, or a dish without a category: the kitchen printer.
    TQueryResult t = db.GetTable(QStringLiteral("SELECT d.id, d.title, d.quantity, d.oneprice, d.stat, coalesce(k.stationid, 0) FROM qor_orders_detail d "
                                                "LEFT JOIN qor_caipin c ON c.id = d.caipinid LEFT JOIN qor_caipin_class k ON k.id = c.cid "
                                                "WHERE d.id IN (%1) ORDER BY d.id")
                                     .arg(NumberList(lineIds)));
    QHash<int, QList<TTicketLine>> byStation;
    QHash<int, QList<int>> idsOf; // each station's lines, for their notes
    QList<int> found;
    for (; !t.Eof(); t.Next()) {
        const int wanted = static_cast<int>(t.FieldAsInteger(5));
        // With stations 1 and 2, a category still naming 5 falls to 0, so its lines print in the
        // kitchen instead of being dropped.
        const int station = stations.contains(wanted) ? wanted : 0;
        const int id = static_cast<int>(t.FieldAsInteger(0));
        found << id;
        // Both lists grow together, so position i in one is the same line as position i in the
        // other; the loop that fills in the notes relies on it.
        idsOf[station] << id;
        byStation[station] << TTicketLine{t.FieldAsString(1), t.FieldAsString(2), pricing::lineAmount(t.FieldAsDouble(3), t.FieldAsDouble(2)),
                                          lineStatOf(t.FieldAsInteger(4))};
    }
    const QHash<int, TLineNotes> notes = linenotes::OfLines(db, found);
    for (auto it = byStation.begin(); it != byStation.end(); ++it)
        for (qsizetype i = 0; i < it.value().size(); ++i)
            it.value()[i].notes = notesText(notes.value(idsOf.value(it.key()).value(i)));
    // Walks order and not the hash, whose own order is arbitrary. A station without lines gets no
    // ticket.
    for (int s : order)
        if (byStation.contains(s))
            out << TRouted{stations.value(s), byStation.value(s)};
    return out;
}

// The highest batch among the lines: batches 2 and 3 give 3. Lines without a batch, or ids not
// found, give 0, which BuildStationTicket() takes as no number to print.
int ConfirmationOf(TDatabase &db, const QList<int> &lineIds)
{
    if (lineIds.isEmpty())
        return 0;
    return static_cast<int>(db.GetTable(QStringLiteral("SELECT coalesce(max(batch), 0) FROM qor_orders_detail WHERE id IN (%1)").arg(NumberList(lineIds)))
                                .FieldAsInteger(0));
}

// A desk that is not found leaves its fields at their defaults instead of failing. Heading, remark
// and time are not set here, so they keep the defaults of TStationHeader.
TStationHeader HeaderOf(TDatabase &db, int deskId, const QList<int> &lineIds)
{
    TStationHeader h;
    TQueryResult t = db.GetTable(QStringLiteral("SELECT bh, nums, fwy FROM qor_desk WHERE id = ?"), {qint64(deskId)});
    if (t.RowCount() > 0) {
        h.bh = t.FieldAsString(0);
        h.guests = t.FieldAsString(1);
        h.waiter = t.FieldAsString(2);
    }
    h.sequence = ConfirmationOf(db, lineIds);
    return h;
}

QString BuildStationTicket(const TTicketSettings &settings, const TStationHeader &h, const QString &station, const QList<TTicketLine> &lines)
{
    // The layout the ticket engine prints: rows of cells.
    QJsonArray rows;
    auto row = [&rows](std::initializer_list<QJsonObject> cells) {
        QJsonArray r;
        for (const QJsonObject &c : cells)
            r.append(c);
        rows.append(r);
    };
    // Size and centring are written only when asked for; RenderEscPos() reads a missing size as 12
    // and a missing iscenter as 0.
    auto cell = [](const QString &title, int size = 0, bool centre = false) {
        QJsonObject o{{QStringLiteral("title"), title}};
        if (size)
            o.insert(QStringLiteral("size"), size);
        if (centre)
            o.insert(QStringLiteral("iscenter"), 1);
        return o;
    };
    row({cell(h.heading + (station.isEmpty() ? QString() : QStringLiteral("（%1）").arg(station)), 12, true)});
    QString caption = settings.zwhmc.trimmed();
    // Trailing colons, full-width or ASCII, are taken off because one is added below; a caption of
    // "桌号：" would otherwise print two.
    while (caption.endsWith(QChar(0xFF1A)) || caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    row({cell((caption.isEmpty() ? QStringLiteral("桌位号") : caption) + QStringLiteral("：") + h.bh, 12)});
    if (!h.remark.isEmpty())
        row({cell(h.remark, 12)});
    // RenderEscPos() gives the second cell of all two-cell rows one common width. A waiter text 12
    // columns wide makes it 13, which on 32-column paper leaves 19 for the dish names further
    // down.
    row({cell(QStringLiteral("人数：") + h.guests), cell(QStringLiteral("服务员：") + h.waiter)});
    if (h.sequence > 0)
        row({cell(QStringLiteral("时间：") + h.time.toString(QStringLiteral("yyyy-MM-dd HH:mm"))), cell(QStringLiteral("第%1单").arg(h.sequence))});
    else
        row({cell(QStringLiteral("时间：") + h.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")))});
    QJsonObject line = cell(QStringLiteral("---"));
    // The separator must stay alone in its row: RenderEscPos() looks at isline only in one-cell
    // rows, and draws dashes across the paper in place of the title.
    line.insert(QStringLiteral("isline"), 1);
    row({line});
    row({cell(QStringLiteral("菜品名称和做法")), cell(QStringLiteral("数量"))});
    for (const TTicketLine &l : lines) {
        row({cell(l.title), cell(l.quantity)});
        // The notes get a row of their own, so they can run over the full width and do not squeeze
        // the quantity.
        if (!l.notes.isEmpty())
            row({cell(QStringLiteral("  ") + l.notes)});
    }
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

} // namespace kitchen
