#pragma once

#include <QByteArray>
#include <QString>

// Raw ESC/POS receipt printers (58 and 80 mm thermal printers on a network port, a USB device
// file or a serial line): the commands, and the receipt layout rendered into character columns.

namespace escpos {

QByteArray init();                 // ESC @
QByteArray bold(bool on);          // ESC E n
QByteArray characterSize(int w, int h); // GS ! n, each 1 or 2
QByteArray align(int a);           // ESC a n: 0 left, 1 centre, 2 right
QByteArray feed(int lines);        // ESC d n
QByteArray cut();                  // GS V 66 0: feed to the cutter and cut
QByteArray drawerPulse();          // ESC p 0 25 250: open the cash drawer on pin 2
QByteArray text(const QString &s); // GB18030

// Columns of a paper width: 32 for 58 mm, 48 for 80 mm.
int columnsFor(int paperMm);
// Character cells a text takes: a CJK or full-width character takes two.
int displayWidth(const QString &s);

} // namespace escpos

// Renders a receipt layout text (the rows of the ticket builders) into one ESC/POS job for paper of
// `columns` characters: centred cells centred, larger type at double size, bold, separators across
// the paper, names wrapped inside their column, quantities and amounts right-aligned, a returned
// line marked "(退)"; the job starts with ESC @ and ends with a feed and a cut. Returns kPrintDone,
// or kPrintBadLayout for a text that is not a layout.
QString RenderEscPos(const QString &layout, int columns, QByteArray &job);

// Whether a printer name is a raw printer address (escpos://host:port, escpos:/dev/…,
// escpos:serial:/dev/…?baud=…).
bool IsRawPrinter(const QString &printerName);
