#pragma once

#include "common/message_error.h"
#include "common/pricing.h"
#include "table/line_notes.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>

class TDatabase;

// A failure of the order manager: a prefix naming the operation and the underlying message.
class EOrderError : public EMessageError {
public:
    using EMessageError::EMessageError;
};

// One ordered line, in the cart (DetailID 0) or confirmed.
// Confirmation refused: the table's cart is no longer what this window showed.
inline const QString kCartChanged = QStringLiteral("该桌购物车已变化（可能已在其他终端下单），已重新载入，请核对后再确认");

struct TOrderItem {
    int DetailID = 0;
    int caipinid = 0;
    QString title;
    double Quantity = 0;
    TMoney Price; // the unit price
    bool SpecSelected = false;
    QString sku;
    int skuid = 0;
    TLineStat Stat = TLineStat::Waiting;
    bool Selected = false;
    bool Unavailable = false; // a cart line whose dish or specification was taken off the menu
    TLineNotes Notes; // how it is to be made; priced ones are in Price already
    int CategoryId = 0; // the dish's category: the notes it is offered

    TMoney Amount() const { return pricing::lineAmount(Price, Quantity); }
    QString TitleWithNotes() const;        // "宫保鸡丁（不要辣、加蛋+￥2.00）"
    QString DisplayText() const;           // "宫保鸡丁 x 2 ￥59.60"
    QString DisplayTextWithStatus() const; // "宫保鸡丁 x 2 ￥59.60 (待制作)"
    QString AmountText() const;            // "x 2 ￥59.60", what follows the title
    QString AmountTextWithStatus() const;  // "x 2 ￥59.60 (待制作)"
    void Clear() { *this = TOrderItem(); }
};

// One specification of a dish: a variant with its own price.
struct TSpecItem {
    int skuid = 0;
    QString title;
    TMoney Price;
    QString DisplayText() const; // "大份 (￥38.80)"
};

// A dish offered in the ordering window.
struct TDishItem {
    int caipinid = 0;
    QString title;
    TMoney Price;
    QString cname;
    int cid = 0;
    int skuid = 0;
    bool HasMultipleSpecs = false;
    QList<TSpecItem> Specs;
    QString ImagePath;

    TMoney GetSpecPrice(int skuid) const;
    TSpecItem GetDefaultSpec() const;
};

// The order of one table: its cart (qor_cart) and its confirmed, unsettled lines
// (qor_orders_detail). Works on the ordering window's connection and never leaves a transaction
// open.
class TOrderManager {
public:
    explicit TOrderManager(TDatabase &database);

    void SetDeskID(const QString &deskId);
    QString DeskID() const { return FDeskID; }
    void LoadCartItems();
    void LoadConfirmedItems();
    // The cart line of a dish and specification with these notes (none: the plain line).
    int FindOrderItemIndex(int caipinid, int skuid, const QString &notesKey = QString()) const;
    bool CheckCartItemExists(int caipinid, int skuid);
    void AddOrUpdateOrderItem(const TOrderItem &item);
    void RemoveOrderItem(int caipinid, int skuid, const QString &notesKey = QString());
    // The cart line's notes changed: its quantity goes to the line of the dish with those notes
    // (one is made if there is none), its unit price by the modifiers' difference.
    void SetCartLineNotes(int index, const TLineNotes &notes);
    double GetDishQuantity(int caipinid);
    QHash<int, double> GetDishQuantities(); // every dish of the table's cart at once
    void MoveCartToConfirmed();
    // 下单: the cart onto the table's bill as one unit of work — the lines in, the cart emptied,
    // the table's total and status written — or none of it.
    void ConfirmCart();
    // Inside the caller's unit of work: the items as the table's next confirmation, by whom; the new
    // lines' ids in the items' order.
    static QList<int> WriteConfirmedLines(TDatabase &db, int deskId, const QList<TOrderItem> &items, int staffId, const QString &staffName);
    void UpdateOrderStatus(int detailId, TLineStat newStat);
    void BatchUpdateOrderStatus(TLineStat newStat);

    TMoney CalculateCartTotal() const;
    TMoney CalculateConfirmedTotal() const;
    TMoney CalculateConfirmedDisplayTotal() const;
    TMoney UpdateDeskTotalPrice() const;
    int GetCartItemCount() const { return static_cast<int>(FOrderList.size()); }
    int GetConfirmedItemCount() const { return static_cast<int>(FConfirmedOrderList.size()); }
    double GetCartTotalQuantity() const;
    double GetConfirmedTotalQuantity() const;

    const QList<TOrderItem> &CartItems() const { return FOrderList; }
    QList<TOrderItem> &ConfirmedItems() { return FConfirmedOrderList; }

    // Where the manager's message box goes ("请先选择要操作的菜品！").
    std::function<void(const QString &)> OnMessage;

private:
    TDatabase &FDatabase;
    QList<TOrderItem> FOrderList;
    QList<TOrderItem> FConfirmedOrderList;
    QString FDeskID;
};
