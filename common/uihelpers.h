#pragma once

#include <QString>

class QAbstractItemView;

// Width in pixels of the text in the default user-interface font at 10 points.
int GetWidthText(const QString &text);

// Let one column of a report list take the width the other columns leave.
void listviewwidth(int column, QAbstractItemView *view);             // minus 5
void AdjustListViewColumnWidth(QAbstractItemView *view, int column); // minus 4

class QWidget;
// Shows a window non-modally, centred on another (the main window), and brings it forward.
void showCentredOn(QWidget *window, QWidget *over);
