#pragma once

#include "common/states.h"
#include "common/built_on_show.h"

#include "table/order_manager.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>

#include <functional>
#include <optional>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QWidget;
class TCategoryStrip;
class TDishCard;
class TDeskFloor;
class TForm_diancan;
class TDatabase;

// Builds the dish grid of the ordering window and keeps each card's quantity current.
class TDishControlManager {
public:
    TDishControlManager(QWidget *owner, QScrollArea *scrollBox, QList<TDishItem> *dishes, TOrderManager *orders);

    void RefreshDishDisplay();
    // Places the cards again for the scroll box's present width (the window was resized).
    void Reflow();
    void UpdateDishQuantity(int caipinid, double Quantity);
    void ShowQuantityControls(int caipinid, bool ShowControls);

    std::function<void(int caipinid, int delta)> FOnQuantityChange; // "+" 1, "-" -1
    std::function<void(int caipinid)> FOnSpecButtonClick;
    TDishCard *card(int caipinid) const;

private:
    QHash<int, TDishCard *> FControls; // each dish's card, found again by dish id
    QList<TDishCard *> FCards;          // in list order
    int FColCount = 0;

    int gridWidth() const;
    void placeCards(QWidget *container, int clientWidth);

    QWidget *FOwner;
    QScrollArea *FScrollBox;
    QList<TDishItem> *FDishes;
    TOrderManager *FOrders;
};

// The specification dialog of one dish: a row per specification, quantities written at once.
class TSpecSelectionDialog : public QDialog {
    Q_OBJECT
public:
    TSpecSelectionDialog(TForm_diancan *owner, const TDishItem &dish);
    void QuantityButtonClick(QPushButton *button);
    int FSelectedSpecIndex = -1;
    double FSelectedQuantity = 0;

private:
    void CreateDialogForm();
    void CreateSpecControls();

    TForm_diancan *FOwner;
    TDishItem FDishItem;
};

// The ordering window: dish categories and cards on the left, the cart and the confirmed lines
// of one table on the right.
class TForm_diancan : public TBuiltOnFirstShow<QDialog> {
    Q_OBJECT
public:
    void setVisible(bool visible) override;
    TForm_diancan(TDatabase &db, TDeskFloor *floor, QWidget *parent = nullptr);
    ~TForm_diancan() override;

    void SetDeskID(int DeskID);
    void LoadDataToForm();
    void RefreshAllData();

    QString Desktitle, Deskbh, Desknums;
    TDeskStat DeskStatus = TDeskStat::Free;
    QString FDeskID;

    TOrderManager *orders()
    {
        ensureBuilt();
        return FOrderManager.get();
    }
    void build() override; // the controls, on first show or use
    const QList<TDishItem> &dishes() const { return FDishes; }
    const TDishItem *FindDishItem(int caipinid) const;

    // Used by the specification dialog.
    void UpdateOrderItemFromSpec(const TDishItem &dish, const TSpecItem &spec, double quantity);
    void RemoveOrderItemFromSpec(int caipinid, int skuid);
    void RefreshAllDishQuantities();

    // The handlers, reachable for tests as a user reaches them.
    void HandleCategoryClick(QLabel *label);
    void HandleDishQuantityChange(int caipinid, int delta);
    void HandleSpecSelection(int caipinid);
    TDishCard *dishCard(int caipinid) const;
    void HandleRemoveOrder(QPushButton *button);
    void HandleCartNotes(QPushButton *button);  // 做法 of a cart line
    void HandleConfirmedNotes();                // 做法 of the one ticked confirmed line
    // The notes the dish is offered (its category's and the shop's) and the dialog's choice;
    // nothing when cancelled.
    std::optional<TLineNotes> askNotes(const QString &dish, int categoryId, const TLineNotes &current);
    void HandleConfirmOrder();
    void HandleCheckBoxClick(QCheckBox *box);
    void HandleSelectAllClick();
    void HandleBatchServedOrder();
    void HandleBatchReturnOrder();
    void HandleBatchDeleteOrder();
    void updatedesk();

    QWidget *pnlCategory = nullptr;
    TCategoryStrip *FCategoryStrip = nullptr; // the labels' strip inside pnlCategory
    QScrollArea *scrollDishes = nullptr;
    QTabWidget *FPageControl = nullptr;
    QWidget *FTabCart = nullptr;
    QWidget *FTabConfirmed = nullptr;
    QScrollArea *FCartScrollBox = nullptr;
    QScrollArea *FConfirmedScrollBox = nullptr;
    QPushButton *FConfirmButton = nullptr;
    QLabel *FTotalLabel = nullptr;
    QFrame *FBatchPanel = nullptr;
    QCheckBox *FSelectAllCheckBox = nullptr;
    QPushButton *FBatchServedButton = nullptr;
    QPushButton *FBatchReturnButton = nullptr;
    QPushButton *FBatchDeleteButton = nullptr;
    QList<QLabel *> FCategoryLabels;
    int FSelectedCategoryIndex = 0;

    // The window was left by 返回桌台: the table's window goes too, the floor shows.
    bool leftForTheFloor() const { return FBackToFloor; }

signals:
    // A confirmation wrote new lines: the table service window reloads its list.
    void ordersConfirmed();
    // The lines one confirmation added to the table, and whether it had lines before (加菜).
    void linesConfirmed(int deskId, const QList<int> &lineIds, bool added);

protected:
    void resizeEvent(QResizeEvent *event) override; // notices sit over the cart, never the dishes
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FCatalogueLoaded = false;
    bool FBackToFloor = false;
    void FormCreate();
    void CreateMainLayout();
    void CreateBatchOperationPanel();
    void CreateCartStatsLabel();
    void LoadCategories();
    void LoadDishesByCategory(int categoryId);
    void UpdateCategoryColors();
    void RefreshCartDisplay();
    void RefreshConfirmedDisplay();
    void RefreshOrderData();
    void UpdateTotal();
    void UpdateCartStatsDisplay();
    void UpdateConfirmedStatsDisplay();
    void ShowNotification(const QString &text);
    void resetDishCard(int caipinid);
    void afterCartChange(int caipinid);
    void typeCartQuantity(int caipinid, int skuid, const QString &notesKey = QString()); // the keypad, on the touch screen
    void batchStatus(TLineStat stat, const QString &done, const QString &failed);

    QWidget *cartRow(const TOrderItem &item);
    QWidget *spareCartRow(const TOrderItem &item);
    void prepareSpareCartRows();
    void ensureCartPanel();
    QList<QWidget *> FSpareCartRows; // hidden rows for the next new lines

    TDeskFloor *FFloor;
    QWidget *FCartPanel = nullptr;
    QHash<QString, QWidget *> FCartRows; // by dish, specification and notes
    TDatabase *FDatabase; // the program's one connection
    std::unique_ptr<TOrderManager> FOrderManager;
    std::unique_ptr<TDishControlManager> FDishControlManager;
    QList<TDishItem> FDishes;
};
