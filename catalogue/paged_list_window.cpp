/*
 * Shows a database table as a paged, searchable list with clickable row actions, all set up by a
 * TListConfig. InitializeORM() makes the query builder and ties its callbacks to the window, so it
 * has to run before LoadData() can read anything. Pages are read through showPage(), which turns
 * the result into text rows for the model, while the callbacks empty the list, supply the total
 * and update the page bar. A search changes the builder's settings and reloads; its total may stay
 * open while it is counted beside the window. Single clicks are matched to actions by column
 * zones.
 */
#include "catalogue/paged_list_window.h"

#include "data/query_builder.h"
#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/paths.h"
#include "common/prompts.h"
#include "data/sql_dialect.h"
#include "data/database.h"
#include "common/number_pad.h"
#include "common/touch_controls.h"
#include "common/widget_helpers.h"
#include "catalogue/catalogue_service.h"
#include "common/screen_fit.h"

#include <QDebug>
#include <QFile>
#include <QHeaderView>

#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <climits>

// ---------------------------------------------------------------------------------------------
// Icons

QPixmap listIcon(TListIcon icon, int size)
{
    // A new pixmap's content is undefined, so it is filled before anything is drawn or returned;
    // for None the result is a fully transparent square.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    if (icon == TListIcon::None)
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // Coordinates are fractions of the size, so the icons scale. At 20 px the margin is 3 and the
    // pen 20 / 12, about 1.67 px; below 18 px the pen stays at 1.5 px so the lines do not fade.
    const qreal m = s * 0.15;
    QPen pen(Qt::black, std::max<qreal>(1.5, s / 12));
    pen.setCapStyle(Qt::RoundCap);
    switch (icon) {
    case TListIcon::Edit: { // a pencil over a line
        pen.setColor(QColor(30, 159, 255));
        p.setPen(pen);
        p.drawLine(QPointF(m, s - m), QPointF(s - m, s - m));
        p.drawLine(QPointF(m * 1.5, s - m * 2), QPointF(s - m * 1.8, m * 1.2));
        p.drawLine(QPointF(m * 1.5, s - m * 2), QPointF(m * 2.6, s - m * 2.3));
        break;
    }
    case TListIcon::Delete: // a red cross in a circle
        pen.setColor(QColor(230, 60, 60));
        p.setPen(pen);
        p.drawEllipse(QRectF(m, m, s - 2 * m, s - 2 * m));
        p.drawLine(QPointF(s * 0.35, s * 0.35), QPointF(s * 0.65, s * 0.65));
        p.drawLine(QPointF(s * 0.65, s * 0.35), QPointF(s * 0.35, s * 0.65));
        break;
    case TListIcon::Detail: // a page with lines
        pen.setColor(QColor(0, 150, 136));
        p.setPen(pen);
        p.drawRect(QRectF(m * 1.5, m, s - 3 * m, s - 2 * m));
        // Divides the page's height in four and draws at the three inner marks: at 20 px the page
        // runs from 3 to 17 and the lines lie at 6.5, 10 and 13.5.
        for (int i = 1; i <= 3; ++i)
            p.drawLine(QPointF(m * 2.5, m + i * (s - 2 * m) / 4), QPointF(s - m * 2.5, m + i * (s - 2 * m) / 4));
        break;
    case TListIcon::Print: // a printer: paper on top, body, paper out
        pen.setColor(QColor(90, 90, 90));
        p.setPen(pen);
        p.drawRect(QRectF(s * 0.3, m, s * 0.4, s * 0.25));
        p.drawRoundedRect(QRectF(m, s * 0.38, s - 2 * m, s * 0.32), 2, 2);
        p.drawRect(QRectF(s * 0.3, s * 0.6, s * 0.4, s * 0.28));
        break;
    case TListIcon::None:
        break;
    }
    return pm;
}

// ---------------------------------------------------------------------------------------------
// Model and painting

void TListModel::setRows(const QList<QStringList> &rows)
{
    // The reset makes the view drop its current index and selection, so after a new page no row is
    // current until one is clicked.
    beginResetModel();
    FRows = rows;
    endResetModel();
}

QVariant TListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= FRows.size())
        return {};
    // A row may hold fewer cells than there are columns; the missing ones come out empty instead
    // of being read past the end.
    const QStringList &r = FRows[index.row()];
    return index.column() < r.size() ? QVariant(r[index.column()]) : QVariant();
}

QVariant TListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section < FColumns.size())
        return FColumns[section].caption;
    return {};
}

namespace {
// Paints each cell itself: background, then icon or text, then a line along the bottom, as the
// table's own grid is off. The icons are drawn once, in the constructor, and reused for each row.
class TRowDelegate : public QStyledItemDelegate {
public:
    TRowDelegate(const TListConfig &config, QTableView *view)
        : QStyledItemDelegate(view), FCategory(config.category), FIconSize(config.iconSize), FView(view)
    {
        // Text columns get a null pixmap, which keeps the list index equal to the column number;
        // paint() tells the two kinds of column apart by that null.
        for (const TListColumn &c : config.columns)
            FIcons << (c.icon == TListIcon::None ? QPixmap() : listIcon(c.icon, FIconSize));
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Category lists follow the selection. The others compare rows with the view's current
        // index, so the whole row lights up and not just the cell that is current.
        const bool highlighted = FCategory ? (option.state & QStyle::State_Selected)
                                                  : (FView->currentIndex().isValid() && FView->currentIndex().row() == index.row());
        // The painter is shared with the cells painted after this one, so the font and pen set
        // here have to be undone by restore().
        p->save();
        p->fillRect(option.rect, highlighted ? QColor(255, 241, 197) : QColor(Qt::white));
        QFont f = option.font;
        f.setPointSize(FCategory ? 10 : 9);
        p->setFont(f);
        p->setPen(Qt::black);
        const int c = index.column();
        if (!FIcons.value(c).isNull()) {
            const QRect r = option.rect.adjusted(5, 0, -5, 0);
            p->drawPixmap(r.left() + 7, r.top() + (r.height() - FIconSize) / 2, FIcons[c]);
        } else {
            const QRect r = option.rect.adjusted(4, 0, 0, 0); // the next column keeps its own 4 px
            const QString text = p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, r.width());
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
        p->setPen(QColor(224, 224, 224));
        p->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
        p->restore();
    }

private:
    bool FCategory;
    int FIconSize;
    QTableView *FView;
    QList<QPixmap> FIcons;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// The window

TPagedListWindow::TPagedListWindow(TDatabase &db, const TListConfig &config, QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window), FConfig(config), FDatabase(&db)
{
    setObjectName(FConfig.objectName);
    setWindowTitle(FConfig.caption);
    setFont(installedFont(QStringLiteral("Tahoma"), 8)); // the face the lists are drawn for (registered at start)
    setFixedSize(FConfig.clientSize);
    fitToScreen(this);
}

// The list and its bar are made when the window is first shown (or first used), not at start.
void TPagedListWindow::build()
{
    // No caption for an add button means a history list: the table takes the top of the window and
    // the refresh button goes into the bottom bar. Otherwise the table starts at y 24, leaving
    // room for a row of buttons above it.
    const bool history = FConfig.addCaption.isEmpty();

    tblRows = new QTableView(this);
    tblRows->setObjectName(QStringLiteral("tblRows"));
    tblRows->setGeometry(history ? QRect(0, 0, 1006, 624) : QRect(3, 24, 900, 609));
    FModel = new TListModel(FConfig, this);
    tblRows->setModel(FModel);
    tblRows->setItemDelegate(new TRowDelegate(FConfig, tblRows));
    tblRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblRows->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblRows->setSelectionMode(QAbstractItemView::SingleSelection);
    tblRows->setShowGrid(false);
    tblRows->verticalHeader()->hide();
    tblRows->verticalHeader()->setDefaultSectionSize(FConfig.category ? 32 : 28);
    tblRows->horizontalHeader()->setSectionsClickable(false);
    tblRows->horizontalHeader()->setStretchLastSection(false);
    tblRows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < FConfig.columns.size(); ++i)
        tblRows->setColumnWidth(i, FConfig.columns[i].width);
    // Mouse events of a table arrive at its viewport, not at the table, so eventFilter() has to
    // watch the viewport.
    tblRows->viewport()->installEventFilter(this);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("GroupBox2"));
    bar->setGeometry(0, height() - 42, width(), 42);
    btnFirstPage = flatButton(bar, QStringLiteral("首页"), QRect(3, 7, 64, 25), QColor(0, 150, 136));
    btnPrevPage = flatButton(bar, QStringLiteral("上一页"), QRect(93, 7, 64, 25), QColor(0, 150, 136));
    btnNextPage = flatButton(bar, QStringLiteral("下一页"), QRect(183, 7, 64, 25), QColor(0, 150, 136));
    btnLastPage = flatButton(bar, QStringLiteral("尾页"), QRect(273, 7, 64, 25), QColor(0, 150, 136));
    btnFirstPage->setObjectName(QStringLiteral("btnFirstPage"));
    btnPrevPage->setObjectName(QStringLiteral("btnPrevPage"));
    btnNextPage->setObjectName(QStringLiteral("btnNextPage"));
    btnLastPage->setObjectName(QStringLiteral("btnLastPage"));
    connect(btnFirstPage, &QPushButton::clicked, this, &TPagedListWindow::btnFirstPageClick);
    connect(btnPrevPage, &QPushButton::clicked, this, &TPagedListWindow::btnPrevPageClick);
    connect(btnNextPage, &QPushButton::clicked, this, &TPagedListWindow::btnNextPageClick);
    connect(btnLastPage, &QPushButton::clicked, this, &TPagedListWindow::btnLastPageClick);
    auto *kw = new QLabel(QStringLiteral("关键词"), bar);
    kw->setGeometry(345, 9, 40, 21);
    edtKeyword = new QLineEdit(bar);
    edtKeyword->setObjectName(QStringLiteral("edtKeyword"));
    edtKeyword->setGeometry(389, 9, 145, 21);
    btnSearch = flatButton(bar, QStringLiteral("搜索"), QRect(548, 7, 64, 25), QColor(135, 184, 127));
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    connect(btnSearch, &QPushButton::clicked, this, &TPagedListWindow::btnSearchClick);
    connect(edtKeyword, &QLineEdit::returnPressed, this, &TPagedListWindow::btnSearchClick);
    lblPageInfo = new QLabel(QStringLiteral("0/0"), bar);
    lblPageInfo->setObjectName(QStringLiteral("lblPageInfo"));
    lblPageInfo->setGeometry(736, 12, 156, 17);
    lblPageInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    if (history) {
        btnRefresh = flatButton(bar, FConfig.refreshCaption, QRect(618, 7, 58, 25), QColor(135, 184, 127));
    } else {
        btnAdd = flatButton(this, FConfig.addCaption, QRect(3, 2, 90, 20), QColor(30, 159, 255));
        btnAdd->setObjectName(QStringLiteral("btnAdd"));
        // The callback is looked up at the click, so it may be set after the controls are built,
        // or left empty. The two optional refresh buttons work the same way.
        connect(btnAdd, &QPushButton::clicked, this, [this] {
            if (onAdd)
                onAdd();
        });
        // Left edge of the next button; each optional button moves it on by 88, its width of 83
        // and a gap of 5. With both present they stand at 98 and 186 and the plain refresh button
        // at 274; with neither, that button stands at 98.
        int left = 98;
        if (!FConfig.refresh1Caption.isEmpty()) {
            btnRefresh1 = flatButton(this, FConfig.refresh1Caption, QRect(left, 2, 83, 20), QColor(135, 184, 127));
            btnRefresh1->setObjectName(QStringLiteral("btnRefresh1"));
            connect(btnRefresh1, &QPushButton::clicked, this, [this] {
                if (onRefresh1)
                    onRefresh1();
            });
            left += 88;
        }
        if (!FConfig.refresh2Caption.isEmpty()) {
            btnRefresh2 = flatButton(this, FConfig.refresh2Caption, QRect(left, 2, 83, 20), QColor(255, 152, 0));
            btnRefresh2->setObjectName(QStringLiteral("btnRefresh2"));
            connect(btnRefresh2, &QPushButton::clicked, this, [this] {
                if (onRefresh2)
                    onRefresh2();
            });
            left += 88;
        }
        btnRefresh = flatButton(this, FConfig.refreshCaption, QRect(left, 2, 83, 20), QColor(135, 184, 127));
    }
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    connect(btnRefresh, &QPushButton::clicked, this, &TPagedListWindow::btnRefreshClick);
    // Comes after btnRefresh is made, so that the bar holds all its buttons when its rows are
    // grown. What the bar gains in height at the top, the table loses at the bottom.
    if (history && touchLayout()) {
        // The till's list on the touch screen: its bar's buttons a fingertip, the list gives way.
        const int grown = growRowsForTouch(bar);
        bar->setGeometry(0, height() - 42 - grown, width(), 42 + grown);
        tblRows->setGeometry(tblRows->geometry().adjusted(0, 0, 0, -grown));
        tblRows->verticalHeader()->setDefaultSectionSize(kFingertip);
    }
}

// Defined here, where TQueryBuilder is a complete type, as unique_ptr needs when it destroys the
// builder.
TPagedListWindow::~TPagedListWindow() = default;

// The controls are made before the window first shows, so they show with it.
void TPagedListWindow::showEvent(QShowEvent *event)
{
    // The builder is made anew at each showing, and before LoadData(), which reads nothing without
    // one.
    QWidget::showEvent(event);
    AdjustListViewColumnWidth(tblRows, 1);
    InitializeORM();
    LoadData();
}

// Swaps the query while the window lives on. A keyword still in the box is applied to the new
// query through btnSearchClick(); before the controls exist there is no box, and LoadData() builds
// them.
void TPagedListWindow::setQuery(const TListQuery &query)
{
    FConfig.query = query;
    InitializeORM();
    if (edtKeyword && !edtKeyword->text().trimmed().isEmpty())
        btnSearchClick();
    else
        LoadData();
}

// Replaces the builder by one with the plain, unsearched settings and clears both search flags
// with it; a leftover FOpenTotal would keep GetTotalCount() from counting the plain list. The
// callbacks capture this, which holds because the window owns the builder.
void TPagedListWindow::InitializeORM()
{
    if (!FDatabase)
        return;
    FSQLiteORM = std::make_unique<TQueryBuilder>(*FDatabase, FConfig.query.table);
    FIndexedSearch = false;
    FOpenTotal = false;
    FSQLiteORM->SetBaseSQL(FConfig.query.baseSQL);
    if (!FConfig.query.mainwhere.isEmpty())
        FSQLiteORM->SetSearchCondition(FConfig.query.mainwhere);
    FSQLiteORM->Order(FConfig.query.order).Page(20);
    FSQLiteORM->SetReverseOrder(FConfig.query.reverseOrder);
    FSQLiteORM->OnLoadData = [this](TQueryBuilder *, const QString &sql, QVariantList &) { PageLoadData(sql); };
    FSQLiteORM->OnGetTotalCount = [this](TQueryBuilder *, const QString &condition) { return GetTotalCount(condition); };
    FSQLiteORM->OnUpdateUI = [this](TQueryBuilder *, int total, int pages, int page) { UpdatePaginationUI(total, pages, page); };
}

// Asks the configuration whether deleting is refused and hides or shows the delete columns to
// match. Without a deleteRefusal, FDeleteOffered and the columns stay as they are.
void TPagedListWindow::offerActions()
{
    if (!FConfig.deleteRefusal || !FDatabase)
        return;
    // What may not be done is not offered.
    FDeleteOffered = FConfig.deleteRefusal(*FDatabase).isEmpty();
    for (const TListZone &z : FConfig.zones)
        if (z.action == TListAction::Delete)
            for (int c = z.firstColumn; c < FConfig.columns.size(); ++c)
                tblRows->setColumnHidden(c, !FDeleteOffered);
}

// Asked before each page is read. On a refusal the rows are cleared, the reason takes the place of
// the page count and the page buttons are disabled; the next permitted read sets label and buttons
// again through UpdatePaginationUI().
bool TPagedListWindow::readAllowed()
{
    ensureBuilt();
    const QString refused = FConfig.query.refusal && FDatabase ? FConfig.query.refusal(*FDatabase) : QString();
    if (refused.isEmpty())
        return true;
    FModel->setRows({});
    lblPageInfo->setText(refused);
    for (QPushButton *b : {btnFirstPage, btnPrevPage, btnNextPage, btnLastPage})
        b->setEnabled(false);
    return false;
}

void TPagedListWindow::LoadData()
{
    ensureBuilt();
    offerActions(); // on showing and reading again: who is signed in may have changed
    // Read again from the start (a search, a refresh, a row deleted): what was counted is counted again.
    FKnownTotal.reset();
    // Cancelled before the new read, so that a count begun for the previous search does not put
    // its number on this one.
    FCounting.cancel();
    if (FSQLiteORM && readAllowed()) {
        showPage([this] { return FSQLiteORM->LoadPage(); });
        // Has to follow the page read: a first page may already settle the total, and then there
        // is nothing left to count.
        countOpenTotal();
    }
}

// Starts the separate count for a search whose total is still open. It works from the database's
// file name, so with no such name the total simply stays open.
void TPagedListWindow::countOpenTotal()
{
    const QString file = FDatabase->FileName();
    if (!FOpenTotal || FSQLiteORM->TotalKnown() || file.isEmpty())
        return;
    FCounting = CountElsewhere(file, FSQLiteORM->OpenCountSQL(), FSQLiteORM->WhereParams(), [this](qint64 n) {
        // The total may have become known while the count ran, for instance through the last page;
        // the number already shown then stands.
        if (FKnownTotal || !FSQLiteORM)
            return;
        FKnownTotal = static_cast<int>(n);
        FSQLiteORM->SetKnownTotal(*FKnownTotal);
    });
}

// Answers the builder's question for the number of rows, trying the cheapest source first: the
// open or known total, then the stored total, then a count query. -1 means not known yet, and
// UpdatePaginationUI() words the label accordingly.
int TPagedListWindow::GetTotalCount(const QString &condition)
{
    const QList<TDbParam> params = FSQLiteORM ? FSQLiteORM->WhereParams() : QList<TDbParam>{};
    if (FOpenTotal)
        return FKnownTotal.value_or(-1); // until counted, left open: the list says whether more rows follow
    // The whole list: the total the database keeps, when it keeps one.
    if (!FConfig.query.totalSQL.isEmpty() && FDatabase->Dialect().keepsListHelpers() && condition == FConfig.query.mainwhere && params.isEmpty()) {
        const TQueryResult t = FDatabase->GetTable(FConfig.query.totalSQL);
        if (t.RowCount() > 0)
            return static_cast<int>(t.FieldAsInteger(0));
    }
    if (FConfig.query.countSQL.isEmpty()) {
        TQueryBuilder counter(*FDatabase, FConfig.query.table);
        if (!condition.isEmpty())
            counter.SetSearchCondition(condition, params);
        return static_cast<int>(counter.Count());
    }
    const TQueryResult t = FDatabase->GetTable(FConfig.query.countSQL + (condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition),
                                               params);
    const QString text = t.RowCount() > 0 ? t.FieldAsString(0) : QString();
    // No row, or text that is not a whole number, counts as an empty list.
    return IsInt(text) ? text.trimmed().toInt() : 0;
}

// Before each page query: the list empties; a category window without its file says so.
void TPagedListWindow::PageLoadData(const QString &)
{
    FModel->setRows({});
    const QString file = FDatabase->FileName();
    // Only remembered here; showPage() reads the flag after the query, so that the user gets this
    // one message and not a second one about the failed read.
    FFileMissing = FConfig.category && !file.isEmpty() && !QFile::exists(file);
    if (FFileMissing)
        messageBox(this, QStringLiteral("数据库文件不存在: ") + file, kPromptCaption);
}

// The page the builder reads (it runs the page query itself, once), shown.
void TPagedListWindow::showPage(const std::function<TTablePtr()> &read)
{
    TTablePtr page;
    QString failure;
    try {
        page = read();
    } catch (const EDatabaseError &e) {
        failure = e.message();
    }
    if (FFileMissing)
        return;
    if (page && FOpenTotal && FSQLiteORM->TotalKnown() && !FKnownTotal)
        FKnownTotal = FSQLiteORM->TotalRecords(); // the last page counted them, or showed the last rows
    if (!page) {
        if (!FConfig.category)
            throw EDatabaseError(failure); // the program's error handler shows it
        messageBox(this, QStringLiteral("加载数据时出错: ") + failure, kPromptCaption);
        return;
    }
    QList<QStringList> rows;
    for (; !page->Eof(); page->Next()) {
        // Caught row by row: a record that cannot be converted is logged and left out, and the
        // rest of the page still shows.
        try {
            rows << FConfig.convert(*page);
        } catch (const std::exception &e) {
            qDebug().noquote() << (FConfig.category ? "加载数据时出错: " : "创建数据记录时出错: ") << e.what();
        }
    }
    FModel->setRows(rows);
    fitColumns();
}

// The name column takes what the others leave, less the vertical bar when the rows need one, so
// the bar never covers the last columns.
void TPagedListWindow::fitColumns()
{
    ensureBuilt();
    const int rowsHeight = static_cast<int>(FModel->rowCount()) * tblRows->verticalHeader()->defaultSectionSize();
    const int room = tblRows->height() - tblRows->horizontalHeader()->height() - 2 * tblRows->frameWidth();
    const int bar = rowsHeight > room ? tblRows->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tblRows) : 0;
    int total = 0;
    for (int c = 0; c < tblRows->horizontalHeader()->count(); ++c)
        total += tblRows->columnWidth(c);
    const int over = total - (tblRows->width() - 2 * tblRows->frameWidth() - bar);
    if (over > 0)
        tblRows->setColumnWidth(1, std::max(20, tblRows->columnWidth(1) - over));
}

// The page number counts from 0, hence the + 1 in the texts. On the first page of 20 with an open
// total, the label says at least 21 records: (0 + 1) * 20 + 1.
void TPagedListWindow::UpdatePaginationUI(int total, int pages, int page)
{
    // An open total (a search through the index) says what is known: at least the rows so far
    // and one more.
    lblPageInfo->setText(total < 0 ? QStringLiteral("至少%1条记录，第%2页").arg((page + 1) * FSQLiteORM->PerPage() + 1).arg(page + 1)
                                   : QStringLiteral("共%1条记录，%2/%3页").arg(total).arg(page + 1).arg(pages));
    btnFirstPage->setEnabled(FSQLiteORM->CanPrevPage());
    btnPrevPage->setEnabled(FSQLiteORM->CanPrevPage());
    btnNextPage->setEnabled(FSQLiteORM->CanNextPage());
    btnLastPage->setEnabled(FSQLiteORM->CanNextPage());
}

namespace {
// A keyword as LIKE takes it literally (with ESCAPE '\\'): "%" and "_" are only themselves.
QString likeLiteral(QString keyword)
{
    // The backslash is doubled first; done later, it would also double the ones put before % and
    // _. So 50% becomes 50\% and a_b becomes a\_b.
    return keyword.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("\\%")).replace(QLatin1Char('_'), QStringLiteral("\\_"));
}
} // namespace

// Sets the builder up for the keyword in the box and reads from the start. Base query, order,
// reverse order and condition are switched together, since the indexed search has its own version
// of each. An empty keyword brings back the plain list.
void TPagedListWindow::btnSearchClick()
{
    ensureBuilt();
    const QString keyword = edtKeyword->text().trimmed();
    if (!FSQLiteORM)
        return;
    // Three characters or more, none of them a control character, go through the index when the
    // list has one; the keyword is one quoted phrase there, any quote in it doubled.
    const bool printable = std::none_of(keyword.begin(), keyword.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    const bool indexed = !FConfig.query.indexedBaseSQL.isEmpty() && FDatabase->Dialect().keepsListHelpers();
    FIndexedSearch = indexed && keyword.size() >= 3 && printable;
    // A long history's keyword search leaves its total open, to be counted beside the window: one
    // or two characters go through LIKE, and their count reads every order.
    FOpenTotal = indexed && !keyword.isEmpty();
    FSQLiteORM->SetBaseSQL(FIndexedSearch ? FConfig.query.indexedBaseSQL : FConfig.query.baseSQL);
    FSQLiteORM->Order(FIndexedSearch ? FConfig.query.indexedOrder : FConfig.query.order);
    if (FIndexedSearch)
        FSQLiteORM->SetReverseOrder(FConfig.query.indexedReverseOrder, FConfig.query.indexedOuterOrder);
    else
        FSQLiteORM->SetReverseOrder(FConfig.query.reverseOrder);
    FSQLiteORM->SetOpenCount(FIndexedSearch ? FConfig.query.indexedCountSQL : QString());
    // Chooses the condition; mainwhere is passed only when there is no keyword. The keyword itself
    // travels as a bound parameter: ab becomes %ab% for LIKE, while a"b, three characters long,
    // becomes "a""b" for the index.
    if (keyword.isEmpty())
        FSQLiteORM->SetSearchCondition(FConfig.query.mainwhere);
    else if (keyword.contains(QChar(0)))
        FSQLiteORM->SetSearchCondition(QStringLiteral("1 = 0")); // SQLite's LIKE ends at a NUL: no name holds one, nothing is found
    else if (FIndexedSearch)
        FSQLiteORM->SetSearchCondition(FConfig.query.indexedCondition,
                                       {QLatin1Char('"') + QString(keyword).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"')});
    else
        FSQLiteORM->SetSearchCondition(FConfig.query.keywordCondition, {QLatin1Char('%') + likeLiteral(keyword) + QLatin1Char('%')});
    LoadData();
}

void TPagedListWindow::btnFirstPageClick()
{
    ensureBuilt();
    if (FSQLiteORM && readAllowed())
        showPage([this] { return FSQLiteORM->FirstPage(); });
}

void TPagedListWindow::btnPrevPageClick()
{
    ensureBuilt();
    if (FSQLiteORM && readAllowed() && FSQLiteORM->CanPrevPage()) // at the first page nothing runs
        showPage([this] { return FSQLiteORM->PrevPage(); });
}

void TPagedListWindow::btnNextPageClick()
{
    ensureBuilt();
    // Without a next page the click does nothing, so the rows on screen are not cleared for a
    // query that would bring none.
    if (FSQLiteORM && readAllowed() && FSQLiteORM->CanNextPage())
        showPage([this] { return FSQLiteORM->NextPage(); });
}

void TPagedListWindow::btnLastPageClick()
{
    ensureBuilt();
    if (!FSQLiteORM || !readAllowed())
        return;
    if (!FSQLiteORM->TotalKnown())
        FCounting.cancel(); // counted here and now instead: the two would only slow each other
    showPage([this] { return FSQLiteORM->LastPage(); });
}

// Left edge of a column, from the widths as they are now, since fitColumns() changes column 1 and
// hidden columns count as 0. With widths of 50, 200 and 60, column 2 starts at 250.
int TPagedListWindow::columnStart(int column) const
{
    const_cast<TPagedListWindow *>(this)->ensureBuilt();
    int x = 0;
    for (int i = 0; i < column && i < FConfig.columns.size(); ++i)
        x += tblRows->columnWidth(i);
    return x;
}

bool TPagedListWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tblRows->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
            const int row = tblRows->indexAt(pos).row();
            if (row >= 0)
                HandleListViewClick(row, pos.x() + tblRows->horizontalScrollBar()->value());
        } else if (event->type() == QEvent::MouseButtonDblClick && onDetail) {
            const QModelIndex current = tblRows->currentIndex();
            if (current.isValid() && current.row() < rows().size())
                onDetail(rows()[current.row()].value(0).toInt());
        }
    }
    // The event is passed on, so the table still does its own selecting and scrolling.
    return QWidget::eventFilter(watched, event);
}

// Finds the zone that holds x and runs its action. Zones have to be listed from left to right, as
// each ends where the next begins and the last runs on without limit. The row's first cell has to
// be the record's id; text that is not a number reaches the callbacks as 0.
void TPagedListWindow::HandleListViewClick(int row, int x)
{
    ensureBuilt();
    if (row < 0 || row >= rows().size())
        return;
    const QString id = rows()[row].value(0);
    for (int z = 0; z < FConfig.zones.size(); ++z) {
        const int start = columnStart(FConfig.zones[z].firstColumn);
        const int end = z + 1 < FConfig.zones.size() ? columnStart(FConfig.zones[z + 1].firstColumn) : INT_MAX;
        if (!(start < x && x < end))
            continue; // boundaries belong to no zone
        const int n = IsInt(id) ? id.toInt() : 0;
        switch (FConfig.zones[z].action) {
        case TListAction::Edit:
            if (onEdit)
                onEdit(n);
            break;
        case TListAction::Detail:
            if (onDetail)
                onDetail(n);
            break;
        case TListAction::Print:
            if (onPrint)
                onPrint(n);
            break;
        case TListAction::Delete:
            // Checked here as well as hiding the columns: they shrink to no width, but the zone is
            // still in the list and, as the last one, has no right edge.
            if (!FDeleteOffered)
                break;
            if (askOkCancel(this, QStringLiteral("确认要删除吗？")))
                DeleteItem(id);
            else
                laymsg(QStringLiteral("您取消了操作"), 0, this);
            break;
        }
        return;
    }
}

// Deletes one record, softly or for good as the configuration says, and takes only an id that is a
// whole number.
void TPagedListWindow::DeleteItem(const QString &id)
{
    if (!IsInt(id) || !FDatabase)
        return;
    try {
        catalogueservice::DeleteRow(*FDatabase, FConfig.query.table, id.trimmed().toLongLong(), FConfig.softDelete);
    } catch (const std::exception &e) {
        laymsg(QStringLiteral("删除失败: ") + QString::fromUtf8(e.what()), 0, this);
    }
    // Read again after a failure too, so the list shows what the database really holds.
    LoadData();
    if (afterDelete)
        afterDelete();
}
