// One bill, one amount: the cart, the confirmed tab, the table service window, the card, the
// table row, the customer ticket and the settled order all say the same, to the cent.
#include "apptest.h"

#include "table/table_service_window.h"
#include "table/ordering_window.h"
#include "history/order_service.h"
#include "common/paths.h"
#include "common/prompts.h"
#include "data/database.h"
#include "printing/tickets.h"
#include "app/main_window.h"

#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// One dish of a bill. The price may hold more than two decimals (3.335) and the quantity may be a
// fraction (0.5), so a case can reach the places where an amount is cut or rounded to cents.
struct TBillLine {
    double price;
    double quantity;
    bool returned;
};

// The lines become dishes 1, 2, 3 and so on in this order. The total leaves returned lines out and
// is written with two decimals because it is compared as text.
struct BillCase {
    const char *name;
    QList<TBillLine> lines;
    const char *total; // what every path must show
};

class BillTest : public TMainWindowTest, public ::testing::WithParamInterface<BillCase> {
protected:
    // Reads the first field of the first row over a connection of its own, so the answer comes
    // from the database and not from what a window holds.
    QString col(const QString &sql)
    {
        TProgramConnection db;
        return db.GetTable(sql).FieldAsString(0);
    }
};

TEST_P(BillTest, EveryPathShowsTheSameAmount)
{
    const BillCase &c = GetParam();
    const QString total = QString::fromUtf8(c.total);
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, sort) VALUES (5, '桌位05', '05', 1, 1)"));
    // Fifteen significant digits carry 3.335 into the SQL unrounded, so any cutting to cents
    // happens in the program.
    for (int i = 0; i < c.lines.size(); ++i)
        exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, sort) VALUES (%1, '菜%1', %2, %1)").arg(i + 1).arg(c.lines[i].price, 0, 'g', 15));
    createMain();
    TForm_diancan ordering(FMain->database(), FMain.get());
    // Declared after ordering, whose address it takes, so it is destroyed first.
    TForm_desk_open service(FMain->database(), FMain.get(), &ordering);
    ordering.SetDeskID(5);
    for (int i = 0; i < c.lines.size(); ++i) {
        TOrderItem item;
        item.caipinid = i + 1;
        item.title = QStringLiteral("菜%1").arg(i + 1);
        item.Price = TMoney::fromYuan(c.lines[i].price);
        item.Quantity = c.lines[i].quantity;
        ordering.orders()->AddOrUpdateOrderItem(item);
    }
    ordering.SetDeskID(5); // shows the cart as written
    QString cartTotal = total;
    {
        // The cart counts every line; returned ones leave the bill after confirmation.
        bool anyReturned = false;
        for (const TBillLine &l : c.lines)
            anyReturned |= l.returned;
        // With a returned line the cart is not compared: in returnedLine it would count 10 × 2 + 5
        // = 25.00, while the bill is 20.00.
        if (!anyReturned) {
            EXPECT_EQ(ordering.FTotalLabel->text(), QStringLiteral("总计: ￥") + cartTotal) << "cart";
        }
    }
    answer({true});
    QTest::mouseClick(ordering.FConfirmButton, Qt::LeftButton);
    ASSERT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders_detail")), QString::number(c.lines.size()));
    QStringList returned;
    for (int i = 0; i < c.lines.size(); ++i)
        if (c.lines[i].returned)
            returned << QString::number(i + 1);
    if (!returned.isEmpty()) {
        // Dish ids are the line positions plus one, so this picks exactly the returned lines. The
        // rows change behind the ordering window, which has to load them again before updatedesk.
        exec(QStringLiteral("UPDATE qor_orders_detail SET stat = 7 WHERE caipinid IN (%1)").arg(returned.join(QLatin1Char(','))));
        ordering.orders()->LoadConfirmedItems();
        ordering.updatedesk();
    }

    EXPECT_EQ(ordering.orders()->CalculateConfirmedDisplayTotal().toString(), TMoney::fromYuan(total.toDouble()).toString()) << "confirmed tab";
    service.openFor(5);
    EXPECT_EQ(service.labTotalAmount->text(), QStringLiteral("￥") + total) << "table service window";
    EXPECT_EQ(cardText(FMain->FindDeskGroupBox(5), TDeskCard::Price), QStringLiteral("￥") + total)
        << "card";
    EXPECT_EQ(formatRow(QStringLiteral("%.2f"), QStringLiteral("SELECT price FROM qor_desk WHERE id=5")), total) << "table row";
    const QJsonArray rows = QJsonDocument::fromJson(BuildCustomerTicket({}, QStringLiteral("05"), LoadOpenTicketLines(FMain->database(), 5), QDateTime()).toUtf8()).array();
    bool ticketTotal = false;
    // The ticket text is a JSON array of rows, each an array of cells; the total may stand in any
    // row, so every first cell is looked at.
    for (const QJsonValue &r : rows)
        ticketTotal |= r.toArray().at(0).toObject().value(QStringLiteral("title")).toString() == QStringLiteral("合计：￥") + total;
    EXPECT_TRUE(ticketTotal) << "customer ticket";

    answer({true});
    QTest::mouseClick(service.btnSettle, Qt::LeftButton);
    EXPECT_EQ(formatRow(QStringLiteral("%.2f|%.2f|%.2f"), QStringLiteral("SELECT price, allprice, shishou FROM qor_orders")),
              total + QLatin1Char('|') + total + QLatin1Char('|') + total)
        << "order record";
    // The %.2f above would hide a stray fraction; this compares the stored number with itself
    // rounded to whole cents.
    EXPECT_EQ(col(QStringLiteral("SELECT price FROM qor_orders")), col(QStringLiteral("SELECT round(price * 100) / 100 FROM qor_orders")));
    // The history shows the same bill: the order's amount and the sum of its billable lines.
    const std::optional<TOrderRecord> order = orderservice::LoadOrder(FMain->database(), 1);
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->price.toString(), total) << "history";
    TMoney lines;
    const QList<TOrderLine> settled = orderservice::LoadOrderLines(FMain->database(), 1);
    // Settled lines are matched to the case by position, which relies on LoadOrderLines returning
    // them in the order they were entered.
    for (int i = 0; i < settled.size(); ++i)
        if (!c.lines[i].returned)
            lines += settled[i].amount;
    EXPECT_EQ(lines.toString(), total) << "history lines";
}

// cutUnitPrices: 3.335 is cut to 3.33, so 6.66 + 0.30 + 59.97 = 66.93. halfPortions: 1.665 and
// 38.985 are rounded line by line to 1.67 + 38.99 = 40.66, where rounding only the sum would give
// 40.65. The case name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Bills, BillTest,
    ::testing::Values(BillCase{"plain", {{29.8, 2, false}, {12, 1, false}}, "71.60"},
                      BillCase{"cutUnitPrices", {{3.335, 2, false}, {0.1, 3, false}, {19.99, 3, false}}, "66.93"},
                      BillCase{"binaryFractions", {{0.1, 1, false}, {0.2, 1, false}}, "0.30"},
                      BillCase{"halfPortions", {{3.33, 0.5, false}, {25.99, 1.5, false}}, "40.66"},
                      BillCase{"returnedLine", {{10, 2, false}, {5, 1, true}}, "20.00"},
                      BillCase{"manyLines",
                               QList<TBillLine>(50, TBillLine{0.15, 1, false}), "7.50"}),
    [](const ::testing::TestParamInfo<BillCase> &info) { return std::string(info.param.name); });

} // namespace
