// Two tills, failing disks, killed processes: the bill is settled once and whole, and what a
// window is told is what the file holds.
#include "table/table_service.h"
#include "table/order_manager.h"
#include "data/schema.h"
#include "data/change_watch.h"
#include "faultvfs.h"
#include "data/postgres_client.h"
#include "silentrelay.h"
#include "common/states.h"
#include "common/paths.h"
#include "data/database.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QProcess>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace {

class FaultTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        faultvfs::install();
        faultvfs::failNth(0, false);
        ASSERT_TRUE(createProgramSchema());
        db = openProgramDb();
        db->UseDurableJournal();
    }
    void TearDown() override { faultvfs::failNth(0, false); }

    // A table with two waiting lines and one returned: a bill of 30.00.
    void seat(int desk)
    {
        db->ExecSQL(QStringLiteral("DELETE FROM qor_desk WHERE id = %1").arg(desk));
        db->ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, price, nums) VALUES (%1, 'T%1', '%1', 1, 30, 2)").arg(desk));
        for (const char *values : {"10, 2, 20", "10, 1, 10", "5, 1, 5"})
            db->ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat) VALUES (%1, 1, 'x', %2, %3)")
                            .arg(desk)
                            .arg(QString::fromLatin1(values))
                            .arg(QString::fromLatin1(values).endsWith(QStringLiteral("5")) ? 7 : 0));
    }
    TSettlement bill(int desk)
    {
        TSettlement s;
        s.deskId = desk;
        s.bh = QString::number(desk);
        s.now = QStringLiteral("2024-05-01 13:05:09");
        s.total = TMoney::fromCents(3000);
        s.due = TMoney::fromCents(3000);
        s.paytype = TPayType::WeChat; // 微信支付
        s.shishou = TMoney::fromCents(3000);
        TProgramConnection look;
        TQueryResult t = look.GetTable(QStringLiteral("SELECT id FROM qor_orders_detail WHERE deskid=%1 AND issettle=0").arg(desk));
        for (; !t.Eof(); t.Next())
            s.lineIds << static_cast<int>(t.FieldAsInteger(0));
        return s;
    }
    static QString col(const QString &sql)
    {
        TProgramConnection look;
        return look.GetTable(sql).FieldAsString(0);
    }
    // Dish 1 (鱼, 12.50) in the cart of the manager's table, as "+" puts it there.
    static void putFishInCart(TOrderManager &orders, double quantity)
    {
        TOrderItem item;
        item.caipinid = 1;
        item.title = QStringLiteral("鱼");
        item.Price = TMoney::fromCents(1250);
        item.Quantity = quantity;
        orders.AddOrUpdateOrderItem(item);
    }
    // Whole or not at all: the order with every line and a free table, or no order, open lines
    // and the table as it was.
    static QString state(int desk)
    {
        return col(QStringLiteral("SELECT count(*) FROM qor_orders WHERE deskid=%1").arg(desk)) + QLatin1Char('|')
            + joinRows(QStringLiteral("SELECT issettle, rootid FROM qor_orders_detail WHERE deskid=%1 ORDER BY id").arg(desk)) + QLatin1Char('|')
            + joinRows(QStringLiteral("SELECT stat, price FROM qor_desk WHERE id=%1").arg(desk));
    }

    std::unique_ptr<TDatabase> db;
};

const QString kSettled = QStringLiteral("1|1:1,1:1,1:1|0:0");
const QString kOpen = QStringLiteral("0|0:0,0:0,0:0|1:30");

// A failing write, sync or truncate at every point of a settlement, as an I/O error and as a
// full disk: the file holds the whole settlement exactly when success was reported.
TEST_F(FaultTest, EveryFailingWriteOfASettlementLeavesItWholeAndTold)
{
    SKIP_ON_SERVER("the failing writes are the file's");
    seat(5);
    for (const bool full : {false, true}) {
        for (int n = 1; n < 200; ++n) {
            db->ExecSQL(QStringLiteral("DELETE FROM qor_orders"));
            db->ExecSQL(QStringLiteral("UPDATE qor_orders_detail SET issettle=0, rootid=0"));
            db->ExecSQL(QStringLiteral("UPDATE qor_desk SET stat=1, price=30 WHERE id=5"));
            const TSettlement s = bill(5);
            faultvfs::failNth(n, full);
            bool told = false;
            try {
                told = deskservice::SettleOrder(*db, s) > 0;
            } catch (const ESettleError &) {
            }
            const bool hit = faultvfs::failed();
            faultvfs::failNth(0, false);
            const QString now = state(5);
            EXPECT_EQ(now, told ? kSettled : kOpen) << "write " << n << (full ? " full" : " io") << " told " << told;
            EXPECT_EQ(col(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            if (!hit)
                break; // every write of the settlement has failed once
        }
    }
}

// The same for confirming a cart: lines in, cart emptied and the table written, or none of it.
TEST_F(FaultTest, EveryFailingWriteOfAConfirmationLeavesItWholeAndTold)
{
    SKIP_ON_SERVER("the failing writes are the file's");
    db->ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (7, 'T7', '07', 0)"));
    db->ExecSQL(QStringLiteral("INSERT INTO qor_caipin (id, title, price) VALUES (1, '鱼', 12.5)"));
    for (int n = 1; n < 200; ++n) {
        db->ExecSQL(QStringLiteral("DELETE FROM qor_orders_detail"));
        db->ExecSQL(QStringLiteral("DELETE FROM qor_cart"));
        db->ExecSQL(QStringLiteral("UPDATE qor_desk SET stat=0, price=0 WHERE id=7"));
        TOrderManager orders(*db);
        orders.SetDeskID(QStringLiteral("7"));
        putFishInCart(orders, 2);
        faultvfs::failNth(n, n % 2 == 0);
        bool told = false;
        try {
            orders.ConfirmCart();
            told = true;
        } catch (const std::exception &) {
        }
        const bool hit = faultvfs::failed();
        faultvfs::failNth(0, false);
        const QString now = col(QStringLiteral("SELECT (SELECT count(*) FROM qor_orders_detail) || '|' || (SELECT coalesce(sum(quantity), 0) FROM qor_cart) "
                                               "|| '|' || (SELECT stat || ':' || price FROM qor_desk WHERE id=7)"));
        EXPECT_EQ(now, told ? QStringLiteral("1|0.0|1:25.0") : QStringLiteral("0|2.0|0:0.0")) << "write " << n << " told " << told;
        if (!hit)
            break;
    }
}

// The server restarts or the network drops between two actions: the till connects again by
// itself; a unit of work broken in the middle leaves nothing behind; the floor hears the others
// again.
TEST_F(FaultTest, ALostServerConnectionIsMadeAgainBetweenUnits)
{
    if (!onTestServer())
        GTEST_SKIP() << "a server connection";
    seat(5);
    auto dropEveryConnection = [] {
        TProgramConnection admin;
        admin.ExecSQL(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    };
    dropEveryConnection();
    EXPECT_EQ(db->GetTable(QStringLiteral("SELECT count(*) FROM qor_desk")).FieldAsInteger(0), 1); // a read: connected again

    {
        TUnitOfWork unit(*db);
        db->ExecSQL(QStringLiteral("UPDATE qor_desk SET nums = 9 WHERE id = 5"));
        dropEveryConnection();
        EXPECT_THROW(db->ExecSQL(QStringLiteral("UPDATE qor_desk SET nums = 8 WHERE id = 5")), EDatabaseError);
    }
    EXPECT_EQ(col(QStringLiteral("SELECT nums FROM qor_desk WHERE id = 5")), QStringLiteral("2"));
    EXPECT_GT(deskservice::SettleOrder(*db, bill(5)), 0); // the next unit runs whole
    EXPECT_EQ(state(5), kSettled);

    TDatabaseWatcher watcher(*db);
    QSignalSpy heard(&watcher, &TDatabaseWatcher::changedElsewhere);
    dropEveryConnection();
    ASSERT_TRUE(heard.wait(3000)); // found broken, made again, the floor reads again
    heard.clear();
    {
        TProgramConnection other;
        other.ExecSQL(QStringLiteral("UPDATE qor_desk SET nums = 3 WHERE id = 5"));
    }
    EXPECT_TRUE(heard.wait(3000));
}

// A network that stays up but carries nothing (the test's relay goes silent): the click is
// answered in words within the deadline and the waiting is said while it lasts; nothing is
// half-done; still silent, the next click is answered within the connection's own deadline; once
// the network carries again the till works by itself.
TEST_F(FaultTest, ASilentNetworkIsAnsweredWithinTheDeadline)
{
    if (!onTestServer())
        GTEST_SKIP() << "a server connection";
    seat(5);
    QTemporaryDir relayFolder;
    TSilentRelay relay(relayFolder.filePath(QStringLiteral(".s.PGSQL.5432")), qEnvironmentVariable("QORPOS_TEST_SERVER") + QStringLiteral("/.s.PGSQL.5432"));
    ASSERT_TRUE(relay.listening());
    TServerDatabase till(TServerConnection{QStringLiteral("host=%1 port=5432 user=qorpos dbname=%2").arg(relayFolder.path(), FServerDatabase)});
    QList<int> waits;
    TPostgresClient::SetWaitObserver([&waits](int ms) { waits << ms; });
    EXPECT_EQ(till.GetTable(QStringLiteral("SELECT count(*) FROM qor_desk")).FieldAsInteger(0), 1);
    EXPECT_TRUE(waits.isEmpty()); // a quick answer is not a wait

    relay.setSilent(true);
    auto settle = [&] {
        QString said;
        try {
            deskservice::SettleOrder(till, bill(5));
        } catch (const ESettleError &e) {
            said = e.message();
        }
        return said;
    };
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(settle(), failureSentence(TDbFailure::ServerTimeout));
    EXPECT_GE(t.elapsed(), TPostgresClient::kAnswerDeadlineMs - 500);
    EXPECT_LT(t.elapsed(), TPostgresClient::kAnswerDeadlineMs + 1500);
    ASSERT_GE(waits.size(), 2);
    EXPECT_GE(waits[waits.size() - 2], TPostgresClient::kAnswerDeadlineMs - 500); // told all along
    EXPECT_EQ(waits.last(), -1);                                               // and told it is over
    EXPECT_EQ(state(5), kOpen);

    t.restart();
    const QString again = settle(); // the connection is made anew, and that has a deadline too
    EXPECT_LT(t.elapsed(), 7000);
    EXPECT_TRUE(again == failureSentence(TDbFailure::ServerUnreachable) || again == failureSentence(TDbFailure::ServerTimeout)) << again.toStdString();
    EXPECT_EQ(state(5), kOpen);

    relay.setSilent(false);
    EXPECT_GT(deskservice::SettleOrder(till, bill(5)), 0);
    EXPECT_EQ(state(5), kSettled);
    TPostgresClient::SetWaitObserver({});
}

// What staff read when the engine fails under an action, as one table of action × failure on each
// engine: the program's own sentence for the kind, never the engine's English (that goes to the
// log), and nothing of the action written.
TEST_F(FaultTest, EveryEngineFailureIsSaidInTheProgramsWords)
{
    const bool server = onTestServer();
    db->ExecSQL(QStringLiteral("INSERT INTO qor_caipin (id, title, price) VALUES (1, '鱼', 12.5)"));
    db->ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (7, 'T7', '07', 0)"));
    struct TAct {
        const char *name;
        std::function<void()> run;
    };
    const TAct actions[] = {
        {"+", [this] {
             TOrderManager orders(*db);
             orders.SetDeskID(QStringLiteral("7"));
             putFishInCart(orders, 1);
         }},
        {"已出菜", [this] { deskservice::UpdateLineStatuses(*db, 5, bill(5).lineIds, TLineStat::Served); }},
        {"清台", [this] { deskservice::ClearDesk(*db, 5, bill(5).lineIds); }},
        {"提交保存", [this] { deskservice::SaveGuests(*db, 5, 3, QStringLiteral("小王"), QString(), QString(), TMoney()); }},
        {"结算", [this] { deskservice::SettleOrder(*db, bill(5)); }},
    };
    struct TFault {
        const char *name;
        TDbFailure kind;
        std::function<void()> on, off;
    };
    std::unique_ptr<TProgramConnection> other;
    const QStringList written{QStringLiteral("qor_desk"), QStringLiteral("qor_orders_detail"), QStringLiteral("qor_cart"), QStringLiteral("qor_orders")};
    QList<TFault> faults{
        {"busy", TDbFailure::Busy,
         [&] {
             db->SetBusyTimeout(0);
             other = std::make_unique<TProgramConnection>();
             other->BeginTransaction(); // another till's turn
             if (server) // and the rows it is writing
                 other->ExecSQL(QStringLiteral("LOCK TABLE qor_desk, qor_orders_detail, qor_cart, qor_orders IN EXCLUSIVE MODE"));
         },
         [&] {
             other->Rollback();
             other.reset();
             db->SetBusyTimeout(5000);
         }},
        {"read-only", TDbFailure::ReadOnly,
         [&] { db->ExecSQL(server ? QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY") : QStringLiteral("PRAGMA query_only = 1")); },
         [&] { db->ExecSQL(server ? QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE") : QStringLiteral("PRAGMA query_only = 0")); }},
    };
    if (!server) {
        faults << TFault{"disk full", TDbFailure::Full, [] { faultvfs::failNth(1, true); }, [] { faultvfs::failNth(0, false); }}
               << TFault{"disk error", TDbFailure::DiskError, [] { faultvfs::failNth(1, false); }, [] { faultvfs::failNth(0, false); }};
    } else {
        // The connection goes in the middle of the action's first write.
        faults << TFault{"server gone", TDbFailure::ServerGone,
                         [&] {
                             db->ExecSQL(QStringLiteral("CREATE FUNCTION qor_test_gone() RETURNS trigger LANGUAGE plpgsql AS "
                                                        "$f$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); RETURN NULL; END $f$"));
                             for (const QString &t : written)
                                 db->ExecSQL(QStringLiteral("CREATE TRIGGER qor_test_gone BEFORE INSERT OR UPDATE OR DELETE ON %1 "
                                                            "FOR EACH STATEMENT EXECUTE FUNCTION qor_test_gone()").arg(t));
                         },
                         [&] {
                             TProgramConnection admin;
                             admin.ExecSQL(QStringLiteral("DROP FUNCTION qor_test_gone() CASCADE"));
                         }};
    }
    for (const TFault &fault : faults)
        for (const TAct &action : actions) {
            db->ExecSQL(QStringLiteral("DELETE FROM qor_orders_detail"));
            db->ExecSQL(QStringLiteral("DELETE FROM qor_cart"));
            db->ExecSQL(QStringLiteral("DELETE FROM qor_orders"));
            seat(5);
            auto everything = [] {
                return state(5) + QLatin1Char('|') + joinRows(QStringLiteral("SELECT stat FROM qor_orders_detail ORDER BY id")) + QLatin1Char('|')
                    + col(QStringLiteral("SELECT count(*) FROM qor_cart")) + QLatin1Char('|') + col(QStringLiteral("SELECT nums FROM qor_desk WHERE id = 5"));
            };
            const QString before = everything();
            fault.on();
            QString said;
            try {
                action.run();
            } catch (const std::exception &e) {
                said = QString::fromUtf8(e.what());
            }
            fault.off();
            SCOPED_TRACE(std::string(action.name) + " / " + fault.name + ": " + said.toStdString());
            EXPECT_TRUE(said.endsWith(failureSentence(fault.kind))) << said.toStdString();
            EXPECT_FALSE(said.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << said.toStdString();
            EXPECT_EQ(everything(), before);
        }
}

// Two tills settle the same table, one after the other with a stale window and at the same
// moment: exactly one order, the other till told.
TEST_F(FaultTest, TwoConnectionsSettleATableOnce)
{
    seat(5);
    const TSettlement shown = bill(5);
    TProgramConnection other;
    other.UseDurableJournal();
    EXPECT_GT(deskservice::SettleOrder(*db, shown), 0);
    EXPECT_THROW(deskservice::SettleOrder(other, shown), ESettleError);
    EXPECT_EQ(state(5), kSettled);

    for (int round = 0; round < 10; ++round) {
        const int desk = 10 + round;
        seat(desk);
        const TSettlement s = bill(desk);
        std::atomic<int> settled{0}, refused{0};
        auto till = [&] {
            TProgramConnection mine;
            try {
                if (deskservice::SettleOrder(mine, s) > 0)
                    ++settled;
            } catch (const ESettleError &e) {
                if (e.message() == kBillChanged)
                    ++refused;
            }
        };
        std::thread a(till), b(till);
        a.join();
        b.join();
        EXPECT_EQ(settled.load(), 1) << round;
        EXPECT_EQ(refused.load(), 1) << round;
        EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders WHERE deskid=%1").arg(desk)), QStringLiteral("1"));
    }
}

// The other process of the kill test: settles table after table until it is killed.
TEST(FaultChild, SettleUntilKilled)
{
    const QString folder = qEnvironmentVariable("QORPOS_SETTLE_CHILD");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by FaultTest.KilledWhileSettling";
    setProgramFolder(folder);
    TProgramConnection db;
    db.UseDurableJournal();
    for (int desk = 1000 + QRandomGenerator::global()->bounded(100000);; ++desk) {
        {
            TUnitOfWork unit(db);
            db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, price) VALUES (%1, 'T', 'T', 1, 30)").arg(desk));
            for (int i = 0; i < 3; ++i)
                db.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (deskid, caipinid, title, oneprice, quantity, price, stat) VALUES (%1, 1, 'x', 10, 1, 10, 0)").arg(desk));
            unit.commit();
        }
        TSettlement s;
        s.deskId = desk;
        s.bh = QStringLiteral("T");
        s.now = QStringLiteral("2024-05-01 13:05:09");
        s.total = TMoney::fromCents(3000);
        s.due = TMoney::fromCents(3000);
        s.paytype = TPayType::WeChat; // 微信支付
        TQueryResult t = db.GetTable(QStringLiteral("SELECT id FROM qor_orders_detail WHERE deskid=%1").arg(desk));
        for (; !t.Eof(); t.Next())
            s.lineIds << static_cast<int>(t.FieldAsInteger(0));
        deskservice::SettleOrder(db, s);
    }
}

// The other process of the two-till test: settles the table it is given once, as its window showed it.
TEST(FaultChild, SettleOnce)
{
    const QStringList job = qEnvironmentVariable("QORPOS_SETTLE_ONCE").split(QLatin1Char('|'));
    if (job.size() != 3)
        GTEST_SKIP() << "run by FaultTest.TwoProcessesSettleATableOnce";
    setProgramFolder(job[0]);
    TProgramConnection db;
    db.UseDurableJournal();
    TSettlement s;
    s.deskId = job[1].toInt();
    s.bh = job[1];
    s.now = QStringLiteral("2024-05-01 13:05:09");
    s.total = TMoney::fromCents(3000);
    s.due = TMoney::fromCents(3000);
    s.paytype = TPayType::WeChat; // 微信支付
    for (const QString &id : job[2].split(QLatin1Char(',')))
        s.lineIds << id.toInt();
    try {
        ASSERT_GT(deskservice::SettleOrder(db, s), 0);
    } catch (const ESettleError &e) {
        ASSERT_EQ(e.message(), kBillChanged);
        std::_Exit(3); // told: another till was first (no exit handlers: the code is the answer)
    }
}

TEST_F(FaultTest, TwoProcessesSettleATableOnce)
{
    for (int round = 0; round < 3; ++round) {
        const int desk = 50 + round;
        seat(desk);
        QStringList ids;
        for (int id : bill(desk).lineIds)
            ids << QString::number(id);
        QList<std::shared_ptr<QProcess>> tills;
        for (int i = 0; i < 2; ++i) {
            auto p = std::make_shared<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QORPOS_SETTLE_ONCE"), FDir.path() + QLatin1Char('|') + QString::number(desk) + QLatin1Char('|') + ids.join(QLatin1Char(',')));
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FaultChild.SettleOnce")});
            tills << p;
        }
        QList<int> codes;
        QString said;
        for (const auto &p : tills) {
            ASSERT_TRUE(p->waitForFinished(30000));
            codes << p->exitCode();
            said += QString::fromLocal8Bit(p->readAllStandardOutput()).right(800);
        }
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, (QList<int>{0, 3})) << round << "\n" << said.toStdString();
        EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_orders WHERE deskid=%1").arg(desk)), QStringLiteral("1"));
        EXPECT_EQ(state(desk).section(QLatin1Char('|'), 1), QStringLiteral("1:%1,1:%1,1:%1|0:0").arg(col(QStringLiteral("SELECT id FROM qor_orders WHERE deskid=%1").arg(desk))));
    }
}

// kill -9 at random moments of a settlement loop: the file is sound, every order whole, and no
// free table carries a price.
TEST_F(FaultTest, KilledWhileSettling)
{
    db.reset();
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QORPOS_SETTLE_CHILD"), FDir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FaultChild.SettleUntilKilled")});
        ASSERT_TRUE(child.waitForStarted());
        QThread::msleep(150 + QRandomGenerator::global()->bounded(350));
        child.kill(); // SIGKILL
        child.waitForFinished();
    }
    TProgramConnection look;
    if (!onTestServer()) {
        EXPECT_EQ(look.GetTable(QStringLiteral("PRAGMA integrity_check")).FieldAsString(0), QStringLiteral("ok"));
    }
    EXPECT_GT(look.GetTable(QStringLiteral("SELECT count(*) FROM qor_orders")).FieldAsInteger(0), 0);
    // every order has its three lines, every line settled belongs to an order
    EXPECT_EQ(look.GetTable(QStringLiteral("SELECT count(*) FROM qor_orders o WHERE (SELECT count(*) FROM qor_orders_detail d WHERE d.rootid = o.id) != 3"))
                  .FieldAsInteger(0),
              0);
    EXPECT_EQ(look.GetTable(QStringLiteral("SELECT count(*) FROM qor_orders_detail d WHERE issettle = 1 AND NOT EXISTS (SELECT 1 FROM qor_orders o WHERE o.id = d.rootid)"))
                  .FieldAsInteger(0),
              0);
    EXPECT_EQ(look.GetTable(QStringLiteral("SELECT count(*) FROM qor_desk WHERE stat = 0 AND price != 0")).FieldAsInteger(0), 0);
    EXPECT_EQ(look.GetTable(QStringLiteral("SELECT count(*) FROM qor_desk d WHERE stat = 0 AND EXISTS (SELECT 1 FROM qor_orders_detail l WHERE l.deskid = d.id AND l.issettle = 0)"))
                  .FieldAsInteger(0),
              0);
}

} // namespace
