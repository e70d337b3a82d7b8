// The till's web server over real HTTP on the loopback: the phones' requests checked, the kitchen
// screen let in only from its address or with its key, the streams told within a second, the
// orders accepted on arrival when the shop wants it, and a dining room of phones at once.
#include "web/scan_codes.h"
#include "web/web_orders.h"
#include "web/web_server.h"

#include "common/paths.h"
#include "data/settings_file.h"
#include "people/staff_service.h"
#include "table/table_service.h"
#include "phone_client.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <latch>
#include <thread>

namespace {

// What a test keeps of one HTTP answer after the reply object is gone. Status stays 0 when no HTTP
// answer came, for example after the wait in ask() ran out.
struct TAnswer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray policy; // Content-Security-Policy
    // A body that is no JSON object gives an empty object, so a missing field then reads as an
    // empty text, 0 or an empty list.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// The fixture holds the server, the till's own connection `db` and an HTTP client. A test adjusts
// `settings`, calls start() and then talks to the server with ask(), or with a TEventStream for
// the pushed events, while `db` plays the till and checks what was written. The order matters:
// start() sets `base`, which ask() needs, and later changes to `settings` reach the server only
// through another start().
class WebServerTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        ASSERT_TRUE(createProgramSchema());
        db = openProgramDb();
        // Table 6 has markup in its name on purpose; the printed sheet of codes must show it as
        // text.
        db->ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, sort) VALUES (5, '5号桌', '05', 0, 1), (6, '<b>6</b>号桌', '06', 0, 2)"));
        db->ExecSQL(QStringLiteral("INSERT INTO qor_caipin_class (id, title) VALUES (1, '热菜')"));
        db->ExecSQL(QStringLiteral("INSERT INTO qor_caipin (id, title, price, cid, issku, deleted) VALUES (1, '宫保鸡丁', 29.8, 1, 0, 0), (2, '米饭', 2, 1, 0, 0)"));
        db->ExecSQL(QStringLiteral("INSERT INTO qor_note (id, title, price, cid) VALUES (1, '不要辣', 0, 0)"));
        settings.scan = true;
        settings.kitchen = true;
        settings.address = QStringLiteral("127.0.0.1");
        // Port 0 lets the system choose a free one, so test runs side by side do not collide;
        // start() asks the service which port it got.
        settings.port = 0;
    }
    void TearDown() override { service.stop(); }

    // Can be called again in the same test to apply changed settings; `base` is then built anew,
    // because the port may be another one. A failed assertion leaves only this helper and not the
    // test that called it.
    void start()
    {
        QString error;
        ASSERT_TRUE(service.start(settings, &error)) << error.toStdString();
        base = QStringLiteral("http://127.0.0.1:%1").arg(service.port());
    }
    // The query part for a table, with the code valid at this moment. A test that needs an
    // outdated code keeps the returned text from before the table is cleared.
    QString table(int desk) { return QStringLiteral("d=%1&k=%2").arg(desk).arg(scancodes::TableToken(*db, desk)); }

    // Sends one request and waits in a local event loop, so the test reads like a plain call.
    // Signals that reach this thread in the meantime are delivered during the wait.
    TAnswer ask(const QByteArray &method, const QString &path, const QByteArray &body = {}, const QByteArray &type = "application/json")
    {
        QNetworkRequest request(QUrl(base + path));
        // A null body, the default, sends no Content-Type, while an empty but non-null one would.
        // This is how the GET requests go out without a type.
        if (!body.isNull())
            request.setHeader(QNetworkRequest::ContentTypeHeader, type);
        QNetworkReply *reply = net.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Ends the wait after 15 seconds if the server never answers. The timer is tied to the
        // loop, so it does nothing once the loop is gone.
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
        TAnswer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.contentType = reply->rawHeader("Content-Type");
        a.policy = reply->rawHeader("Content-Security-Policy");
        reply->deleteLater();
        return a;
    }

    std::unique_ptr<TDatabase> db;
    TWebSettings settings;
    TWebService service;
    QNetworkAccessManager net;
    QString base;
};

// Five portions in two lines; the tests below count on 2 of dish 1 and 3 of dish 2, with a listed
// note and a free text on the first.
const QByteArray kTwoDishes = R"({"lines":[{"dish":1,"qty":2,"notes":[1],"note":"少放油"},{"dish":2,"qty":3}]})";

TEST_F(WebServerTest, APhoneSeesTheMenuOrdersAndSeesWhatItOrdered)
{
    start();
    const TAnswer page = ask("GET", QStringLiteral("/t?") + table(5));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.contentType.startsWith("text/html"));
    EXPECT_TRUE(page.body.contains("提交订单"));
    EXPECT_TRUE(page.policy.contains("default-src 'self'"));
    EXPECT_TRUE(ask("GET", QStringLiteral("/static/phone.js")).contentType.startsWith("text/javascript"));

    const QJsonObject menu = ask("GET", QStringLiteral("/api/menu?") + table(5)).json();
    EXPECT_EQ(menu.value(QStringLiteral("desk")).toString(), QStringLiteral("5号桌"));
    ASSERT_EQ(menu.value(QStringLiteral("dishes")).toArray().size(), 2);
    // Prices travel as whole cents: 29.8 in the database is 2980 here, so the phone never adds
    // fractions.
    EXPECT_EQ(menu.value(QStringLiteral("dishes")).toArray()[0].toObject().value(QStringLiteral("price")).toInt(), 2980);

    const TAnswer sent = ask("POST", QStringLiteral("/api/order?") + table(5), kTwoDishes);
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    EXPECT_EQ(sent.json().value(QStringLiteral("state")).toString(), QStringLiteral("已提交，等待服务员确认"));
    EXPECT_EQ(weborders::PendingCounts(*db).value(5), 5);
    const QJsonArray orders = ask("GET", QStringLiteral("/api/table?") + table(5)).json().value(QStringLiteral("orders")).toArray();
    ASSERT_EQ(orders.size(), 1);
    // 2 × 29.80 + 3 × 2.00 = 65.60; the chosen note costs nothing.
    EXPECT_EQ(orders[0].toObject().value(QStringLiteral("total")).toInt(), 2980 * 2 + 200 * 3);

    // 呼叫服务员 reaches the floor's data.
    EXPECT_EQ(ask("POST", QStringLiteral("/api/call?") + table(5), "{}").status, 200);
    EXPECT_TRUE(weborders::Calls(*db).contains(5));
}

// One request that must be turned away. The path holds placeholders because these values are made
// before any test has a database, and so before there is a code to put in.
struct TRefused {
    const char *name;
    QByteArray method;
    QString path; // {5}: table 5's code, {6}: table 6's
    QByteArray body;
    QByteArray type;
    int status;
};

// The base fixture is already a test class, so only the parameter interface is added; deriving
// from TestWithParam as well would bring in the Test base twice.
class WebServerRefusals : public WebServerTest, public ::testing::WithParamInterface<TRefused> {};

TEST_P(WebServerRefusals, AreAnsweredWithoutWritingAnything)
{
    start();
    const TRefused &r = GetParam();
    QString path = r.path;
    path.replace(QStringLiteral("{5}"), table(5)).replace(QStringLiteral("{6}"), table(6));
    // {6k} is the bare code without its table number, so that a path can pair table 5 with the
    // code of table 6.
    path.replace(QStringLiteral("{6k}"), scancodes::TableToken(*db, 6));
    const TAnswer a = ask(r.method, path, r.body, r.type);
    EXPECT_EQ(a.status, r.status) << a.body.toStdString();
    EXPECT_FALSE(a.body.contains("/etc") || a.body.contains("root:"));
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT count(*) FROM qor_web_order")), QStringLiteral("0"));
    // A call for the waiter is a time on the table's row, not an order, so it needs its own check
    // that nothing was written.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT count(*) FROM qor_desk WHERE calltime <> 0")), QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(
    Web, WebServerRefusals,
    ::testing::Values(TRefused{"NoToken", "POST", QStringLiteral("/api/order?d=5"), kTwoDishes, "application/json", 403},
                      TRefused{"AnotherTablesToken", "POST", QStringLiteral("/api/order?d=5&k={6k}"), kTwoDishes, "application/json", 403},
                      TRefused{"NotATable", "POST", QStringLiteral("/api/order?d=5%20OR%201=1&k=x"), kTwoDishes, "application/json", 403},
                      TRefused{"CallWithoutToken", "POST", QStringLiteral("/api/call?d=5&k=abc"), "{}", "application/json", 403},
                      TRefused{"NotJson", "POST", QStringLiteral("/api/order?{5}"), kTwoDishes, "text/plain", 415},
                      TRefused{"TooBig", "POST", QStringLiteral("/api/order?{5}"), QByteArray(70 * 1024, ' '), "application/json", 413},
                      TRefused{"DishOffTheMenu", "POST", QStringLiteral("/api/order?{5}"), R"({"lines":[{"dish":9,"qty":1}]})", "application/json", 409},
                      TRefused{"APathOutOfThePages", "GET", QStringLiteral("/static/../../../../etc/passwd"), QByteArray(), "", 404},
                      TRefused{"AnEncodedPath", "GET", QStringLiteral("/static/%2e%2e%2fweb_server.cpp"), QByteArray(), "", 404},
                      TRefused{"OrderByGet", "GET", QStringLiteral("/api/order?{5}"), QByteArray(), "", 404},
                      TRefused{"KitchenWithoutKey", "GET", QStringLiteral("/api/kitchen/lines"), QByteArray(), "", 403},
                      TRefused{"KitchenWrongKey", "POST", QStringLiteral("/api/kitchen/served?key=guess"), R"({"lines":[1]})", "application/json", 403},
                      TRefused{"CodesWithoutKey", "GET", QStringLiteral("/codes"), QByteArray(), "", 403}),
    [](const auto &info) { return std::string(info.param.name); });

// A write the database refuses (a full disk), or a file another till holds past the wait: every
// phone of the turn is told, nothing of its order is written, and sent again it goes through.
TEST_F(WebServerTest, AnOrderTheDatabaseCannotTakeIsToldAndWritesNothing)
{
    start();
    // The refusal sits on the lines' table and not on the orders'. An order row left behind
    // without its lines would therefore show in the count below.
    refuseWrites(*db, QStringLiteral("diskfull"), QStringLiteral("INSERT"), QStringLiteral("qor_web_order_line"), QStringLiteral("database or disk is full"));
    const TAnswer refused = ask("POST", QStringLiteral("/api/order?") + table(5), kTwoDishes);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.json().value(QStringLiteral("error")).toString(), QStringLiteral("收银系统暂时无法保存订单，请稍后再试或呼叫服务员"));
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT count(*) FROM qor_web_order")), QStringLiteral("0"));
    allowWrites(*db, QStringLiteral("diskfull"), QStringLiteral("qor_web_order_line"));
    EXPECT_EQ(ask("POST", QStringLiteral("/api/order?") + table(5), kTwoDishes).status, 200);

    // BEGIN IMMEDIATE is SQLite's way of taking the write lock at once, so this half is left out
    // on a database server.
    if (!onTestServer()) {
        TProgramConnection other;
        other.ExecSQL(QStringLiteral("BEGIN IMMEDIATE")); // another till writing, for longer than the wait
        const TAnswer busy = ask("POST", QStringLiteral("/api/order?") + table(5), kTwoDishes);
        // The lock has to be released before the next order is sent, or that one would be turned
        // away as well.
        other.ExecSQL(QStringLiteral("ROLLBACK"));
        EXPECT_EQ(busy.status, 503);
        EXPECT_EQ(ask("POST", QStringLiteral("/api/order?") + table(5), kTwoDishes).status, 200);
    }
    // The join gives one row per line, two for each order. Two orders were accepted with the
    // locked part, making 4:2, and one without it, making 2:1; a refused order that had left
    // something would raise these numbers.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT count(*), count(DISTINCT o.id) FROM qor_web_order o JOIN qor_web_order_line l ON l.orderid = o.id")),
              onTestServer() ? QStringLiteral("2:1") : QStringLiteral("4:2"));
}

TEST_F(WebServerTest, ASettledTablesOldCodeIsRefused)
{
    start();
    // Kept as text before the table is cleared; calling table(5) again afterwards gives the new
    // code.
    const QString old = table(5);
    ASSERT_EQ(ask("POST", QStringLiteral("/api/order?") + old, kTwoDishes).status, 200);
    weborders::Accept(*db, weborders::Pending(*db, 5).first().id);
    // Clearing names the ids of the lines on the bill, here both lines of the accepted order.
    deskservice::ClearDesk(*db, 5, {deskservice::LoadLines(*db, 5).lines[0].id, deskservice::LoadLines(*db, 5).lines[1].id});
    const TAnswer refused = ask("POST", QStringLiteral("/api/order?") + old, kTwoDishes);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.json().value(QStringLiteral("error")).toString(), QStringLiteral("此二维码已失效，请扫描桌上的新二维码"));
    // Reading is refused like ordering: neither the menu nor the page itself opens with the old
    // code.
    EXPECT_EQ(ask("GET", QStringLiteral("/api/menu?") + old).status, 403);
    EXPECT_EQ(ask("GET", QStringLiteral("/t?") + old).status, 403);
    EXPECT_EQ(ask("POST", QStringLiteral("/api/order?") + table(5), kTwoDishes).status, 200); // the new code
}

// The stream's events as they arrive on a raw connection.
class TEventStream {
public:
    TEventStream(quint16 port, const QByteArray &path)
    {
        FSocket.connectToHost(QStringLiteral("127.0.0.1"), port);
        FSocket.waitForConnected(2000);
        FSocket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
    }
    // The next event's data within the time, or empty.
    QJsonObject next(int withinMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < withinMs) {
            // The buffer is searched before the socket is read, because one read may bring several
            // events and the later ones are still waiting here.
            const qsizetype end = FBuffer.indexOf("\n\n");
            if (end >= 0) {
                const QByteArray block = FBuffer.left(end);
                FBuffer.remove(0, end + 2);
                const qsizetype data = block.indexOf("data: ");
                if (data >= 0)
                    return QJsonDocument::fromJson(block.mid(data + 6)).object();
                // A block without data, such as a comment sent to keep the connection open, is
                // dropped, and the search goes on within the same time limit.
                continue;
            }
            // Short waits of 50 ms let the loop look at the clock often enough to keep close to
            // the caller's limit.
            FSocket.waitForReadyRead(50);
            FBuffer += FSocket.readAll();
        }
        return {};
    }
    // Waits up to 40 × 50 ms, about two seconds, for the header. Whatever came after it stays in
    // the buffer, since the first event may arrive in the same read.
    QByteArray head()
    {
        for (int i = 0; i < 40 && !FBuffer.contains("\r\n\r\n"); ++i) {
            FSocket.waitForReadyRead(50);
            FBuffer += FSocket.readAll();
        }
        const qsizetype end = FBuffer.indexOf("\r\n\r\n");
        const QByteArray h = FBuffer.left(end);
        FBuffer.remove(0, end + 4);
        return h;
    }

private:
    QTcpSocket FSocket;
    QByteArray FBuffer;
};

TEST_F(WebServerTest, TheKitchenScreenSeesTheTillsLinesWithinASecondAndBumpsThem)
{
    // The address is named before start(), so the kitchen requests below need no key.
    settings.kitchenAllowed = {QStringLiteral("127.0.0.1")};
    start();
    TEventStream kitchen(service.port(), "/api/kitchen/events?station=0");
    EXPECT_TRUE(kitchen.head().contains("text/event-stream"));
    // The stream opens with the present state, here no lines. It is taken off first so that the
    // next event read is the one the Accept causes.
    EXPECT_TRUE(kitchen.next(2000).value(QStringLiteral("lines")).toArray().isEmpty());

    // Accepted at the till, on the till's own connection.
    ASSERT_EQ(ask("POST", QStringLiteral("/api/order?") + table(5), kTwoDishes).status, 200);
    QElapsedTimer told;
    // The clock starts before the Accept, so the second allowed covers the till's write as well as
    // the way to the screen.
    told.start();
    weborders::Accept(*db, weborders::Pending(*db, 5).first().id);
    const QJsonArray lines = kitchen.next(1000).value(QStringLiteral("lines")).toArray();
    EXPECT_LT(told.elapsed(), 1000);
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject first = lines[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("desk")).toString(), QStringLiteral("5号桌"));
    // Index 1 is the guest's own text, since the listed note comes before it.
    EXPECT_EQ(first.value(QStringLiteral("notes")).toArray()[1].toObject().value(QStringLiteral("title")).toString(), QStringLiteral("少放油"));

    // Bumped on the screen: 已出菜 on the table's lines, and the screen hears it.
    const TAnswer bumped = ask("POST", QStringLiteral("/api/kitchen/served"), QJsonDocument(QJsonObject{{QStringLiteral("lines"), QJsonArray{first.value(QStringLiteral("id"))}}}).toJson());
    EXPECT_EQ(bumped.json().value(QStringLiteral("served")).toInt(), 1);
    // Only the line whose id was sent is served; the other still waits with 0.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT stat FROM qor_orders_detail ORDER BY id")), QStringLiteral("3,0"));
    EXPECT_EQ(kitchen.next(1000).value(QStringLiteral("lines")).toArray().size(), 1);

    // With the shop's key, from an address not named.
    settings.kitchenAllowed = {};
    start();
    // The key is made while the server is running and works at once, so the server does not rely
    // on a key read when it started.
    const QString key = scancodes::NewKitchenKey(*db);
    EXPECT_EQ(ask("GET", QStringLiteral("/api/kitchen/lines?station=0&key=") + key).json().value(QStringLiteral("lines")).toArray().size(), 1);
    const TAnswer sheet = ask("GET", QStringLiteral("/codes?key=") + key);
    EXPECT_EQ(sheet.status, 200);
    EXPECT_TRUE(sheet.body.contains("&lt;b&gt;6&lt;/b&gt;号桌")) << "a table's name is text on the sheet, never markup";
    // One drawn code for each table, and there are two tables.
    EXPECT_EQ(sheet.body.count("<svg"), 2);
}

TEST_F(WebServerTest, APhoneHearsWithinASecondOfADishGoneAndItsTablesLines)
{
    start();
    TEventStream phone(service.port(), (QStringLiteral("/api/events?") + table(5)).toLatin1());
    phone.head();
    const QJsonObject first = phone.next(2000);
    // The menu field is compared only for equality: it is a text that changes when the menu does,
    // and the phone then fetches the menu again through /api/menu.
    const QString menu = first.value(QStringLiteral("menu")).toString();
    EXPECT_FALSE(menu.isEmpty());
    EXPECT_TRUE(first.value(QStringLiteral("table")).toObject().value(QStringLiteral("lines")).toArray().isEmpty());

    // Taken off the menu by another till (a write this server's process never announced).
    TProgramConnection other;
    // The write goes straight to the database through a separate connection, so the server can
    // learn of it only from the database itself.
    other.ExecSQL(QStringLiteral("UPDATE qor_caipin SET deleted = 1 WHERE id = 2"));
    QElapsedTimer told;
    told.start();
    const QJsonObject gone = phone.next(1000);
    EXPECT_LT(told.elapsed(), 1000);
    EXPECT_NE(gone.value(QStringLiteral("menu")).toString(), menu);
    EXPECT_EQ(ask("GET", QStringLiteral("/api/menu?") + table(5)).json().value(QStringLiteral("dishes")).toArray().size(), 1);

    // The table's own lines, confirmed at the till.
    ASSERT_EQ(ask("POST", QStringLiteral("/api/order?") + table(5), R"({"lines":[{"dish":1,"qty":1}]})").status, 200);
    // This event is read off here so that the loop below starts with what follows the Accept.
    phone.next(1000); // its order, pending
    weborders::Accept(*db, weborders::Pending(*db, 5).first().id);
    QJsonObject accepted;
    // Accepting may reach the phone in more than one event, so up to three are read until one has
    // lines.
    for (int i = 0; i < 3 && accepted.value(QStringLiteral("table")).toObject().value(QStringLiteral("lines")).toArray().isEmpty(); ++i)
        accepted = phone.next(1000);
    const QJsonArray lines = accepted.value(QStringLiteral("table")).toObject().value(QStringLiteral("lines")).toArray();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("待制作"));

    // Cleared at the till: the phone is told its code is out of date.
    deskservice::ClearDesk(*db, 5, {deskservice::LoadLines(*db, 5).lines[0].id});
    QJsonObject expired;
    // Other events may still come before the notice, so they are passed over; `expired` stays
    // empty until an event has that field.
    for (int i = 0; i < 3 && expired.isEmpty(); ++i)
        if (const QJsonObject e = phone.next(1000); e.contains(QStringLiteral("expired")))
            expired = e;
    EXPECT_EQ(expired.value(QStringLiteral("expired")).toString(), QStringLiteral("此二维码已失效，请扫描桌上的新二维码"));
}

TEST_F(WebServerTest, AShopThatAcceptsOnArrivalSendsTheLinesToTheKitchenAtOnce)
{
    // With an account present, accepting needs somebody signed in. Nobody is, so the order gets
    // through only if the server acts in its own role.
    db->ExecSQL(QStringLiteral("INSERT INTO qor_admin (id, username, truename, tid, isjob) VALUES (1, 'li', '李', 2, 1)"));
    settings.autoAccept = true;
    start();
    // The spy has to be listening before the order is sent, or the signal could pass unseen.
    QSignalSpy accepted(&service, &TWebService::linesAccepted);
    const TAnswer sent = ask("POST", QStringLiteral("/api/order?") + table(5), kTwoDishes);
    EXPECT_EQ(sent.json().value(QStringLiteral("state")).toString(), QStringLiteral("已接单"));
    // The signal may already have come while ask() ran its event loop. wait() counts only a new
    // one, so waiting without this check could run into the time limit.
    if (accepted.isEmpty()) {
        ASSERT_TRUE(accepted.wait(2000));
    }
    EXPECT_EQ(accepted[0][0].toInt(), 5);
    EXPECT_EQ(accepted[0][1].value<QList<int>>().size(), 2);
    // The table was free, so this order opened it and did not add to an existing bill.
    EXPECT_FALSE(accepted[0][2].toBool());
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT stat FROM qor_desk WHERE id = 5")), QStringLiteral("1"));
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT DISTINCT staffname FROM qor_orders_detail")), QStringLiteral("扫码点餐"));
    // The role the server used leaves nobody signed in afterwards.
    EXPECT_FALSE(people::signedIn().has_value());
}

TEST_F(WebServerTest, AHundredPhonesOnFiftyTablesOrderAtOnceAndEveryOrderArrivesOnce)
{
    // Tables 100 to 149 are added beside the fixture's two, so the counts at the end belong to
    // these phones alone.
    for (int desk = 100; desk < 150; ++desk)
        db->ExecSQL(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat) VALUES (?, ?, ?, 0)"), {qint64(desk), QStringLiteral("T%1").arg(desk), QString::number(desk)});
    start();
    QList<QByteArray> targets;
    // Two neighbouring phones share a table: 0 and 1 sit at 100, 98 and 99 at 149. The paths are
    // prepared here, so the threads never touch the test's database connection.
    for (int phone = 0; phone < 100; ++phone)
        targets << (QStringLiteral("/api/order?") + table(100 + phone / 2)).toLatin1();
    // The list has its full length before the threads start and each thread writes only its own
    // place, so no lock is needed.
    std::vector<TTimedAnswer> answers(100);
    std::latch ready(100);
    std::vector<std::thread> phones;
    // The phone's number is captured by value, because the loop variable goes on changing while
    // the threads run. Quantities go from 1 to 99 to stay within the limit, so phone 99 orders 1
    // again like phone 0, but at another table.
    for (int phone = 0; phone < 100; ++phone)
        phones.emplace_back([&, phone] {
            // Each phone its own dish count, so every order can be found by it.
            const QByteArray body = QStringLiteral(R"({"lines":[{"dish":1,"qty":%1},{"dish":2,"qty":1}]})").arg(phone % 99 + 1).toLatin1();
            // Each thread waits here until the hundredth has arrived, so the orders really meet at
            // the server and do not trickle in as the threads are created.
            ready.arrive_and_wait();
            answers[phone] = postOrder(service.port(), targets[phone], body);
        });
    // Only after the joins are the answers complete and may be read by this thread.
    for (std::thread &t : phones)
        t.join();
    // How long they took is bench_web's to measure; here every phone is answered.
    for (const TTimedAnswer &a : answers)
        EXPECT_EQ(a.status, 200);

    // Every order once, on its table, none lost.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT count(*), count(DISTINCT deskid) FROM qor_web_order")), QStringLiteral("100:50"));
    // Two lines for each of the 100 orders.
    EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT count(*) FROM qor_web_order_line")), QStringLiteral("200"));
    // Table and quantity together name one phone: the two at a table differ by one portion, as
    // phone 0 with 1 and phone 1 with 2 at table 100. Finding 1 each time shows that no order was
    // lost, doubled or put on another table.
    for (int phone = 0; phone < 100; ++phone)
        EXPECT_EQ(joinRows(*db, QStringLiteral("SELECT count(*) FROM qor_web_order o JOIN qor_web_order_line l ON l.orderid = o.id "
                                               "WHERE o.deskid = %1 AND l.caipinid = 1 AND l.quantity = %2")
                                    .arg(100 + phone / 2)
                                    .arg(phone % 99 + 1)),
                  QStringLiteral("1"));
}

} // namespace
