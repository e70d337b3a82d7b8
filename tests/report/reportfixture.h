#pragma once

#include "data/schema.h"
#include "data/database.h"
#include "testsupport.h"

// A small restaurant's orders around the business day of 2026-12-18 (the day boundary at 04:00):
// orders before and after midnight and on both sides of the boundary, every payment method, a
// returned line, a table fee, a dish no longer in the catalogue, discounts, a reversed and a
// deleted order. What the day must come to is worked out by hand in the tests.
class TReportFixture : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        TDatabase &db = programDb();
        ASSERT_TRUE(AutoCreateTable(db, nullptr));
        db.ExecSQL(QStringLiteral("INSERT INTO qor_caipin_class (id, title) VALUES (1, '热菜'), (2, '饮品')"));
        db.ExecSQL(QStringLiteral("INSERT INTO qor_caipin (id, title, price, cid) VALUES (1, '鱼香肉丝', 28, 1), (2, '可乐', 5, 2), (3, '宫保鸡丁', 32.5, 1)"));
        // id, settle time, paytype, gross, net, percent, percentOff, amountOff, rounding, received, change, guests, reversed, deleted
        order(1, "2026-12-18 03:59:59", 7, 10, 10, 100, 0, 0, 0, 10, 0, 1);
        line(1, 2, "可乐", 5, 2, 3);
        order(2, "2026-12-18 04:00:00", 1, 56, 49.2, 88, 6.72, 0, 0.08, 49.2, 0, 2);
        line(2, 1, "鱼香肉丝", 28, 2, 3);
        line(2, 2, "可乐", 5, 1, 7); // returned
        order(3, "2026-12-18 12:30:00", 7, 51.5, 50, 100, 0, 1.5, 0, 100, 50, 2);
        line(3, 3, "宫保鸡丁", 32.5, 1, 0);
        line(3, 2, "可乐", 5, 3, 3);
        line(3, 0, "茶水费", 2, 2, 0, true);
        order(4, "2026-12-18 23:59:59", 3, 5, 5, 100, 0, 0, 0, 5, 0, 1);
        line(4, 9, "旧菜", 3.335, 1.5, 3); // 3.33 × 1.5 = 5.00; the dish has left the catalogue
        order(5, "2026-12-19 02:00:00", 5, 28, 28, 100, 0, 0, 0, 30, 2, 1);
        line(5, 1, "鱼香肉丝", 28, 1, 3);
        order(6, "2026-12-19 04:00:00", 7, 10, 10, 100, 0, 0, 0, 10, 0, 1);
        line(6, 2, "可乐", 5, 2, 3);
        order(7, "2026-12-18 13:00:00", 1, 100, 100, 100, 0, 0, 0, 100, 0, 4, true);
        line(7, 1, "鱼香肉丝", 25, 4, 3);
        order(8, "2026-12-18 14:00:00", 7, 77, 77, 100, 0, 0, 0, 77, 0, 3, false, true);
        line(8, 1, "鱼香肉丝", 38.5, 2, 3);
        int id = 9;
        for (int paytype : {9, 11, 24}) {
            order(id, "2026-12-18 15:00:00", paytype, 5, 5, 100, 0, 0, 0, 5, 0, 1);
            line(id++, 2, "可乐", 5, 1, 0);
        }
        order(12, "2026-12-18 15:30:00", 15, 28, 0, 0, 28, 0, 0, 0, 0, 1); // 免单
        line(12, 1, "鱼香肉丝", 28, 1, 3);
        // Open lines of a table and a line deleted by clearing a table are no sale.
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (title, caipinid, oneprice, quantity, stat, issettle, rootid) VALUES "
                                  "('鱼香肉丝', 1, 28, 9, 0, 0, 0), ('可乐', 2, 5, 9, 8, 0, 0)"));
    }

    void order(int id, const char *time, int paytype, double gross, double net, int percent, double percentOff, double amountOff, double rounding,
               double received, double change, int guests, bool reversed = false, bool deleted = false)
    {
        const QString t = QString::fromUtf8(time);
        programDb().ExecSQL(QStringLiteral("INSERT INTO qor_orders (id, title, ordid, deskid, allprice, price, shishou, zhaoling, stat, paytype, nums, "
                                           "bh, deleted, addtime, zkrate, zkprice, jmprice, moling, reversed) "
                                           "VALUES (?, ?, ?, 1, ?, ?, ?, ?, 1, ?, ?, '01', ?, ?, ?, ?, ?, ?, ?)"),
                            {qint64(id), t + QStringLiteral("结算订单"), QStringLiteral("20261218%1").arg(id, 9, 10, QLatin1Char('0')), gross, net,
                             received, change, qint64(paytype), qint64(guests), qint64(deleted ? 1 : 0), t, qint64(percent), percentOff, amountOff,
                             rounding, qint64(reversed ? 1 : 0)});
    }
    void line(int orderId, int caipinid, const char *title, double unit, double quantity, int stat, bool fee = false)
    {
        programDb().ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (title, deskid, caipinid, oneprice, quantity, price, stat, issettle, rootid, isfee) "
                                           "VALUES (?, 1, ?, ?, ?, ?, ?, 1, ?, ?)"),
                            {QString::fromUtf8(title), qint64(caipinid), unit, quantity, unit * quantity, qint64(stat), qint64(orderId), qint64(fee ? 1 : 0)});
    }
};
