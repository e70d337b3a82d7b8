// A guests' order from a real browser at a phone's size to the kitchen's screen, through the real
// windows of the till: the code scanned, two dishes ordered with a note, 已提交; the card shows the
// order, the waiter accepts it in the table's window; the kitchen's screen shows the lines, a tap
// marks one out and the table's window says 已出菜; after the bill the old code orders nothing.
#include "apptest.h"
#include "fakeprinter.h"

#include "app/main_window.h"
#include "app/window_registry.h"
#include "common/notice.h"
#include "common/paths.h"
#include "data/database.h"
#include "table/table_service_window.h"
#include "web/scan_codes.h"
#include "web/scan_window.h"
#include "web/web_orders.h"
#include "web/web_server.h"
#include "web/web_settings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

bool waitFor(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The browser, one step at a time: a line in, a line back.
class TBrowser {
public:
    TBrowser(const QString &phoneUrl, const QString &shots)
    {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QORPOS_TEST_SOURCE_DIR "/web/browser_flow.py"), phoneUrl, shots});
    }
    ~TBrowser()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.write("quit\n");
            if (!FProcess.waitForFinished(10000))
                FProcess.kill();
        }
    }
    QString next(int ms = 60000)
    {
        waitFor([this] {
            FOut += FProcess.readAllStandardOutput();
            return FOut.contains('\n') || FProcess.state() == QProcess::NotRunning;
        }, ms);
        const qsizetype end = FOut.indexOf('\n');
        if (end < 0)
            return QStringLiteral("fail: no answer (%1)").arg(QString::fromUtf8(FOut));
        const QString line = QString::fromUtf8(FOut.left(end));
        FOut.remove(0, end + 1);
        return line;
    }
    QString step(const QString &line)
    {
        FProcess.write(line.toUtf8() + '\n');
        return next();
    }

private:
    QProcess FProcess;
    QByteArray FOut;
};

class WebBrowserTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        SKIP_ON_SERVER("the browser's flow is the same on either engine; the services are tested on both");
        if (!QFile::exists(QStringLiteral("/usr/bin/chromium")) || !QFile::exists(QStringLiteral("/usr/bin/chromedriver")))
            FAIL() << "chromium and chromium-driver are not installed (scripts/deps installs them)";
        TMainWindowTest::SetUp();
        exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, cid, sort) VALUES (1, '宫保鸡丁', 29.8, 0, 1), (2, '米饭', 2, 0, 2)"));
        exec(QStringLiteral("INSERT INTO qor_note (id, title, price, cid) VALUES (1, '不要辣', 0, 0)"));
        exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, sort) VALUES (5, '5号桌', '05', 0, 1)"));
        QTcpServer probe; // a port nobody uses now
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QFile ini(inipath);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Setting]\nbox_autoprint=0\n[Payment]\ndefault=7\n[Web]\nscan=1\nkitchen=1\naddress=127.0.0.1\nport=%1\n").arg(port).toUtf8());
    }
};

TEST_F(WebBrowserTest, AGuestsOrderGoesFromThePhoneThroughTheTillToTheKitchen)
{
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    ASSERT_FALSE(main->terminateRequested());
    main->show();
    windows.applyWebSettings();
    ASSERT_TRUE(windows.webService()->running());
    const QString base = windows.webService()->baseUrl();
    const QString phoneUrl = tableCodeUrl(base, 5, scancodes::TableToken(main->database(), 5));
    TBrowser browser(phoneUrl, QStringLiteral(QORPOS_TEST_BINARY_DIR));
    ASSERT_EQ(browser.next(), QStringLiteral("ready"));

    // Scanned and ordered on the phone.
    const QString ordered = browser.step(QStringLiteral("order"));
    ASSERT_TRUE(ordered.startsWith(QStringLiteral("ok 已提交，等待服务员确认"))) << ordered.toStdString();
    EXPECT_TRUE(ordered.endsWith(QStringLiteral("width=360"))) << "the page fits a 360 px phone: " << ordered.toStdString();

    // The card says so; the waiter opens the table and accepts it.
    auto *card = qobject_cast<TDeskCard *>(main->FindDeskGroupBox(5));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(waitFor([card] { return card->askingText() == QStringLiteral("扫码 3"); })) << card->askingText().toStdString();
    TForm_desk_open *desk = windows.form_desk_open();
    desk->openFor(5);
    auto *scan = desk->findChild<QPushButton *>(QStringLiteral("btnScanOrders"));
    ASSERT_TRUE(scan->isVisible());
    EXPECT_EQ(scan->text(), QStringLiteral("扫码订单 3 份待确认"));
    QTimer::singleShot(200, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnAcceptOrders")), Qt::LeftButton);
    });
    QTest::mouseClick(scan, Qt::LeftButton);
    EXPECT_FALSE(scan->isVisible());
    ASSERT_EQ(desk->tblRows->rowCount(), 2);
    EXPECT_EQ(desk->tblRows->item(1, 0)->text(), QStringLiteral("米饭（不要辣、少放盐）"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT title, quantity, stat FROM qor_orders_detail ORDER BY id")), QStringLiteral("宫保鸡丁:1:0,米饭:2:0"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat, price FROM qor_desk WHERE id = 5")), QStringLiteral("1:33.8"));
    EXPECT_TRUE(waitFor([card] { return card->askingText().isEmpty(); }));

    // The kitchen's screen, with the shop's key: both lines, the note; a tap marks one out.
    const QString key = scancodes::NewKitchenKey(main->database());
    const QString bumped = browser.step(QStringLiteral("kitchen %1/kitchen?station=0&key=%2 宫保鸡丁").arg(base, key));
    ASSERT_TRUE(bumped.startsWith(QStringLiteral("ok lines=2 left=1"))) << bumped.toStdString();
    EXPECT_TRUE(bumped.contains(QStringLiteral("少放盐"))) << bumped.toStdString();
    EXPECT_TRUE(waitFor([desk] { return desk->tblRows->item(0, 4)->text() == QStringLiteral("已出菜"); }))
        << desk->tblRows->item(0, 4)->text().toStdString();
    EXPECT_EQ(desk->tblRows->item(1, 4)->text(), QStringLiteral("待制作"));

    // Settled at the till: the phone's code of the evening orders nothing more.
    desk->edtReceived->setText(QStringLiteral("50"));
    answer({true});
    QTest::mouseClick(desk->findChild<QPushButton *>(QStringLiteral("btnSettle")), Qt::LeftButton);
    EXPECT_EQ(joinRows(QStringLiteral("SELECT stat FROM qor_desk WHERE id = 5")), QStringLiteral("0"));
    const QString refused = browser.step(QStringLiteral("expired"));
    EXPECT_EQ(refused, QStringLiteral("ok 此二维码已失效，请扫描桌上的新二维码 status=403"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT count(*) FROM qor_web_order")), QStringLiteral("1"));
}

// The A4 sheet's codes, read back from the printed page as a phone's camera would: one for every
// table, each its table's address with its current token.
using GuestsAtTheTillTest = TMainWindowTest;

// 呼叫服务员 from a phone: the card shows it, the floor says it (the card may be under a window),
// and the table's window, opened, answers it.
TEST_F(GuestsAtTheTillTest, AGuestsCallIsToldOnTheFloorAndAnsweredAtTheTable)
{
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, sort) VALUES (3, '3号桌', '03', 0, 1)"));
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    main->show();
    weborders::Call(main->database(), 3, QDateTime::currentDateTime());
    auto *card = qobject_cast<TDeskCard *>(main->FindDeskGroupBox(3));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->askingText(), QStringLiteral("呼叫"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("3号桌 呼叫服务员"));
    windows.form_desk_open()->openFor(3);
    EXPECT_TRUE(card->askingText().isEmpty());
    EXPECT_EQ(joinRows(QStringLiteral("SELECT calltime FROM qor_desk WHERE id = 3")), QStringLiteral("0"));
}

TEST_F(GuestsAtTheTillTest, EveryTableOfTheCodesSheetScansToItsOwnAddress)
{
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, sort) VALUES (3, '3号桌', '03', 0, 1), (4, '4号桌', '04', 0, 2), (9, '包间', '09', 0, 3)"));
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    TForm_scan *scan = windows.form_scan();
    const QString pdf = path(QStringLiteral("codes.pdf"));
    QString error;
    ASSERT_TRUE(scan->writeCodesSheet(pdf, &error)) << error.toStdString();
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), pdf, path(QStringLiteral("page"))});
    ASSERT_TRUE(render.waitForFinished(30000));
    QProcess scanner;
    scanner.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), path(QStringLiteral("page-1.png"))});
    ASSERT_TRUE(scanner.waitForFinished(30000));
    QStringList read = QString::fromUtf8(scanner.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    read.sort();
    TDatabase &db = windows.form_main()->database();
    const QString base = TWebSettings::Load().baseUrl();
    QStringList wanted;
    for (int desk : {3, 4, 9})
        wanted << tableCodeUrl(base, desk, scancodes::TableToken(db, desk));
    wanted.sort();
    EXPECT_EQ(read, wanted);
}

// A shop that accepts the phones' orders on arrival, its station's printer taking the connection and
// never reading: the phone hears 已接单 at once, the lines are on the table, and the ticket that did
// not print is said and kept in 最近小票 to print again.
TEST_F(GuestsAtTheTillTest, AnOrderAcceptedOnArrivalIsNotHeldByAPrinterThatNeverReads)
{
    TNetworkPrinter wok(TPrinterState::NeverReads);
    exec(QStringLiteral("INSERT INTO qor_desk (id, title, bh, stat, sort) VALUES (5, '5号桌', '05', 0, 1)"));
    exec(QStringLiteral("INSERT INTO qor_caipin_class (id, title, sort) VALUES (1, '热菜', 1)"));
    exec(QStringLiteral("INSERT INTO qor_caipin (id, title, price, cid) VALUES (1, '宫保鸡丁', 29.8, 1)"));
    exec(QStringLiteral("INSERT INTO qor_station (id, title, printer, paper) VALUES (1, '热菜', '%1', 80)").arg(wok.address()));
    exec(QStringLiteral("UPDATE qor_caipin_class SET stationid = 1"));
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    {
        QFile ini(inipath);
        ASSERT_TRUE(ini.open(QIODevice::Append)); // after what the folder has (on the server, its database)
        ini.write(QStringLiteral("\n[Setting]\nbox_kitchenauto=1\n[Web]\nscan=1\nautoaccept=1\naddress=127.0.0.1\nport=%1\n").arg(port).toUtf8());
    }
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    Tform_main *main = windows.form_main();
    main->show();
    windows.applyWebSettings();
    ASSERT_TRUE(windows.webService()->running());

    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(tableCodeUrl(windows.webService()->baseUrl(), 5, scancodes::TableToken(main->database(), 5)).replace(QStringLiteral("/t?"), QStringLiteral("/api/order?"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QElapsedTimer answered;
    answered.start();
    QNetworkReply *reply = net.post(request, QByteArray(R"({"lines":[{"dish":1,"qty":2}]})"));
    ASSERT_TRUE(waitFor([reply] { return reply->isFinished(); }, 5000));
    EXPECT_LT(answered.elapsed(), 1000);
    const QByteArray body = reply->readAll();
    EXPECT_TRUE(body.contains("已接单")) << body.toStdString();
    reply->deleteLater();
    EXPECT_EQ(joinRows(QStringLiteral("SELECT title, quantity FROM qor_orders_detail WHERE deskid = 5")), QStringLiteral("宫保鸡丁:2"));

    EXPECT_TRUE(waitFor([] { return laymsgLastText().contains(QStringLiteral("已保存在最近小票")); }, 20000)) << laymsgLastText().toStdString();
    EXPECT_TRUE(laymsgLastText().startsWith(QStringLiteral("热菜厨房单"))) << laymsgLastText().toStdString();
    EXPECT_EQ(joinRows(QStringLiteral("SELECT kind, deskid FROM qor_ticket_log WHERE state <> 1")), QStringLiteral("厨房单·热菜:5"));
}

} // namespace
