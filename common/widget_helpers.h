#pragma once

#include "common/states.h"

#include <QColor>

#include <QFont>

#include <QString>
#include <QStringList>

class QAbstractItemView;

// Width in pixels of the text in the default user-interface font at 10 points.
int GetWidthText(const QString &text);

// Let one column of a report list take the width the other columns leave.
void listviewwidth(int column, QAbstractItemView *view);             // minus 5
void AdjustListViewColumnWidth(QAbstractItemView *view, int column); // minus 4

class QColor;
class QLineEdit;
class QPushButton;
class QRect;
class QWidget;

// A flat coloured button with white text, as every window of the program uses.
QPushButton *flatButton(QWidget *parent, const QString &caption, const QRect &geometry, const QColor &colour);
// An edit with its caption on its left (the label ends 3 px before the edit).
QLineEdit *labelledEdit(QWidget *parent, const char *name, const QString &caption, const QRect &geometry,
                        const QString &text = QString(), int labelWidth = 80);
void setBackgroundColour(QWidget *w, const QColor &colour); // painted by the widget itself
void setTextColour(QWidget *w, const QColor &colour);

// The faces the windows are drawn for: Tahoma (Debian's fonts-wine ships a metric-compatible one),
// registered with the program at start so no text falls back to a wider face. True when found.
bool loadProgramFonts();

// The application's style: the platform's own, except that the arrow of a menu bar or tool bar
// too narrow for its entries is drawn by the program (the style reads it from an image, and the
// first image read looks through every image format library first, which a start should not pay
// for: the menu bar makes its arrow as it is made).
void useProgramStyle();

// The system's face for Simplified Chinese (sans-serif), or "" when it has none. Chinese text is
// drawn in it whatever the locale: under a locale that is not Chinese the system's own choice for
// Han characters may be a Japanese face, whose forms of many characters are not the ones Chinese
// readers know.
QString chineseFaceFamily();

// A window's face at a size, resolved once per family to one that is installed: a face the system
// lacks (e.g. "Segoe UI") gives the application's own face instead of a fallback looked up again
// for every text. Its Chinese texts are drawn in the Chinese face.
QFont installedFont(const QString &family, int points);

// The face of a window whose texts are Chinese (the floor): the Chinese face itself, its Latin
// letters and digits included, so that each size on it is one face to load and not two; Tahoma
// with the Chinese face where the system has none.
QFont chineseFont(int points);

// A face at a size, bold or not. The bold is drawn from the regular face (emboldened), not looked
// up as a face of its own: the Chinese fallback's separate bold file would cost 3 MiB and its loading
// for a few titles, and the look is the same.
QFont sizedFont(QFont f, int points, bool bold = false);
QFont boldened(QFont f, bool bold = true);

class QTableWidget;
class QTableWidgetItem;

// A list to read, not to edit: its headers and column widths, whole rows selected, no row
// numbers, the last column taking what is left.
QTableWidget *readOnlyTable(QWidget *parent, const char *name, const QStringList &headers, const QList<int> &widths, const QRect &geometry);
// One row chosen at a time, and no sideways scrolling (the last column fills the width).
void chooseOneRow(QTableWidget *table);
// A figure in a list, right-aligned.
QTableWidgetItem *figureItem(const QString &text);

// Shows a window non-modally, centred on another (the main window), and brings it forward.
void showCentredOn(QWidget *window, QWidget *over);

// The colour of a table of this status, on the floor and wherever a table is chosen.
QColor deskStatColour(TDeskStat stat);
