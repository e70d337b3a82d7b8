#pragma once

#include "table/line_notes.h"

#include <QList>
#include <QString>

#include <optional>

class TDatabase;

// What a kitchen screen shows: the lines still to be made (待制作) of one station's dish
// categories, and the mark that they went out (已出菜), as the till's own button sets it.
struct TKitchenLine {
    int id = 0;
    int deskId = 0;
    QString desk;  // the table's name
    QString title; // the dish, with its specification
    double quantity = 0;
    TLineNotes notes;
    qint64 sinceMs = 0; // confirmed at (Unix milliseconds)
    int batch = 0;      // the table's confirmation that brought it: one ticket
};

namespace kitchendisplay
{
// The waiting lines of the station (0: the kitchen printer's categories, those of no station;
// none: every station), oldest first.
QList<TKitchenLine> OpenLines(TDatabase &db, std::optional<int> station);
// 已出菜 for these lines, table by table in one unit of work, by whoever works on this thread. A
// line no longer waiting (served from the till or another screen, returned, settled) is left as it
// is. Returns the lines marked.
int MarkServed(TDatabase &db, const QList<int> &lineIds);
// The station's name ("" when there is no such station; 0 is 厨房).
QString StationTitle(TDatabase &db, int station);
} // namespace kitchendisplay
