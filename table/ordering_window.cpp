/*
 * Runs a table's ordering window, with a grid of dish cards on the left and, on the right, a cart
 * tab and a tab of confirmed lines. TForm_diancan owns the order manager and the shown dish list;
 * the card manager works on that same list through a pointer, and the specification dialog calls
 * back into the window. A tap becomes a write through the order manager, after which the cart
 * rows, totals and cards are drawn again from what the manager holds. Controls are built on first
 * use, the catalogue is read on first show, and SetDeskID points the order manager at a table
 * before its lines are drawn. Confirming turns the cart into confirmed lines and emits signals for
 * other windows.
 */
#include "table/ordering_window.h"

#include "common/number_pad.h"
#include "table/dish_card.h"
#include "table/notes_dialog.h"

#include "data/query_builder.h"
#include "table/table_service.h"
#include "table/menu_service.h"
#include "common/category_strip.h"
#include "common/change_notifier.h"
#include "common/table_floor.h"
#include "common/elided_label.h"
#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "common/prompts.h"
#include "common/screen_fit.h"
#include "data/database.h"
#include "common/touch_controls.h"
#include "common/widget_helpers.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {
// What the tag holds depends on the widget: a dish id on cart rows and their buttons, a category
// id on category labels, a list index on specification rows and confirmed lines.
const char *const kTag = "tag";
// A skuid of 0 stands for the plain dish without a specification; the − and + of a dish card look
// up and remove their line with it.
const char *const kSkuid = "skuid";
const char *const kNotesKey = "noteskey"; // the cart line's notes, as the order manager keys them

// A cart row's place among the rows: the line's dish, specification and notes.
QString cartRowKey(const TOrderItem &item)
{
    // Dish 12 with specification 3 gives "12|3|" followed by the key of its notes, so the same
    // dish ordered with two different notes gets two rows.
    return QStringLiteral("%1|%2|").arg(item.caipinid).arg(item.skuid) + notesKey(item.Notes);
}

// Gives 0 for a null object and for one without the property. As 0 is also a real tag (the label
// for all categories, the first specification), it can't be used to detect a missing one.
int tagOf(const QObject *o)
{
    return o ? o->property(kTag).toInt() : 0;
}


QColor buttonFace(const QWidget *w)
{
    return w->palette().color(QPalette::Button);
}


// A scroll box of the right-hand tabs: no border, vertical bar with live tracking.
QScrollArea *listBox(QWidget *parent)
{
    auto *box = new QScrollArea(parent);
    box->setFrameShape(QFrame::NoFrame);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->verticalScrollBar()->setTracking(true);
    // The inner widget is stretched to the viewport, so it scrolls only once its minimum height
    // exceeds the view. TCartPanel depends on this and raises its minimum height as rows are
    // added.
    box->setWidgetResizable(true);
    return box;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Dish cards

TDishControlManager::TDishControlManager(QWidget *owner, QScrollArea *scrollBox, QList<TDishItem> *dishes, TOrderManager *orders)
    : FOwner(owner), FScrollBox(scrollBox), FDishes(dishes), FOrders(orders)
{
}

// Cards are reused by position, not by dish: with 12 cards before and 8 dishes now, the first 8
// cards get new dishes and the last 4 are dropped. The dishes are read through the window's list,
// which must hold the new content before this call.
void TDishControlManager::RefreshDishDisplay()
{
    // One grid for the window's life: a card for each dish shown now, the cards of before reused.
    auto *container = FScrollBox->widget();
    if (!container) {
        container = new QWidget;
        container->setObjectName(QStringLiteral("DishGrid"));
        setBackgroundColour(container, Qt::white);
        FScrollBox->setWidget(container);
    }
    QList<TDishCard *> old = FCards;
    FCards.clear();
    FControls.clear();
    for (int i = 0; i < FDishes->size(); ++i) {
        TDishCard *card = nullptr;
        if (i < old.size()) {
            card = old[i];
            card->setDish(FDishes->at(i));
        } else {
            card = new TDishCard(container, FDishes->at(i));
            // Connected once, when the card is made. The signal brings the dish id with it, so a
            // card later given another dish by setDish needs no new connection.
            QObject::connect(card, &TDishCard::zoneClicked, card, [this](int caipinid, TDishCard::TZone zone) {
                if (zone == TDishCard::Spec) {
                    if (FOnSpecButtonClick)
                        FOnSpecButtonClick(caipinid);
                } else if (FOnQuantityChange) {
                    FOnQuantityChange(caipinid, zone == TDishCard::Increase ? 1 : -1);
                }
            });
            // A child added to a parent that is already visible stays hidden until it is shown
            // itself.
            card->show();
        }
        FCards << card;
        // The lookup by dish id that the quantity updates use. If an id came twice in the list,
        // the later card would be the one found.
        FControls.insert(FDishes->at(i).caipinid, card);
    }
    // Starts where the new list ends, so it does nothing when the number of dishes grew or stayed
    // the same.
    for (qsizetype i = FDishes->size(); i < old.size(); ++i) {
        old[i]->hide();
        old[i]->setParent(nullptr); // out of the grid at once, freed after this event
        old[i]->deleteLater();
    }
    // The reused cards are placed again too, because the number of rows and the width may both
    // differ from the last time.
    placeCards(container, gridWidth());
}

// Gives the width the grid may fill. The viewport is preferred when visible because it leaves out
// the vertical scroll bar.
int TDishControlManager::gridWidth() const
{
    // Before the window is first shown only the box itself has its laid-out size.
    const int w = FScrollBox->isVisible() ? FScrollBox->viewport()->width() : FScrollBox->width();
    // A viewport that has no width yet falls back to the width of the whole box.
    return w > 0 ? w : FScrollBox->width();
}

// Places the cards left to right, then down. With a step 160 wide and a client width of 1000, 980
// / 160 gives 6 columns; 20 cards then need (20 + 5) / 6 = 4 rows, and the card at index 7 goes to
// column 1 of row 1, at x 165.
void TDishControlManager::placeCards(QWidget *container, int clientWidth)
{
    const int AvailableWidth = clientWidth - 20;
    const QSize step = TDishCard::cardSize() + QSize(10, 10);
    // At least one column, so that a box narrower than a card doesn't lead to a division by zero
    // in the lines below.
    FColCount = std::max(1, AvailableWidth / step.width());
    const int rows = (static_cast<int>(FCards.size()) + FColCount - 1) / FColCount;
    for (int i = 0; i < FCards.size(); ++i)
        FCards[i]->move((i % FColCount) * step.width() + 5, (i / FColCount) * step.height() + 5);
    // This scroll box doesn't resize its widget, so the container has to be given its full height
    // here; without it the lower cards could not be scrolled to.
    container->resize(clientWidth, rows * step.height() + 5);
}

// Called when the viewport changes size. It moves cards only if the column count or the width
// really changed, which spares the work when just the height did.
void TDishControlManager::Reflow()
{
    QWidget *container = FScrollBox->widget();
    // Nothing to arrange until RefreshDishDisplay has made the grid.
    if (!container)
        return;
    const int w = gridWidth();
    // This repeats the column formula of placeCards. The two must stay equal, or the comparison
    // with FColCount would go wrong.
    if (std::max(1, (w - 20) / (TDishCard::cardSize().width() + 10)) != FColCount || container->width() != w)
        placeCards(container, w);
}

// Null when the dish has no card in the grid, for instance because another category is shown. The
// two methods below then do nothing.
TDishCard *TDishControlManager::card(int caipinid) const
{
    return FControls.value(caipinid);
}

void TDishControlManager::UpdateDishQuantity(int caipinid, double Quantity)
{
    if (TDishCard *c = card(caipinid))
        c->setQuantity(Quantity);
}

void TDishControlManager::ShowQuantityControls(int caipinid, bool ShowControls)
{
    if (TDishCard *c = card(caipinid))
        c->setControlsShown(ShowControls);
}

// ---------------------------------------------------------------------------------------------
// The specification dialog

TSpecSelectionDialog::TSpecSelectionDialog(TForm_diancan *owner, const TDishItem &dish)
    : QDialog(owner), FOwner(owner), FDishItem(dish)
{
    // The frame comes first: the title and height are taken from the copied dish, and the rows are
    // then laid out inside the fixed width.
    CreateDialogForm();
    CreateSpecControls();
}

void TSpecSelectionDialog::CreateDialogForm()
{
    setObjectName(QStringLiteral("TSpecSelectionDialog"));
    setWindowTitle(FDishItem.title + QStringLiteral(" - 选择规格"));
    // 50 pixels for each specification and 150 for the rest: 3 specifications make the dialog 300
    // high. fitToScreen follows for a dish whose list makes it higher than the screen.
    setFixedSize(400, 50 * static_cast<int>(FDishItem.Specs.size()) + 150);
    setFont(sizedFont(font(), 9));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    fitToScreen(this);
}

// Builds one row for each specification with its name, price, minus, quantity and plus. The row
// index ties these together: it is the tag of both buttons and the number in the quantity label's
// name, and QuantityButtonClick uses it to get back to the specification.
void TSpecSelectionDialog::CreateSpecControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The rows scroll when a dish has more specifications than the screen is high.
    auto *rowsBox = new QScrollArea(this);
    rowsBox->setObjectName(QStringLiteral("SpecRows"));
    rowsBox->setFrameShape(QFrame::NoFrame);
    rowsBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsBox->setWidgetResizable(true);
    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    // On the touch screen the row and its buttons are a fingertip high.
    const bool touch = touchLayout();
    const int key = touch ? kFingertip : 25;
    for (int i = 0; i < FDishItem.Specs.size(); ++i) {
        const TSpecItem &spec = FDishItem.Specs[i];
        auto *row = new QWidget(rows);
        row->setFixedHeight(touch ? 54 : 45);
        // The index into FDishItem.Specs, not the skuid.
        row->setProperty(kTag, i);
        auto *name = new QLabel(spec.title, row);
        name->setGeometry(20, (row->height() - 20) / 2, 150, 20);
        name->setFont(sizedFont(name->font(), 9, true));
        auto *price = new QLabel(spec.Price.display(), row);
        price->setGeometry(touch ? 160 : 180, (row->height() - 20) / 2, 80, 20);
        setTextColour(price, Qt::red);
        auto *box = new QWidget(row);
        box->setGeometry(touch ? 240 : 270, (row->height() - key) / 2, touch ? 150 : 120, key);
        // The starting quantity is the one already in the cart, or 0 if no such line is found, so
        // opening the dialog again continues from the present order.
        const int index = FOwner->orders()->FindOrderItemIndex(FDishItem.caipinid, spec.skuid);
        const double current = index >= 0 ? FOwner->orders()->CartItems().at(index).Quantity : 0;
        // Makes a key that passes itself to the handler. The handler reads the row from the tag
        // and the direction from the caption, so the "-" text is part of the logic as well as the
        // display.
        auto button = [&](const QString &caption, int left) {
            auto *b = new QPushButton(caption, box);
            b->setGeometry(left, 0, key, key);
            b->setProperty(kTag, i);
            connect(b, &QPushButton::clicked, this, [this, b] { QuantityButtonClick(b); });
        };
        button(QStringLiteral("-"), 0);
        auto *q = new QLabel(FloatToStrG(current), box);
        // QuantityButtonClick finds the label by this name; the two patterns must match.
        q->setObjectName(QStringLiteral("QuantityLabel%1").arg(i));
        q->setGeometry(key, 0, touch ? 50 : 30, key);
        q->setAlignment(Qt::AlignCenter);
        q->setFont(sizedFont(q->font(), 9, true));
        // Without touch the plus begins at 55, after 25 for the minus and 30 for the quantity.
        // With touch the quantity is 50 wide, hence key + 50.
        button(QStringLiteral("+"), touch ? key + 50 : 55);
        rowsLayout->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    rowsLayout->addStretch();
    rowsBox->setWidget(rows);
    layout->addWidget(rowsBox, 1);
    auto *bottom = new QWidget(this);
    bottom->setFixedHeight(touch ? 60 : 40);
    auto *ok = new QPushButton(QStringLiteral("确定"), bottom);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), bottom);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    const QSize button = touch ? QSize(96, 48) : QSize(75, 25);
    // Centres the two buttons with a gap of 10 in the width of 400: buttons of 75 start at (400 -
    // 150 - 10) / 2 = 120, the touch ones of 96 at 99.
    const int left = (400 - 2 * button.width() - 10) / 2;
    ok->setGeometry(left, touch ? 6 : 8, button.width(), button.height());
    cancel->setGeometry(left + button.width() + 10, touch ? 6 : 8, button.width(), button.height());
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(bottom);
}

// Counts one up or down from the number on the row's label and writes the result to the cart at
// once, at each tap. From 2, plus stores 3; from 1, minus gives 0 and removes the line.
void TSpecSelectionDialog::QuantityButtonClick(QPushButton *button)
{
    const int i = tagOf(button);
    // Guards the index into Specs, as the tag is an ordinary property.
    if (i < 0 || i >= FDishItem.Specs.size())
        return;
    auto *label = findChild<QLabel *>(QStringLiteral("QuantityLabel%1").arg(i));
    double q = label ? SafeStrToFloat(label->text()) : 0;
    if (button->text() == QStringLiteral("-")) {
        if (q > 0)
            q -= 1;
    } else {
        q += 1;
    }
    if (label)
        label->setText(FloatToStrG(q));
    FSelectedSpecIndex = i;
    FSelectedQuantity = q;
    const TSpecItem &spec = FDishItem.Specs[i];
    // A quantity of 0 is never stored as a cart line; the line is removed instead.
    if (q > 0)
        FOwner->UpdateOrderItemFromSpec(FDishItem, spec, q);
    else
        FOwner->RemoveOrderItemFromSpec(FDishItem.caipinid, spec.skuid);
    FOwner->RefreshAllDishQuantities();
}

// ---------------------------------------------------------------------------------------------
// The ordering window

TForm_diancan::TForm_diancan(TDatabase &db, TDeskFloor *floor, QWidget *parent) : TBuiltOnFirstShow<QDialog>(parent), FFloor(floor), FDatabase(&db)
{
    // The window keeps the database by address, so the database has to outlive it. No controls
    // exist after construction, only the title, font and size.
    setObjectName(QStringLiteral("Form_diancan"));
    setWindowTitle(QStringLiteral("餐厅点餐系统"));
    setFont(installedFont(QStringLiteral("Segoe UI"), 9));
    resize(1384, 691);
    fitToScreen(this);
}

// The window's controls and its order manager are made when it is first used or shown.
void TForm_diancan::build()
{
    FormCreate();
}

TForm_diancan::~TForm_diancan() = default;

void TForm_diancan::FormCreate()
{
    // The layout comes before the managers, because the card manager is given scrollDishes.
    CreateMainLayout();
    try {
        // If this throws, FOrderManager stays null; setVisible tests for that before it reads the
        // catalogue.
        FOrderManager = std::make_unique<TOrderManager>(*FDatabase);
        FOrderManager->OnMessage = [this](const QString &text) { laybox(text, this); };
        // The card manager gets the address of FDishes, so the list is refilled in place and never
        // swapped for another object.
        FDishControlManager = std::make_unique<TDishControlManager>(this, scrollDishes, &FDishes, FOrderManager.get());
        // The cards report taps through these two functions; the manager itself writes nothing to
        // the cart.
        FDishControlManager->FOnQuantityChange = [this](int caipinid, int delta) { HandleDishQuantityChange(caipinid, delta); };
        FDishControlManager->FOnSpecButtonClick = [this](int caipinid) { HandleSpecSelection(caipinid); };
    } catch (const std::exception &e) {
        ShowNotification(QStringLiteral("初始化失败: ") + QString::fromUtf8(e.what()));
        close();
    }
}

// The catalogue (its categories and the dish grid) is read when the window first shows, not at
// start; after that a change of the catalogue reads it again.
void TForm_diancan::setVisible(bool visible)
{
    if (visible)
        ensureBuilt();
    if (visible && !FCatalogueLoaded && FOrderManager) {
        // Set before the reading, so a failed first load is reported once and not repeated at each
        // show. It also allows RefreshAllData to read the catalogue again later.
        FCatalogueLoaded = true;
        try {
            LoadCategories();
            LoadDishesByCategory(0);
            RefreshAllDishQuantities();
        } catch (const std::exception &e) {
            ShowNotification(QStringLiteral("初始化失败: ") + QString::fromUtf8(e.what()));
        }
    }
    // The base class shows the window only after the dishes are in place, so that it doesn't first
    // appear with an empty grid.
    TBuiltOnFirstShow<QDialog>::setVisible(visible);
    if (visible && FCartScrollBox)
        prepareSpareCartRows(); // a new line of the cart takes a row made beforehand
    // Minimum and maximum width differ until setFixedSize makes them equal, so this test lets the
    // block run just once.
    if (visible && FTotalLabel && FTotalLabel->minimumWidth() != FTotalLabel->maximumWidth()) {
        // The right panel is of fixed width: once laid out, the totals keep their size, so a new
        // total repaints the label without laying out the window again.
        for (QLabel *l : {FTotalLabel, findChild<QLabel *>(QStringLiteral("lblCartStats"))})
            if (l)
                l->setFixedSize(l->size());
    }
}

// Builds the two halves: the left one stretches with the window and holds categories above dishes,
// the right one is fixed and holds the two tabs. It makes the widgets without data; their content
// comes from the refresh methods.
void TForm_diancan::CreateMainLayout()
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    pnlCategory = new QWidget(left);
    pnlCategory->setObjectName(QStringLiteral("pnlCategory"));
    setBackgroundColour(pnlCategory, Qt::white);
    // 30 px of labels; the strip scrolls and grows by its bar when the categories do not fit.
    FCategoryStrip = new TCategoryStrip(touchLayout() ? 50 : 30, pnlCategory);
    FCategoryStrip->setObjectName(QStringLiteral("FCategoryStrip"));
    setBackgroundColour(FCategoryStrip->labelPanel(), Qt::white);
    connect(FCategoryStrip, &TCategoryStrip::labelClicked, this, [this](QLabel *l) { HandleCategoryClick(l); });
    auto *categoryLayout = new QHBoxLayout(pnlCategory);
    categoryLayout->setContentsMargins(0, 0, 0, 0);
    if (touchLayout()) {
        // The floor one tap away: this window and the table's window close.
        auto *back = flatButton(pnlCategory, QStringLiteral("返回桌台"), QRect(), QColor(96, 125, 139));
        back->setObjectName(QStringLiteral("btnBackToFloor"));
        back->setFixedSize(100, kFingertip);
        // The flag is set before the dialog ends, so it can be read as soon as the dialog returns.
        // SetDeskID clears it for the next table.
        connect(back, &QPushButton::clicked, this, [this] {
            FBackToFloor = true;
            reject();
        });
        categoryLayout->addWidget(back, 0, Qt::AlignTop);
    }
    categoryLayout->addWidget(FCategoryStrip, 1);
    auto *splitter = new QFrame(left);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setFixedHeight(5);
    setBackgroundColour(splitter, QColor(192, 192, 192));
    auto *pnlDishList = new QWidget(left);
    pnlDishList->setObjectName(QStringLiteral("pnlDishList"));
    setBackgroundColour(pnlDishList, Qt::white);
    auto *dishLayout = new QVBoxLayout(pnlDishList);
    dishLayout->setContentsMargins(0, 0, 0, 0);
    scrollDishes = new QScrollArea(pnlDishList);
    scrollDishes->setObjectName(QStringLiteral("scrollDishes"));
    scrollDishes->setFrameShape(QFrame::NoFrame);
    scrollDishes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport is watched rather than the scroll box, because it also narrows when the
    // vertical bar appears while the box keeps its size.
    scrollDishes->viewport()->installEventFilter(this); // the grid follows the window's width
    dishLayout->addWidget(scrollDishes);
    leftLayout->addWidget(pnlCategory);
    leftLayout->addWidget(splitter);
    leftLayout->addWidget(pnlDishList, 1);
    outer->addWidget(left, 1);

    auto *pnlRight = new QWidget(this);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    // resizeEvent counts on this same width of 300 for the notice area, and the confirmed totals
    // label is 300 wide as well. They need to change together.
    pnlRight->setFixedWidth(300);
    setBackgroundColour(pnlRight, QColor(250, 250, 250));
    auto *rightLayout = new QVBoxLayout(pnlRight);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    FPageControl = new QTabWidget(pnlRight);
    FPageControl->setObjectName(QStringLiteral("FPageControl"));
    FPageControl->setFont(sizedFont(FPageControl->font(), 9));
    if (touchLayout())
        FPageControl->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { min-height: %1px; min-width: 110px; }").arg(kFingertip));
    rightLayout->addWidget(FPageControl);
    outer->addWidget(pnlRight);

    FTabCart = new QWidget;
    FTabCart->setAutoFillBackground(true); // opaque: a change inside repaints the page, not the whole tab frame
    FTabCart->setObjectName(QStringLiteral("FTabCart"));
    auto *cartLayout = new QVBoxLayout(FTabCart);
    cartLayout->setContentsMargins(0, 0, 0, 0);
    cartLayout->setSpacing(0);
    FCartScrollBox = listBox(FTabCart);
    FCartScrollBox->setObjectName(QStringLiteral("FCartScrollBox"));
    cartLayout->addWidget(FCartScrollBox, 1);
    // Called once the list is in the layout, since the strip is inserted at index 1, right below
    // it.
    CreateCartStatsLabel();
    FTotalLabel = new QLabel(QStringLiteral("总计: ￥0.00"), FTabCart);
    FTotalLabel->setObjectName(QStringLiteral("FTotalLabel"));
    FTotalLabel->setFixedHeight(30);
    FTotalLabel->setAlignment(Qt::AlignCenter);
    FTotalLabel->setFont(sizedFont(FTotalLabel->font(), 9, true));
    setTextColour(FTotalLabel, Qt::red);
    cartLayout->addWidget(FTotalLabel);
    FConfirmButton = new QPushButton(QStringLiteral("确定点单"), FTabCart);
    FConfirmButton->setObjectName(QStringLiteral("FConfirmButton"));
    FConfirmButton->setFixedHeight(touchLayout() ? 52 : 40);
    FConfirmButton->setFont(sizedFont(FConfirmButton->font(), 10, true));
    connect(FConfirmButton, &QPushButton::clicked, this, &TForm_diancan::HandleConfirmOrder);
    cartLayout->addWidget(FConfirmButton);
    FPageControl->addTab(FTabCart, QStringLiteral("菜品篮"));

    FTabConfirmed = new QWidget;
    FTabConfirmed->setAutoFillBackground(true);
    FTabConfirmed->setObjectName(QStringLiteral("FTabConfirmed"));
    auto *confirmedLayout = new QVBoxLayout(FTabConfirmed);
    confirmedLayout->setContentsMargins(0, 0, 0, 0);
    confirmedLayout->setSpacing(0);
    FConfirmedScrollBox = listBox(FTabConfirmed);
    FConfirmedScrollBox->setObjectName(QStringLiteral("FConfirmedScrollBox"));
    confirmedLayout->addWidget(FConfirmedScrollBox, 1);
    FPageControl->addTab(FTabConfirmed, QStringLiteral("已点单"));
    // Called after the list was added, because the panel is appended at the end of the tab's
    // layout.
    CreateBatchOperationPanel();
}

// Makes the strip with the cart's counts. UpdateCartStatsDisplay calls it too if it can't find the
// label.
void TForm_diancan::CreateCartStatsLabel()
{
    auto *strip = new QWidget(FTabCart);
    strip->setObjectName(QStringLiteral("pnlCartStats"));
    strip->setFixedHeight(25);
    setBackgroundColour(strip, buttonFace(strip));
    auto *l = new QLabel(QStringLiteral("菜品数量: 0 | 菜品件数: 0"), strip);
    l->setObjectName(QStringLiteral("lblCartStats"));
    l->setAlignment(Qt::AlignCenter);
    l->setFont(sizedFont(l->font(), 9, true));
    auto *sl = new QVBoxLayout(strip);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(l);
    // Index 1 is the place between the list and the total, also when the total and the button are
    // already in the layout. The cast relies on CreateMainLayout giving this tab a QVBoxLayout.
    static_cast<QVBoxLayout *>(FTabCart->layout())->insertWidget(1, strip);
}

// Lays out the panel below the confirmed lines by hand: the totals on top, then the tick for all
// lines and the actions on the ticked ones.
void TForm_diancan::CreateBatchOperationPanel()
{
    FBatchPanel = new QFrame(FTabConfirmed);
    FBatchPanel->setObjectName(QStringLiteral("FBatchPanel"));
    const bool touch = touchLayout();
    const int key = touch ? kFingertip : 25;
    // The plain panel of 80 holds the totals down to 20, one row of buttons from 25 to 50 and the
    // lower button from 52 to 77.
    FBatchPanel->setFixedHeight(touch ? 124 : 80);
    setBackgroundColour(FBatchPanel, buttonFace(FBatchPanel));
    auto *stats = new QLabel(QStringLiteral("菜品数量: 0 | 菜品件数: 0 | 合计: ￥0.00"), FBatchPanel);
    stats->setObjectName(QStringLiteral("lblConfirmedStats"));
    stats->setGeometry(0, 0, 300, 20);
    stats->setAlignment(Qt::AlignCenter);
    stats->setFont(sizedFont(stats->font(), 9, true));
    setTextColour(stats, Qt::blue);
    FSelectAllCheckBox = new QCheckBox(QStringLiteral("全选"), FBatchPanel);
    FSelectAllCheckBox->setObjectName(QStringLiteral("FSelectAllCheckBox"));
    FSelectAllCheckBox->setGeometry(10, 25, touch ? 66 : 50, key);
    if (touch)
        largeTick(FSelectAllCheckBox);
    // The clicked signal comes from a user's click but not from setChecked. Clearing this box
    // after a batch therefore doesn't run HandleSelectAllClick.
    connect(FSelectAllCheckBox, &QCheckBox::clicked, this, &TForm_diancan::HandleSelectAllClick);
    auto button = [this, touch, key](const QString &caption, const char *name, int left, void (TForm_diancan::*handler)()) {
        auto *b = new QPushButton(caption, FBatchPanel);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(left, 25, touch ? 66 : 60, key);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    // On touch the places are 72 apart from x 10, each button 66 wide: the tick at 10, then 82,
    // 154 and 226, so the last one ends at 292, inside the 300 of the panel. Otherwise the buttons
    // are 60 wide and 70 apart.
    FBatchServedButton = button(QStringLiteral("出菜"), "FBatchServedButton", touch ? 10 + 72 : 70, &TForm_diancan::HandleBatchServedOrder);
    FBatchReturnButton = button(QStringLiteral("退菜"), "FBatchReturnButton", touch ? 10 + 2 * 72 : 140, &TForm_diancan::HandleBatchReturnOrder);
    FBatchDeleteButton = button(QStringLiteral("删除"), "FBatchDeleteButton", touch ? 10 + 3 * 72 : 210, &TForm_diancan::HandleBatchDeleteOrder);
    // 做法 of the ticked line, below the others.
    button(QStringLiteral("做法"), "FBatchNotesButton", touch ? 10 + 72 : 70, &TForm_diancan::HandleConfirmedNotes)->move(touch ? 10 + 72 : 70, touch ? 25 + kFingertip + 4 : 52);
    FTabConfirmed->layout()->addWidget(FBatchPanel);
}

// Keeps the notice area in step with the window. At 1384 by 691 it starts at x 1084, y 461; in a
// window lower than 230 the top stays at 0.
void TForm_diancan::resizeEvent(QResizeEvent *event)
{
    TBuiltOnFirstShow<QDialog>::resizeEvent(event);
    // The lower part of the cart, above its totals: a notice there never covers a dish of the grid.
    setProperty(kNoticeAreaProperty, QRect(width() - 300, std::max(0, height() - 230), 300, 100));
}

void TForm_diancan::ShowNotification(const QString &text)
{
    laymsg(text, 3, this);
}

// --- categories and dishes --------------------------------------------------------------------

void TForm_diancan::LoadCategories()
{
    // Deleting a label also takes it out of the strip's panel, so the list and the panel are both
    // empty before the new labels are made.
    qDeleteAll(FCategoryLabels);
    FCategoryLabels.clear();
    // Appends a label placed by the number already there: x 10 for the first, 100 for the second,
    // 190 for the third. The tag is the category id that HandleCategoryClick loads by.
    auto add = [this](const QString &text, int tag) {
        auto *l = new QLabel(text, FCategoryStrip->labelPanel());
        l->setObjectName(QStringLiteral("Category%1").arg(tag));
        l->setGeometry(10 + 90 * static_cast<int>(FCategoryLabels.size()), 3, 80, touchLayout() ? kFingertip : 35);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(sizedFont(l->font(), 9));
        l->setCursor(Qt::PointingHandCursor);
        l->setAutoFillBackground(true);
        l->setProperty(kTag, tag);
        l->show();
        FCategoryLabels << l;
    };
    // Tag 0 asks for the dishes of all categories. This label is added before the database is
    // read, so the list is never empty below, even if the read fails.
    add(QStringLiteral("所有分类"), 0);
    try {
        for (const TCategoryItem &c : menuservice::LoadDishCategories(*FDatabase))
            add(c.title, c.id);
    } catch (const std::exception &e) {
        ShowNotification(QStringLiteral("加载失败: ") + QString::fromUtf8(e.what()));
    }
    // The width follows from the same step as the labels: 5 of them need 10 + 450 = 460.
    FCategoryStrip->setPanelWidth(10 + 90 * static_cast<int>(FCategoryLabels.size()));
    // This is a position in FCategoryLabels, not a category id.
    FSelectedCategoryIndex = 0;
    UpdateCategoryColors();
    FCategoryStrip->showLabel(FCategoryLabels.first());
}

void TForm_diancan::UpdateCategoryColors()
{
    for (int i = 0; i < FCategoryLabels.size(); ++i) {
        QLabel *l = FCategoryLabels[i];
        const bool on = i == FSelectedCategoryIndex;
        setBackgroundColour(l, on ? QColor(208, 240, 208) : QColor(240, 240, 240));
        setTextColour(l, on ? QColor(0, 0, 0) : QColor(128, 128, 128));
        l->setFont(sizedFont(l->font(), 9, on));
    }
}

void TForm_diancan::LoadDishesByCategory(int categoryId)
{
    // Cleared before the read. If that fails, FindDishItem finds nothing, and a tap on a card
    // still on show doesn't change the cart.
    FDishes.clear();
    try {
        FDishes = menuservice::LoadDishes(*FDatabase, categoryId);
        // The grid takes the scroll box's width, which a hidden window has only once its
        // layouts have run, from the window down.
        QList<QWidget *> chain;
        // Climbs from the scroll box to the window and puts each parent in front, so the list runs
        // from the outside in. An inner layout can only divide the width its parent has already
        // received.
        for (QWidget *w = scrollDishes; w && w != this; w = w->parentWidget())
            chain.prepend(w);
        chain.prepend(this);
        for (QWidget *w : chain)
            if (w->layout()) {
                // A layout that isn't marked as changed would skip activate, so it is invalidated
                // first.
                w->layout()->invalidate();
                w->layout()->activate();
            }
        FDishControlManager->RefreshDishDisplay();
        // Comes after the cards are set up, because quantities are handed out by dish id to the
        // cards now in the grid.
        RefreshAllDishQuantities();
        if (FDishes.isEmpty())
            ShowNotification(QStringLiteral("该分类下没有菜品"));
    } catch (const std::exception &e) {
        ShowNotification(QStringLiteral("加载菜品失败: ") + QString::fromUtf8(e.what()));
    }
}

// Looks only among the dishes of the category on show, so a dish in the cart may well give null.
// The pointer leads into FDishes and is valid until that list is loaded again.
const TDishItem *TForm_diancan::FindDishItem(int caipinid) const
{
    for (const TDishItem &d : FDishes)
        if (d.caipinid == caipinid)
            return &d;
    return nullptr;
}

void TForm_diancan::HandleCategoryClick(QLabel *label)
{
    const int index = static_cast<int>(FCategoryLabels.indexOf(label));
    // Ignores a label that is no longer in the list.
    if (index < 0)
        return;
    FSelectedCategoryIndex = index;
    UpdateCategoryColors();
    FCategoryStrip->showLabel(label);
    LoadDishesByCategory(tagOf(label));
}

// Fits the grid to a new viewport size. The manager is tested because the filter is installed
// while the layout is built, before the manager exists. The event itself is passed on, not
// consumed.
bool TForm_diancan::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && scrollDishes && watched == scrollDishes->viewport() && FDishControlManager)
        FDishControlManager->Reflow();
    return QDialog::eventFilter(watched, event);
}

// Brings the shown cards into line with the cart in one pass, from a single table of quantities
// per dish.
void TForm_diancan::RefreshAllDishQuantities()
{
    const QHash<int, double> quantities = FOrderManager->GetDishQuantities();
    for (const TDishItem &d : FDishes) {
        // A dish missing from the table gives 0, which resets a card whose dish has left the cart.
        const double q = quantities.value(d.caipinid);
        FDishControlManager->UpdateDishQuantity(d.caipinid, q);
        // Without anything in the cart, a dish with several specifications has its − and + hidden;
        // a quantity is then chosen in the specification dialog.
        if (d.HasMultipleSpecs && q <= 0)
            FDishControlManager->ShowQuantityControls(d.caipinid, false);
    }
}

// --- the table ----------------------------------------------------------------------------------

void TForm_diancan::SetDeskID(int DeskID)
{
    // Each table starts without the wish to go back to the floor that an earlier use may have
    // left.
    FBackToFloor = false;
    // May be called before the window was ever shown; the managers and labels used below must
    // exist by then.
    ensureBuilt();
    FDeskID = QString::number(DeskID);
    setWindowTitle(QStringLiteral("点餐系统 - 桌位号: ") + FDeskID);
    // Has to come before the refreshes, as they all read the lines the order manager holds for its
    // table.
    FOrderManager->SetDeskID(FDeskID);
    RefreshCartDisplay();
    RefreshConfirmedDisplay();
    UpdateTotal();
    // Before the first show no dishes are loaded and this does nothing; setVisible calls it again
    // once the catalogue is in.
    RefreshAllDishQuantities();
    UpdateCartStatsDisplay();
    UpdateConfirmedStatsDisplay();
}

void TForm_diancan::LoadDataToForm()
{
    // No table has been set yet.
    if (FDeskID.isEmpty())
        return;
    try {
        // The fields are filled only after the whole row was read, so a failed read leaves the
        // earlier values in place.
        const TDeskRow row = deskservice::LoadDesk(*FDatabase, FDeskID.toInt());
        Desktitle = row.title;
        Deskbh = row.bh;
        Desknums = row.nums;
        DeskStatus = row.stat;
    } catch (const std::exception &e) {
        ShowNotification(QStringLiteral("加载失败: ") + QString::fromUtf8(e.what()));
    }
}

void TForm_diancan::RefreshOrderData()
{
    // Setting the same table again is the way to have its lines read anew. Without a table the
    // displays are just redrawn from what the manager holds.
    if (!FDeskID.isEmpty())
        FOrderManager->SetDeskID(FDeskID);
    RefreshCartDisplay();
    RefreshConfirmedDisplay();
    UpdateTotal();
    UpdateCartStatsDisplay();
    RefreshAllDishQuantities();
}

void TForm_diancan::RefreshAllData()
{
    if (!FCatalogueLoaded)
        return; // read when the window first shows
    try {
        LoadCategories();
        // Category 0 matches the selection LoadCategories has just put back to the first label. A
        // refresh therefore ends on all dishes, whatever category was open.
        LoadDishesByCategory(0);
        RefreshOrderData();
        ShowNotification(QStringLiteral("数据已刷新"));
    } catch (const std::exception &e) {
        ShowNotification(QStringLiteral("刷新数据失败: ") + QString::fromUtf8(e.what()));
    }
}

// --- the cart -------------------------------------------------------------------------------------

void TForm_diancan::HandleDishQuantityChange(int caipinid, int delta)
{
    // Handles − and + on a plain dish's card. Only the sign of delta counts; the step is 1.
    const TDishItem *dish = FindDishItem(caipinid);
    if (!dish)
        return;
    // The plain dish's line in the cart as the window holds it (the cart is read from the file
    // whenever the table is set, and every change goes through here).
    const int index = FOrderManager->FindOrderItemIndex(caipinid, 0);
    double q = index >= 0 ? FOrderManager->CartItems().at(index).Quantity : 0;
    // At 0 a minus has nothing to take away, and the quantity goes on to the removing branch as 0.
    if (delta < 0) {
        if (q > 0)
            q -= 1;
    } else {
        q += 1;
    }
    try {
        if (q > 0) {
            TOrderItem item;
            item.caipinid = dish->caipinid;
            item.title = dish->title;
            item.Price = dish->Price;
            item.Quantity = q;
            // Passes the new total, not the difference: with 2 in the cart, a plus hands over 3.
            FOrderManager->AddOrUpdateOrderItem(item);
        } else {
            FOrderManager->RemoveOrderItem(dish->caipinid, 0);
        }
    } catch (const EOrderError &e) {
        ShowNotification(e.message());
    }
    // The card shows what the cart holds of the dish, made any way: the new quantity once it is
    // written, the old one when the write failed. Its − and + change the plain line.
    double held = 0;
    // Adds up the lines of this dish, whatever their specification or notes. A plain line of 2 and
    // one with notes of 1 show as 3 on the card.
    for (const TOrderItem &item : FOrderManager->CartItems())
        if (item.caipinid == caipinid)
            held += item.Quantity;
    FDishControlManager->UpdateDishQuantity(caipinid, held);
    RefreshCartDisplay();
    UpdateTotal();
    UpdateCartStatsDisplay();
}

void TForm_diancan::HandleSpecSelection(int caipinid)
{
    const TDishItem *dish = FindDishItem(caipinid);
    if (!dish)
        return;
    const TDishItem copy = *dish; // the dish list may be rebuilt while the dialog is open
    auto dialog = std::make_unique<TSpecSelectionDialog>(this, copy);
    dialog->exec();
}

void TForm_diancan::UpdateOrderItemFromSpec(const TDishItem &dish, const TSpecItem &spec, double quantity)
{
    TOrderItem item;
    item.caipinid = dish.caipinid;
    // The specification becomes part of the title, as in "Tea (Large)", and this is the text the
    // cart row shows for the line.
    item.title = dish.title + QStringLiteral(" (") + spec.title + QLatin1Char(')');
    item.Price = spec.Price;
    item.Quantity = quantity;
    item.SpecSelected = true;
    item.sku = spec.title;
    // Keeps this line apart from the dish's other specifications; the cart rows and later lookups
    // use it with the dish id.
    item.skuid = spec.skuid;
    try {
        FOrderManager->AddOrUpdateOrderItem(item);
    } catch (const EOrderError &e) {
        ShowNotification(e.message());
    }
    // Done after a failed write too, so that the display goes back to what the cart holds.
    afterCartChange(dish.caipinid);
}

void TForm_diancan::RemoveOrderItemFromSpec(int caipinid, int skuid)
{
    try {
        FOrderManager->RemoveOrderItem(caipinid, skuid);
    } catch (const EOrderError &e) {
        ShowNotification(e.message());
    }
    afterCartChange(caipinid);
}

// After a cart write: the cart list, its total and statistics, and the dish's card.
void TForm_diancan::afterCartChange(int caipinid)
{
    // The row list goes first, and all four steps read the order manager, so the write has to be
    // finished before this method is called.
    RefreshCartDisplay();
    UpdateTotal();
    resetDishCard(caipinid);
    UpdateCartStatsDisplay();
}

// The card of a dish shows what is left of it in the cart.
void TForm_diancan::resetDishCard(int caipinid)
{
    // A dish outside the category on show has no card to update; its card gets the quantity when
    // that category is loaded.
    const TDishItem *dish = FindDishItem(caipinid);
    if (!dish)
        return;
    const double q = FOrderManager->GetDishQuantity(caipinid);
    FDishControlManager->UpdateDishQuantity(caipinid, q);
    // The − and + of such a dish appear while some of it is in the cart and go away when the last
    // is removed.
    if (dish->HasMultipleSpecs)
        FDishControlManager->ShowQuantityControls(caipinid, q > 0);
}

void TForm_diancan::HandleRemoveOrder(QPushButton *button)
{
    // Each row knows its own line: the dish, the specification and the notes it was ordered with.
    const int caipinid = tagOf(button);
    const int skuid = button->property(kSkuid).toInt();
    FOrderManager->RemoveOrderItem(caipinid, skuid, button->property(kNotesKey).toString());
    afterCartChange(caipinid);
}

// Reads the presets of a category and lets the user choose. No value means the read failed or the
// dialog was cancelled, and callers then leave the line alone. An accepted dialog always gives a
// value, which the callers store.
std::optional<TLineNotes> TForm_diancan::askNotes(const QString &dish, int categoryId, const TLineNotes &current)
{
    QList<TNotePreset> presets;
    try {
        presets = linenotes::Presets(*FDatabase, categoryId);
    } catch (const EDatabaseError &e) {
        ShowNotification(QStringLiteral("做法读取失败: ") + e.message());
        return std::nullopt;
    }
    TNotesDialog dialog(dish, presets, current, this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.notes();
}

void TForm_diancan::HandleCartNotes(QPushButton *button)
{
    const int caipinid = tagOf(button);
    // Dish and specification alone could match several lines, so the notes key decides which one
    // was tapped.
    const int index = FOrderManager->FindOrderItemIndex(caipinid, button->property(kSkuid).toInt(), button->property(kNotesKey).toString());
    if (index < 0)
        return;
    // A copy, so that the title, category and notes stay the same while the dialog is open.
    const TOrderItem item = FOrderManager->CartItems().at(index);
    const TDishItem *dish = FindDishItem(caipinid); // the menu's category, else the one read with the cart
    const std::optional<TLineNotes> notes = askNotes(item.title, dish ? dish->cid : item.CategoryId, item.Notes);
    if (!notes)
        return;
    try {
        FOrderManager->SetCartLineNotes(index, *notes);
    } catch (const EOrderError &e) {
        ShowNotification(e.message());
    }
    // Changed notes change the line's row key. The refresh then gives it a row under the new key,
    // with buttons that carry that key.
    afterCartChange(caipinid);
}

// Changes the notes of a line already confirmed. Such a line is in the database, so the change is
// written there by its DetailID and the lines are read back.
void TForm_diancan::HandleConfirmedNotes()
{
    QList<TOrderItem> ticked;
    // Lines without a quantity are left out here just as they are in the displayed list.
    for (const TOrderItem &item : FOrderManager->ConfirmedItems())
        if (item.Selected && item.Quantity > 0)
            ticked << item;
    // The dialog edits the notes of a single line, so none or several ticked lines are refused.
    if (ticked.size() != 1) {
        ShowNotification(QStringLiteral("请勾选一个菜品再选做法"));
        return;
    }
    const TOrderItem &item = ticked.first();
    const TDishItem *dish = FindDishItem(item.caipinid);
    // A dish that isn't among those on show passes 0 as the category.
    const std::optional<TLineNotes> notes = askNotes(item.title, dish ? dish->cid : 0, item.Notes);
    if (!notes)
        return;
    try {
        deskservice::SetLineNotes(*FDatabase, FDeskID.toInt(), item.DetailID, *notes);
    } catch (const ESettleError &e) {
        ShowNotification(e.message());
    }
    FOrderManager->LoadConfirmedItems();
    RefreshConfirmedDisplay();
    emit ordersConfirmed(); // the table's window shows the line as it now is
}

namespace {
// Runs a function when the watched widget is tapped (released inside it).
class TTapped : public QObject {
public:
    // The watched widget is the parent and deletes this object with itself, so callers create it
    // with new and keep no pointer.
    TTapped(QWidget *watched, std::function<void()> then) : QObject(watched), FThen(std::move(then)) { watched->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && FThen) {
            FThen();
            // The release is consumed here and doesn't reach the widget.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FThen;
};

// A cart row: its text fills it, a 1 px line along its bottom, the delete button at its right
// (5 px from the edge, in the middle of its height), placed by hand as the row's width changes.
// On the touch screen the row and its button are a fingertip high.
int cartRowHeight()
{
    // The row's fixed height and the stacking in TCartPanel both come from here; with two
    // different values the rows would overlap or leave gaps.
    return touchLayout() ? 52 : 42;
}

const qsizetype kSpareCartRows = 16; // rows kept for new lines of the cart, made beforehand

// One line of the cart, which can be given another line later. cartRow fills in the child pointers
// right after making the row, and setItem and place use them without a null test.
class TCartRow : public QWidget {
public:
    using QWidget::QWidget;
    TElidedLabel *text = nullptr;      // the dish's name, cut with "…" when long
    TElidedLabel *noteText = nullptr;  // how it is made, under the name (hidden without notes)
    QLabel *amount = nullptr;          // quantity and amount, always whole, just left of 做法
    QFrame *line = nullptr;
    QPushButton *del = nullptr;
    QPushButton *notes = nullptr; // 做法
    bool FShown = false; // the row shows FQuantity × FPrice (or that the dish is off the menu)
    double FQuantity = 0;
    TMoney FPrice;
    bool FUnavailable = false;

    // Only what changed is set again: a "+" on one dish leaves the other rows of a long cart alone
    // (compared as numbers, before any text is made).
    void setItem(const TOrderItem &item)
    {
        const QString title = item.title;
        const QString made = notesText(item.Notes);
        // Compares the full text, since the label may be showing a shortened one.
        if (noteText->fullText() != made) {
            noteText->setFullText(made);
            noteText->setToolTip(made);
            noteText->setVisible(!made.isEmpty());
            FShown = false; // placed again: the name shares its row
        }
        if (FShown && FQuantity == item.Quantity && FPrice == item.Price && FUnavailable == item.Unavailable && text->fullText() == title)
            return;
        FShown = true;
        FQuantity = item.Quantity;
        FPrice = item.Price;
        FUnavailable = item.Unavailable;
        const QString amountText = item.AmountText();
        if (text->fullText() == title && amount->text() == amountText)
            return;
        if (text->fullText() != title)
            text->setFullText(title);
        amount->setText(amountText);
        place();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    // Works from the right edge: delete, 做法, then the amount at its full width, and the name gets
    // what is left.
    void place()
    {
        const int amountWidth = amount->fontMetrics().horizontalAdvance(amount->text()) + 4;
        // The 14 is 5 at the edge, 4 between the buttons and 5 before the amount. In a row 300
        // wide with buttons of 50 and an amount of 80, the amount starts at 106 and the name is 97
        // wide. The 0 keeps a very narrow row from a negative position.
        const int amountLeft = std::max(0, width() - del->width() - notes->width() - 14 - amountWidth);
        amount->setGeometry(amountLeft, 0, amountWidth, height() - 1);
        // isHidden asks if the note itself was hidden. isVisible would also be false while the row
        // isn't on screen, and a note would then be left without its place.
        if (noteText->isHidden()) {
            text->setGeometry(5, 0, std::max(1, amountLeft - 9), height() - 1);
        } else {
            // Two lines share the height: in a row of 52 the name takes 2 to 26 and the note 26 to
            // 50, which leaves the bottom line free.
            text->setGeometry(5, 2, std::max(1, amountLeft - 9), height() / 2 - 2);
            noteText->setGeometry(5, height() / 2, std::max(1, amountLeft - 9), height() / 2 - 2);
        }
        line->setGeometry(0, height() - 1, width(), 1);
        del->move(width() - del->width() - 5, (height() - del->height()) / 2);
        notes->move(del->x() - notes->width() - 4, (height() - notes->height()) / 2);
    }
};

// The cart's rows stacked from y 0, a row's height each, full width; only rows whose place changed move.
class TCartPanel : public QWidget {
public:
    using QWidget::QWidget;
    // The rows on show, from top to bottom. The spare rows are children of the panel too, but are
    // not in this list.
    QList<QWidget *> rows;

    void setRows(const QList<QWidget *> &order)
    {
        // Finds the first place where old and new order differ. When A, B, C becomes A, C, the
        // answer is 1: A stays untouched and C moves up. Old pointers are only compared, never
        // followed, because RefreshCartDisplay may just have deleted some of them.
        int first = 0;
        while (first < rows.size() && first < order.size() && rows[first] == order[first])
            ++first;
        rows = order;
        keepRowsInView();
        place(first);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // A new height calls for a check of the space the rows need, a new width for a new
        // geometry of every row.
        if (event->oldSize().height() != height())
            keepRowsInView();
        if (event->oldSize().width() != width())
            place(0);
    }

private:
    // The panel is as tall as its rows need, once they need more than the view shows; a row more
    // within the view changes nothing around the panel (the scroll box is not laid out again).
    void keepRowsInView()
    {
        // With rows of 42 in a panel 500 high, 11 rows need 462 and change nothing; the 12th
        // brings the need to 504 and the minimum height follows, which makes the list scroll.
        const int need = cartRowHeight() * static_cast<int>(rows.size());
        if (need > height() || minimumHeight() > height())
            setMinimumHeight(need);
    }

private:
    void place(int from)
    {
        for (int i = from; i < rows.size(); ++i) {
            rows[i]->setGeometry(0, cartRowHeight() * i, width(), cartRowHeight());
            // A row taken from the spare ones is still hidden, so placing it also shows it.
            rows[i]->show();
        }
    }
};
} // namespace

// Makes a row with empty texts; setItem fills them in. The buttons carry the line's dish,
// specification and notes key as properties, which are read at the moment of a click.
QWidget *TForm_diancan::cartRow(const TOrderItem &item)
{
    auto *row = new TCartRow(FCartPanel);
    row->setObjectName(QStringLiteral("CartRow"));
    row->setFixedHeight(cartRowHeight());
    row->setProperty(kTag, item.caipinid);
    setBackgroundColour(row, Qt::white);
    row->text = new TElidedLabel(QString(), row);
    row->text->setObjectName(QStringLiteral("CartText"));
    row->text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->noteText = new TElidedLabel(QString(), row);
    row->noteText->setObjectName(QStringLiteral("CartNoteText"));
    row->noteText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextColour(row->noteText, QColor(230, 81, 0));
    // Hidden explicitly, which is what TCartRow::place looks at to give the name the full height.
    row->noteText->hide();
    row->amount = new QLabel(row);
    row->amount->setObjectName(QStringLiteral("CartAmount"));
    row->amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->line = new QFrame(row);
    setBackgroundColour(row->line, QColor(192, 192, 192));
    row->del = new QPushButton(QStringLiteral("删除"), row);
    row->del->setObjectName(QStringLiteral("CartDelete"));
    row->del->setProperty(kTag, item.caipinid);
    row->del->setProperty(kSkuid, item.skuid);
    row->del->setProperty(kNotesKey, notesKey(item.Notes));
    row->del->resize(touchLayout() ? QSize(60, kFingertip) : QSize(50, 18));
    row->notes = new QPushButton(QStringLiteral("做法"), row);
    row->notes->setObjectName(QStringLiteral("CartNotes"));
    row->notes->setProperty(kTag, item.caipinid);
    row->notes->setProperty(kSkuid, item.skuid);
    row->notes->setProperty(kNotesKey, notesKey(item.Notes));
    row->notes->resize(row->del->size());
    QPushButton *del = row->del;
    QPushButton *notes = row->notes;
    // The button is captured, not the item, so spareCartRow can point the row at another line by
    // changing the properties alone.
    connect(del, &QPushButton::clicked, this, [this, del] { HandleRemoveOrder(del); });
    connect(notes, &QPushButton::clicked, this, [this, notes] { HandleCartNotes(notes); });
    // On the touch screen the quantity is tapped and typed on the keypad, besides − and +.
    new TTapped(row->amount, [this, del] {
        if (touchLayout())
            typeCartQuantity(del->property(kTag).toInt(), del->property(kSkuid).toInt(), del->property(kNotesKey).toString());
    });
    return row;
}

void TForm_diancan::typeCartQuantity(int caipinid, int skuid, const QString &key)
{
    // The line is looked up by its key at the time of the tap, and nothing happens if it is no
    // longer in the cart.
    const int index = FOrderManager->FindOrderItemIndex(caipinid, skuid, key);
    if (index < 0)
        return;
    // A copy of the whole line, so the specification and the notes go back unchanged with the new
    // quantity.
    TOrderItem item = FOrderManager->CartItems().at(index);
    const std::optional<QString> typed =
        askNumber(this, item.title, QStringLiteral("数量"), FloatToStrG(item.Quantity),
                  {QStringLiteral("数量"), 3, [](const QString &v) {
                       // Accepts more than 0 and up to 9999 itself. Text that isn't a number turns
                       // into 0 and is refused by the same test.
                       const double q = v.toDouble();
                       return q > 0 && q <= 9999 ? QString() : QStringLiteral("数量必须大于0且不超过9999");
                   }, {}});
    if (!typed)
        return;
    // The typed number replaces the old quantity; it isn't added to it.
    item.Quantity = typed->toDouble();
    try {
        FOrderManager->AddOrUpdateOrderItem(item);
    } catch (const EOrderError &e) {
        ShowNotification(e.message());
    }
    afterCartChange(caipinid);
}

// One row per cart line, stacked in cart order. Rows of lines that stay are kept and given their
// new text, so a "+" does not rebuild a long cart.
void TForm_diancan::RefreshCartDisplay()
{
    ensureCartPanel();
    // The widgets in cart order for the panel, while the hash below becomes the next FCartRows.
    QList<QWidget *> order;
    QHash<QString, QWidget *> kept;
    for (const TOrderItem &item : FOrderManager->CartItems()) {
        if (item.Quantity <= 0)
            continue;
        const QString key = cartRowKey(item);
        // take removes the row from FCartRows, so after the loop only the rows of lines no longer
        // in the cart are left there.
        QWidget *row = FCartRows.take(key);
        if (!row)
            row = spareCartRow(item);
        static_cast<TCartRow *>(row)->setItem(item);
        kept.insert(key, row);
        order << row;
    }
    // The rows of lines that left the cart are kept, hidden, for the next new lines.
    for (QWidget *row : std::as_const(FCartRows)) {
        // At most 16 hidden rows are kept; when that many are waiting, a row that is no longer
        // needed is deleted.
        if (FSpareCartRows.size() < kSpareCartRows) {
            row->hide();
            FSpareCartRows << row;
        } else {
            delete row;
        }
    }
    FCartRows = kept;
    // Comes last, when the order is complete and the leftover rows are already hidden or gone.
    static_cast<TCartPanel *>(FCartPanel)->setRows(order);
}

// A row for a new line of the cart: one kept from before (made when the window first showed, or
// left by a line that went), or a new one.
QWidget *TForm_diancan::spareCartRow(const TOrderItem &item)
{
    if (FSpareCartRows.isEmpty())
        return cartRow(item);
    QWidget *row = FSpareCartRows.takeLast();
    row->setProperty(kTag, item.caipinid);
    auto *cart = static_cast<TCartRow *>(row);
    // Sets the same three properties as cartRow. A property left out here would keep the value of
    // the row's former line, and its button would act on that one.
    for (QPushButton *b : {cart->del, cart->notes}) {
        b->setProperty(kTag, item.caipinid);
        b->setProperty(kSkuid, item.skuid);
        b->setProperty(kNotesKey, notesKey(item.Notes));
    }
    return row;
}

// Makes the panel on first need, whether a cart is drawn or spare rows are prepared first. The
// scroll box owns it from then on.
void TForm_diancan::ensureCartPanel()
{
    if (!FCartPanel) {
        FCartPanel = new TCartPanel;
        FCartPanel->setObjectName(QStringLiteral("CartRows"));
        FCartScrollBox->setWidget(FCartPanel);
    }
}

void TForm_diancan::prepareSpareCartRows()
{
    ensureCartPanel();
    // Tops the store up at each show, so rows used since the last time are replaced.
    while (FSpareCartRows.size() < kSpareCartRows) {
        // The empty item is just a filler; spareCartRow sets the real ids when the row is taken.
        QWidget *row = cartRow(TOrderItem());
        row->hide();
        FSpareCartRows << row;
    }
}

void TForm_diancan::UpdateTotal()
{
    FTotalLabel->setText(QStringLiteral("总计: ") + FOrderManager->CalculateCartTotal().display());
}

void TForm_diancan::UpdateCartStatsDisplay()
{
    auto *l = findChild<QLabel *>(QStringLiteral("lblCartStats"));
    if (!l) {
        CreateCartStatsLabel();
        l = findChild<QLabel *>(QStringLiteral("lblCartStats"));
    }
    l->setText(QStringLiteral("菜品数量: %1 | 菜品件数: %2")
                   .arg(QString::number(FOrderManager->GetCartItemCount()), FloatToStrG(FOrderManager->GetCartTotalQuantity())));
}

// Confirms the cart in a fixed order: ask, note the present lines, write, read back, redraw, then
// tell the others. A failed write reads the table again and leaves before any signal is sent.
void TForm_diancan::HandleConfirmOrder()
{
    if (!askOkCancel(this, QStringLiteral("确认下单吗"))) {
        ShowNotification(QStringLiteral("您取消了操作"));
        return;
    }
    // The service's one unit: the success is told only once it is committed.
    QSet<int> before;
    // The ids from before the write make the new lines recognisable afterwards: with 7 and 8
    // before and 7, 8 and 9 after, only 9 is new.
    for (const TOrderItem &item : FOrderManager->ConfirmedItems())
        before.insert(item.DetailID);
    try {
        FOrderManager->ConfirmCart();
    } catch (const EOrderError &e) {
        FOrderManager->SetDeskID(FDeskID); // the cart and the lines as the file keeps them
        RefreshOrderData();
        ShowNotification(QStringLiteral("点单失败: ") + e.message());
        return;
    } catch (const std::exception &e) {
        FOrderManager->SetDeskID(FDeskID);
        RefreshOrderData();
        ShowNotification(QStringLiteral("点单失败: ") + QString::fromUtf8(e.what()));
        return;
    }
    try {
        FOrderManager->LoadConfirmedItems();
    } catch (const std::exception &) {
        // committed: the lines are in; the list shows them on the next load
    }
    RefreshCartDisplay();
    RefreshConfirmedDisplay();
    UpdateTotal();
    UpdateCartStatsDisplay();
    ShowNotification(QStringLiteral("点单成功！"));
    RefreshAllDishQuantities();
    // The lines this confirmation added, for the kitchen's tickets.
    QList<int> added;
    for (const TOrderItem &item : FOrderManager->ConfirmedItems())
        if (!before.contains(item.DetailID))
            added << item.DetailID;
    emit ordersConfirmed();
    // The last argument is true when the table already had confirmed lines, so a receiver can tell
    // an addition from a first order.
    if (!added.isEmpty())
        emit linesConfirmed(FDeskID.toInt(), added, !before.isEmpty());
}

// --- the confirmed lines --------------------------------------------------------------------------

void TForm_diancan::RefreshConfirmedDisplay()
{
    // Builds a whole new panel each time, unlike the cart, which keeps its rows. The ticks survive
    // because they are taken from Selected in the order manager's lines.
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("ConfirmedRows"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QList<TOrderItem> &lines = FOrderManager->ConfirmedItems();
    for (int i = 0; i < lines.size(); ++i) {
        const TOrderItem &item = lines[i];
        if (item.Quantity <= 0)
            continue;
        auto *row = new QWidget(panel);
        row->setObjectName(QStringLiteral("ConfirmedRow"));
        row->setFixedHeight(touchLayout() ? 52 : 40);
        // The index counts the skipped lines as well, so it fits ConfirmedItems and not the
        // position on screen. The panel has to be rebuilt whenever that list is loaded again.
        row->setProperty(kTag, i);
        setBackgroundColour(row, Qt::white);
        auto *rowLayout = new QGridLayout(row);
        rowLayout->setContentsMargins(5, 0, 5, 0);
        rowLayout->setHorizontalSpacing(3);
        rowLayout->setVerticalSpacing(0);
        auto *box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("ConfirmedCheck%1").arg(i));
        box->setFixedSize(15, 15);
        box->setChecked(item.Selected);
        box->setProperty(kTag, i);
        connect(box, &QCheckBox::clicked, this, [this, box] { HandleCheckBoxClick(box); });
        rowLayout->addWidget(box, 0, 0, Qt::AlignVCenter);
        // The name gives way; quantity, amount and status always show whole.
        auto *text = new TElidedLabel(item.TitleWithNotes(), row);
        text->setObjectName(QStringLiteral("ConfirmedText"));
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        rowLayout->addWidget(text, 0, 1);
        auto *amount = new QLabel(item.AmountTextWithStatus(), row);
        amount->setObjectName(QStringLiteral("ConfirmedAmount"));
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A fixed width keeps the layout from squeezing the amount; the name in the stretching
        // column is shortened instead.
        amount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        rowLayout->addWidget(amount, 0, 2);
        rowLayout->setColumnStretch(1, 1);
        if (touchLayout()) {
            // A large box, and a tap on the line's name or amount ticks it too.
            box->setFixedSize(kFingertip, kFingertip);
            largeTick(box);
            // click is used instead of setChecked because it emits clicked, and that is what makes
            // HandleCheckBoxClick record the tick in the line.
            for (QWidget *part : std::initializer_list<QWidget *>{text, amount})
                new TTapped(part, [box] { box->click(); });
        }
        auto *line = new QFrame(row);
        line->setFixedHeight(1);
        setBackgroundColour(line, QColor(192, 192, 192));
        rowLayout->addWidget(line, 1, 0, 1, 3);
        rowLayout->setContentsMargins(5, 0, 5, 0);
        layout->addWidget(row);
    }
    layout->addStretch();
    // Deleting the old panel also frees its rows, boxes and tap filters, all of them its children
    // or grandchildren.
    delete FConfirmedScrollBox->takeWidget();
    FConfirmedScrollBox->setWidget(panel);
    UpdateConfirmedStatsDisplay();
}

void TForm_diancan::UpdateConfirmedStatsDisplay()
{
    auto *l = findChild<QLabel *>(QStringLiteral("lblConfirmedStats"));
    if (!l)
        return;
    l->setText(QStringLiteral("菜品数量: %1 | 菜品件数: %2 | 合计: ￥%3")
                   .arg(QString::number(FOrderManager->GetConfirmedItemCount()), FloatToStrG(FOrderManager->GetConfirmedTotalQuantity()),
                        FloatToStrG(FOrderManager->CalculateConfirmedDisplayTotal().toYuan())));
}

// Records a tick in the order manager's line, where HandleConfirmedNotes looks for it and the next
// redraw finds it again.
void TForm_diancan::HandleCheckBoxClick(QCheckBox *box)
{
    const int i = tagOf(box);
    QList<TOrderItem> &lines = FOrderManager->ConfirmedItems();
    if (i < 0 || i >= lines.size())
        return;
    lines[i].Selected = box->isChecked();
}

void TForm_diancan::HandleSelectAllClick()
{
    // Sets all lines to the state of the box, then redraws, as the row boxes take their tick from
    // the lines.
    for (TOrderItem &item : FOrderManager->ConfirmedItems())
        item.Selected = FSelectAllCheckBox->isChecked();
    RefreshConfirmedDisplay();
}

// Gives the ticked lines a new status and reports it; serving and returning share these steps.
void TForm_diancan::batchStatus(TLineStat stat, const QString &done, const QString &failed)
{
    try {
        // If this throws an EOrderError, the steps below are skipped: the list, the ticks and the
        // table's status stay as they were, and the user can try again.
        FOrderManager->BatchUpdateOrderStatus(stat);
        RefreshConfirmedDisplay();
        ShowNotification(done);
        updatedesk();
        FSelectAllCheckBox->setChecked(false);
    } catch (const EOrderError &e) {
        ShowNotification(failed + e.message());
    }
}

void TForm_diancan::HandleBatchServedOrder()
{
    batchStatus(TLineStat::Served, QStringLiteral("批量出菜完成！"), QStringLiteral("批量出菜失败: "));
}

void TForm_diancan::HandleBatchReturnOrder()
{
    batchStatus(TLineStat::Returned, QStringLiteral("批量退菜完成！"), QStringLiteral("批量退菜失败: "));
}

// Follows the steps of batchStatus, but asks first, and stops without any change if the answer is
// no.
void TForm_diancan::HandleBatchDeleteOrder()
{
    if (!askOkCancel(this, QStringLiteral("确定删除选中的菜品吗"))) {
        ShowNotification(QStringLiteral("您取消了操作"));
        return;
    }
    try {
        FOrderManager->BatchUpdateOrderStatus(TLineStat::Deleted);
        RefreshConfirmedDisplay();
        updatedesk();
        ShowNotification(QStringLiteral("批量删除完成！"));
        // Clears the box for the next choice without touching the lines, since setChecked doesn't
        // emit clicked.
        FSelectAllCheckBox->setChecked(false);
    } catch (const EOrderError &e) {
        ShowNotification(QStringLiteral("批量删除失败: ") + e.message());
    }
}

void TForm_diancan::updatedesk()
{
    // The same total and status rule as the table service window: one service writes both.
    const TDeskState state = deskservice::UpdateDesk(*FDatabase, FDeskID.toInt()); // and tells the floor
    // Keeps the window's copy of the status equal to the one the service has just worked out.
    DeskStatus = state.stat;
}

// Null before the window is built, and for a dish without a card in the present grid.
TDishCard *TForm_diancan::dishCard(int caipinid) const
{
    return FDishControlManager ? FDishControlManager->card(caipinid) : nullptr;
}
