/*
 * Measures text, sizes one column of a list to the room the others leave, and brings a window up
 * centred on another. Both column functions share fillColumn and differ only in their margin and
 * the order of their arguments.
 */
#include "uihelpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

int GetWidthText(const QString &text)
{
    QFont f = QApplication::font();
    f.setPointSize(10);
    return QFontMetrics(f).horizontalAdvance(text);
}

namespace {
QHeaderView *columnHeader(QAbstractItemView *view)
{
    if (auto *tree = qobject_cast<QTreeView *>(view))
        return tree->header();
    if (auto *table = qobject_cast<QTableView *>(view))
        return table->horizontalHeader();
    return nullptr;
}

void fillColumn(QAbstractItemView *view, int column, int margin)
{
    QHeaderView *h = columnHeader(view);
    if (!h || column < 0 || column >= h->count())
        return;
    int others = 0;
    for (int i = 0; i < h->count(); ++i)
        if (i != column)
            others += h->sectionSize(i);
    // In a view 400 px wide whose other columns take 220, a margin of 5 gives 175. This is worked
    // out once, so a later resize needs a new call.
    h->resizeSection(column, view->width() - others - margin);
}
} // namespace

void listviewwidth(int column, QAbstractItemView *view)
{
    fillColumn(view, column, 5);
}

void AdjustListViewColumnWidth(QAbstractItemView *view, int column)
{
    fillColumn(view, column, 4);
}

void showCentredOn(QWidget *window, QWidget *over)
{
    if (over)
        window->move(over->frameGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
    window->show();
    window->raise();
    window->activateWindow();
}
