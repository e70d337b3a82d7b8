#pragma once

#include "common/message_error.h"
#include "printing/tickets.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class TDatabase;

// A kitchen station (出品档口: 热菜, 凉菜, 酒水 …): the printer its tickets go to (a CUPS queue or an
// ESC/POS address, as the receipt printer takes), its paper, and a printer to fall back on when
// its own fails. Station 0 is the kitchen printer of the settings: a dish category with no station
// of its own prints there, so a shop that sets none works as before.
struct TStation {
    int id = 0;
    QString title;
    QString printer;
    int paperMm = 80;
    QString backup;
    int sort = 0;
};

class EStationError : public EMessageError {
public:
    using EMessageError::EMessageError;
};

// What a station's ticket of newly confirmed lines says above them.
struct TStationHeader {
    QString heading;  // 厨房单, 加菜 when the table already had lines, 退菜, 催菜, 转台, 并台
    QString bh;       // the table's number
    QString guests, waiter;
    QDateTime time;
    int sequence = 0; // the table's tickets so far, this one included (0: not printed)
    QString remark;   // a line of its own under the table (转台: where the party came from)
};

namespace kitchen {
QList<TStation> Stations(TDatabase &db);
QString StationRefusal(const TStation &station); // empty when accepted
// The writes, refused or failed (the database's words too): EStationError.
TStation SaveStation(TDatabase &db, TStation station);
void DeleteStation(TDatabase &db, int id); // its categories go back to the kitchen printer
void SetCategoryStation(TDatabase &db, int categoryId, int stationId);
QHash<int, int> CategoryStations(TDatabase &db); // dish category → station

// The lines (qor_orders_detail ids) by the station of their dish's category, in line order; the
// stations in their order, the kitchen printer's lines (station 0) first.
struct TRouted {
    TStation station;
    QList<TTicketLine> lines;
};
QList<TRouted> RouteLines(TDatabase &db, const QList<int> &lineIds);
// Which of the table's confirmations brought these lines (the newest of them; 0 when unknown).
int ConfirmationOf(TDatabase &db, const QList<int> &lineIds);
// The table's number, guests and waiter, and the lines' confirmation, for their tickets.
TStationHeader HeaderOf(TDatabase &db, int deskId, const QList<int> &lineIds);

QString BuildStationTicket(const TTicketSettings &settings, const TStationHeader &header, const QString &station, const QList<TTicketLine> &lines);
} // namespace kitchen
