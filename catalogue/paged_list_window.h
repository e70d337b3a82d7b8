#pragma once

#include "common/built_on_show.h"

#include "data/background_count.h"
#include "data/list_query.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDatabase;
class TQueryBuilder;
class TQueryResult;

// A window's own long-lived connection; on failure the notice "数据库连接失败: " and none.

// The action icons of the list windows, drawn once.
enum class TListIcon { None = -1, Edit, Delete, Detail, Print };
QPixmap listIcon(TListIcon icon, int size);

struct TListColumn {
    QString caption;
    int width;
    TListIcon icon = TListIcon::None; // an action column shows this icon in every row
};

// What a click in a stretch of columns does; the last zone runs to the right edge.
enum class TListAction { Edit, Detail, Print, Delete };
struct TListZone {
    int firstColumn; // the zone starts after the columns before this one
    TListAction action;
};

// Everything one list window sets differently; the paging, painting and clicks are shared.
struct TListConfig {
    QString objectName, caption;
    QSize clientSize;
    TListQuery query; // from the list's service
    QList<TListColumn> columns;
    QList<TListZone> zones;
    bool softDelete = true;
    bool category = false; // 32 px rows, 10 pt, highlight on selection, hard delete
    int iconSize = 32;
    // One row of the page query as the texts of the columns (id first); throws to skip the row.
    std::function<QStringList(const TQueryResult &)> convert;
    // Whether the person signed in may delete a row: "" when so; otherwise the delete column is not
    // offered (the service refuses it too). Empty: as the service decides.
    std::function<QString(TDatabase &)> deleteRefusal;
    QString addCaption;      // empty: no add button
    QString refresh1Caption; // empty: no category button
    QString refresh2Caption; // empty: no second button beside it
    QString refreshCaption = QStringLiteral("刷新列表");
};

// The rows of one page, as the list paints them.
class TListModel : public QAbstractTableModel {
public:
    // Keeps its own copy of the columns: it may outlive the window's fields while the window dies.
    explicit TListModel(const TListConfig &config, QObject *parent) : QAbstractTableModel(parent), FColumns(config.columns) {}
    void setRows(const QList<QStringList> &rows);
    const QList<QStringList> &rows() const { return FRows; }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : static_cast<int>(FRows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : static_cast<int>(FColumns.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<TListColumn> FColumns;
    QList<QStringList> FRows;
};

// A paged, owner-drawn list of one query with a bottom bar of paging buttons and a search box.
class TPagedListWindow : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    TPagedListWindow(TDatabase &db, const TListConfig &config, QWidget *parent = nullptr);
    ~TPagedListWindow() override;

    void LoadData();
    void InitializeORM();
    void fitColumns();
    void btnSearchClick();
    void btnFirstPageClick();
    void btnPrevPageClick();
    void btnNextPageClick();
    void btnLastPageClick();
    void btnRefreshClick() { LoadData(); }
    void HandleListViewClick(int row, int x); // x in the list's client coordinates
    void DeleteItem(const QString &id);

    const QList<QStringList> &rows() const
    {
        const_cast<TPagedListWindow *>(this)->ensureBuilt();
        return FModel->rows();
    }
    // The controls, made on first show or first use.
    void build() override; // the controls, on first show or use
    int columnStart(int column) const; // x where a column begins

    QTableView *tblRows = nullptr;
    QLabel *lblPageInfo = nullptr;
    QLineEdit *edtKeyword = nullptr;
    QPushButton *btnFirstPage = nullptr, *btnPrevPage = nullptr, *btnNextPage = nullptr, *btnLastPage = nullptr;
    QPushButton *btnSearch = nullptr, *btnRefresh = nullptr, *btnAdd = nullptr, *btnRefresh1 = nullptr, *btnRefresh2 = nullptr;

    // What the window's own part adds.
    std::function<void(int id)> onEdit, onDetail, onPrint;
    std::function<void()> onAdd, onRefresh1, onRefresh2, afterDelete;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Another query from the list's service (a filter of the window's own): read from its first page.
    void setQuery(const TListQuery &query);

private:
    void PageLoadData(const QString &sql);
    void showPage(const std::function<std::unique_ptr<TQueryResult>()> &read);
    int GetTotalCount(const QString &condition);
    void UpdatePaginationUI(int total, int pages, int page);

    TListConfig FConfig;
    TDatabase *FDatabase = nullptr; // the program's one connection
    std::unique_ptr<TQueryBuilder> FSQLiteORM;
    TListModel *FModel = nullptr;
    bool FFileMissing = false;
    bool FIndexedSearch = false; // the keyword goes through the index
    bool FOpenTotal = false;     // the total is left open: each page says whether more rows follow
    // The index's matches, counted on another thread after the search's first page (so its last
    // page is read without counting them), or by whichever page made them known first.
    std::optional<int> FKnownTotal;
    TCountHandle FCounting; // stopped, and never taken, when the list is read again or the window goes
    void countOpenTotal();
    bool FDeleteOffered = true;
    // The list may be read by the person signed in; when not, it is emptied and says why. Checked
    // before every read; what is offered (the delete column) when the list is read again.
    bool readAllowed();
    void offerActions();
};
