/*
 * Builds and styles widgets and chooses their fonts. Font lookups are made once and remembered for
 * the whole run, so loadProgramFonts has to come before the first installedFont call for Tahoma.
 * The program style replaces two standard icons and leaves the rest to the style it wraps. The
 * other helpers size, colour or place a widget passed in, or make one that belongs to the given
 * parent.
 */
#include "common/widget_helpers.h"

#include <QTableWidget>

#include <QHash>

#include "common/screen_fit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QProxyStyle>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>

int GetWidthText(const QString &text)
{
    QFont f = QApplication::font();
    f.setPointSize(10);
    return QFontMetrics(f).horizontalAdvance(text);
}

namespace {
// Trees and tables keep their column header under different names, and other views, such as a
// plain list, have none. The null result makes fillColumn do nothing.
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
    // In a view 400 px wide with other columns of 100 and 120 px, a margin of 5 leaves 175. The
    // width is set once and does not follow later resizes.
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

bool loadProgramFonts()
{
    // The static runs the search on the first call only, and a failure is remembered too. It needs
    // the application object, whose directory is the first place searched.
    static const bool loaded = [] {
        bool any = false;
        for (const char *file : {"tahoma.ttf", "tahomabd.ttf"})
            for (const QString &folder : {QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"), QStringLiteral("/usr/share/wine/fonts")})
                if (QFile::exists(folder + QLatin1Char('/') + QString::fromUtf8(file))
                    && QFontDatabase::addApplicationFont(folder + QLatin1Char('/') + QString::fromUtf8(file)) >= 0) {
                    any = true;
                    // Leaves only the folder loop: this file is registered once, from the first
                    // folder where it loads, and the next file is still looked for.
                    break;
                }
        return any;
    }();
    return loaded;
}

namespace {
// The arrow of a bar too narrow for its entries, drawn here: two chevrons pointing on (right, or
// down for a vertical bar, left in a right-to-left layout), in its size and at twice it.
QIcon extensionArrow(bool horizontal, bool rightToLeft)
{
    QIcon icon;
    for (const int scale : {1, 2}) {
        // The sizes are 16 × 10 and 32 × 20 (or turned), so a high-density screen gets a sharp
        // picture instead of an enlarged one.
        const QSize size = horizontal ? QSize(16, 10) * scale : QSize(10, 16) * scale;
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x35, 0x35, 0x35), 1.6 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // With a width of 10, the turn sends (x, y) to (10 - y, x), so the tip (7.5, 5) lands at
        // (5, 7.5), below its ends. The mirror only replaces x by width - x.
        if (!horizontal) // drawn as the horizontal one, turned a quarter clockwise
            p.setTransform(QTransform(0, 1, -1, 0, size.width(), 0));
        else if (rightToLeft)
            p.setTransform(QTransform(-1, 0, 0, 1, size.width(), 0));
        for (const qreal left : {4.0, 10.0}) {
            const QPointF chevron[] = {QPointF(left, 1) * scale, QPointF(left + 3.5, 5) * scale, QPointF(left, 9) * scale};
            p.drawPolyline(chevron, 3);
        }
        // The painter must let go of the image before the image is converted.
        p.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

class TProgramStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        const bool rightToLeft = widget && widget->layoutDirection() == Qt::RightToLeft;
        switch (which) {
        case SP_ToolBarHorizontalExtensionButton: return extensionArrow(true, rightToLeft);
        // The vertical arrow points down in either layout direction, so the direction is not
        // passed on.
        case SP_ToolBarVerticalExtensionButton: return extensionArrow(false, false);
        default: return QProxyStyle::standardIcon(which, option, widget);
        }
    }
};
} // namespace

void useProgramStyle()
{
    QApplication::setStyle(new TProgramStyle); // the application owns it
}

QString chineseFaceFamily()
{
    // The list is in order of preference and the first installed family wins. The answer is kept,
    // even when empty, so a face registered later is not noticed.
    static const QString family = [] {
        for (const char *name : {"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "Source Han Sans CN", "WenQuanYi Micro Hei",
                                 "WenQuanYi Zen Hei", "Droid Sans Fallback"})
            if (QFontDatabase::hasFamily(QString::fromUtf8(name)))
                return QString::fromUtf8(name);
        return QString();
    }();
    return family;
}

QFont installedFont(const QString &family, int points)
{
    // Remembers for each family whether it is installed. An answer taken before the face is
    // registered would stay false for the whole run.
    static QHash<QString, bool> installed;
    auto it = installed.constFind(family);
    if (it == installed.constEnd())
        it = installed.insert(family, QFontDatabase::hasFamily(family));
    QFont f = *it ? QFont(family) : QApplication::font();
    // The chosen face stays first and the Chinese one follows for the characters it lacks. Nothing
    // is added when both are the same or no Chinese face was found.
    if (const QString chinese = chineseFaceFamily(); !chinese.isEmpty() && f.family() != chinese)
        f.setFamilies({f.family(), chinese}); // the Chinese texts in the Chinese face, whatever the locale
    f.setPointSize(points);
    return f;
}

QFont chineseFont(int points)
{
    const QString chinese = chineseFaceFamily();
    // Without a Chinese face, installedFont adds no second family either, so this gives plain
    // Tahoma or, failing that, the application's font.
    if (chinese.isEmpty())
        return installedFont(QStringLiteral("Tahoma"), points);
    QFont f(chinese);
    f.setPointSize(points);
    return f;
}

QFont boldened(QFont f, bool bold)
{
    // Clearing the style name in the other case matters when f was emboldened before, because the
    // name "Regular" would otherwise stay on it.
    f.setBold(bold);
    if (bold)
        f.setStyleName(QStringLiteral("Regular")); // the regular face, emboldened as it is drawn
    else
        f.setStyleName(QString());
    return f;
}

QFont sizedFont(QFont f, int points, bool bold)
{
    f.setPointSize(points);
    return boldened(f, bold);
}

void showCentredOn(QWidget *window, QWidget *over)
{
    // Centres on the other window's frame: a centre at (500, 400) and a window of 300 × 200 give
    // (350, 300). Without another window the position is left alone.
    if (over)
        window->move(over->frameGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
    if (window->isVisible())
        fitNow(window); // already up: no show event will place it again
    window->show();
    window->raise();
    window->activateWindow();
}

QPushButton *flatButton(QWidget *parent, const QString &caption, const QRect &geometry, const QColor &colour)
{
    auto *b = new QPushButton(caption, parent);
    b->setGeometry(geometry);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // The pressed and disabled colours are derived from the given one: an HSV value of 180 becomes
    // 150 when pressed and 252 when disabled.
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none; }"
                                    "QPushButton:pressed { background-color: %2; }"
                                    "QPushButton:disabled { background-color: %3; color: #f0f0f0; }")
                         .arg(colour.name(), colour.darker(120).name(), colour.lighter(140).name()));
    return b;
}

QLineEdit *labelledEdit(QWidget *parent, const char *name, const QString &caption, const QRect &geometry, const QString &text,
                        int labelWidth)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setGeometry(geometry);
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QString::fromUtf8(name) + QStringLiteral("_label"));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // For an edit at x = 100 and a label 80 wide, the label starts at 17 and covers 17 to 96,
    // which leaves three free pixels.
    l->setGeometry(geometry.left() - labelWidth - 3, geometry.top(), labelWidth, geometry.height());
    l->setBuddy(e);
    return e;
}

void setBackgroundColour(QWidget *w, const QColor &colour)
{
    // Without this a child widget would not paint its Window colour and the parent would show
    // through.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

void setTextColour(QWidget *w, const QColor &colour)
{
    // WindowText is the role labels draw with, and Text the one edits and lists use, so one call
    // serves both kinds.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    w->setPalette(p);
}

QTableWidget *readOnlyTable(QWidget *parent, const char *name, const QStringList &headers, const QList<int> &widths, const QRect &geometry)
{
    auto *t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    t->setObjectName(QString::fromUtf8(name));
    t->setGeometry(geometry);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int i = 0; i < widths.size(); ++i)
        t->setColumnWidth(i, widths[i]);
    // The last column stretches, so its entry in widths gives way to the space that is left.
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

void chooseOneRow(QTableWidget *table)
{
    // Relies on the table selecting whole rows, as readOnlyTable sets it; otherwise a single cell
    // would be chosen.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QTableWidgetItem *figureItem(const QString &text)
{
    // The item has no parent; a table takes ownership once the item is set in it.
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QColor deskStatColour(TDeskStat stat)
{
    switch (stat) {
    case TDeskStat::Free: return QColor(225, 255, 225);
    case TDeskStat::Occupied: return QColor(225, 225, 255);
    // Every status other than free and occupied shares this pale red.
    default: return QColor(255, 225, 225);
    }
}
