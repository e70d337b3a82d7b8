#include "escpos.h"
#include "ticketshop.h"
#include "myprint.h"
#include "rawprinter.h"
#include "testsupport.h"
#include "tickets.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QStringDecoder>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// What a receipt printer would make of the bytes: its printed lines (double-size lines count
// twice as wide), cuts and drawer pulses.
struct TPrinted {
    QStringList lines;
    QList<int> widths; // in character cells, double size counted double
    int cuts = 0;
    int pulses = 0;
    bool startsWithInit = false;
};

TPrinted decode(const QByteArray &job)
{
    TPrinted out;
    out.startsWithInit = job.startsWith(escpos::init());
    QStringDecoder gb("GB18030");
    QByteArray text;
    int scale = 1;
    auto flush = [&] {
        const QString line = gb(text);
        out.lines << line;
        out.widths << escpos::displayWidth(line) * scale;
        text.clear();
    };
    for (qsizetype i = 0; i < job.size(); ++i) {
        const char c = job[i];
        if (c == 0x1b && i + 1 < job.size()) {
            const char op = job[i + 1];
            if (op == '@')
                i += 1;
            else if (op == 'p') {
                ++out.pulses;
                i += 4;
            } else
                i += 2; // E n, a n, d n
        } else if (c == 0x1d && i + 1 < job.size()) {
            if (job[i + 1] == 'V') {
                ++out.cuts;
                i += 3;
            } else if (job[i + 1] == '!') {
                scale = (static_cast<unsigned char>(job[i + 2]) >> 4) + 1;
                i += 2;
            } else
                i += 2;
        } else if (c == '\n') {
            flush();
        } else {
            text += c;
        }
    }
    return out;
}

QString ticket()
{
    const TTicketSettings s = exampleShop();
    const QList<TTicketLine> lines{{QStringLiteral("秘制招牌红烧肉配特色手工面条加卤蛋和时令青菜双人套餐再加一份米饭和例汤"), QStringLiteral("2"), 117.6, 0},
                                   {QStringLiteral("香辣虾"), QStringLiteral("1"), 46, 7},
                                   {QStringLiteral("宫保鸡丁"), QStringLiteral("10"), 298, 0}};
    return BuildCustomerTicket(s, QStringLiteral("05"), lines, QDateTime(QDate(2024, 5, 1), QTime(13, 5)));
}

class EscPosPaperTest : public ::testing::TestWithParam<int> {};

TEST_P(EscPosPaperTest, TheTicketFitsThePaperAndIsCutOnce)
{
    const int columns = escpos::columnsFor(GetParam());
    QByteArray job;
    ASSERT_EQ(RenderEscPos(ticket(), columns, job), kPrintDone);
    const TPrinted p = decode(job);
    EXPECT_TRUE(p.startsWithInit);
    EXPECT_EQ(p.cuts, 1);
    EXPECT_EQ(p.pulses, 0);
    EXPECT_TRUE(job.endsWith(escpos::cut()));
    for (int i = 0; i < p.lines.size(); ++i)
        EXPECT_LE(p.widths[i], columns) << p.lines[i].toStdString();
    EXPECT_TRUE(p.lines.contains(QStringLiteral("合计：￥415.60")));
    EXPECT_TRUE(p.lines.contains(QString(columns, QLatin1Char('-'))));
    // The long name wraps; its quantity and amount stand whole at the right of its first line.
    const QString first = p.lines.filter(QStringLiteral("秘制")).value(0);
    EXPECT_TRUE(first.endsWith(QStringLiteral("117.60"))) << first.toStdString();
    EXPECT_TRUE(p.lines.filter(QStringLiteral("例汤")).size() == 1);
    // A returned line says so.
    EXPECT_EQ(p.lines.filter(QStringLiteral("香辣虾(退)")).size(), 1);
    EXPECT_EQ(RenderEscPos(QStringLiteral("not a layout"), columns, job), kPrintBadLayout);
}

// Amounts from a cent to 99,999,999.99 and names of characters that are one cell in Unicode but
// full-width on the printer: every line fits the paper as the printer counts it, and every amount
// and the total stand whole on one line.
TEST_P(EscPosPaperTest, AmountsAreNeverCutAndWideSignsAreCountedAsPrinted)
{
    const int columns = escpos::columnsFor(GetParam());
    EXPECT_EQ(escpos::displayWidth(QStringLiteral("×·①℃")), 8);
    EXPECT_EQ(escpos::displayWidth(QStringLiteral("𠮷a")), 3);
    const TTicketSettings s = exampleShop();
    QList<TTicketLine> lines;
    const char *names[] = {"鱼", "啤酒×2", "牛肉·半斤", "套餐①", "热饮45℃", "𠮷野家定食配小菜和味噌汤"};
    const double amounts[] = {0.01, 9.99, 1288, 2576, 12345, 99999999.99};
    for (int i = 0; i < 6; ++i)
        lines.append({QString::fromUtf8(names[i]), QStringLiteral("1"), amounts[i], 0});
    QByteArray job;
    ASSERT_EQ(RenderEscPos(BuildCustomerTicket(s, QStringLiteral("05"), lines, QDateTime(QDate(2024, 5, 1), QTime(13, 5))), columns, job), kPrintDone);
    const TPrinted p = decode(job);
    for (int i = 0; i < p.lines.size(); ++i)
        EXPECT_LE(p.widths[i], columns) << p.lines[i].toStdString();
    for (const char *amount : {"0.01", "9.99", "1288.00", "2576.00", "12345.00", "99999999.99"}) {
        const QStringList with = p.lines.filter(QRegularExpression(QStringLiteral("(^|\\s)%1$").arg(QRegularExpression::escape(QString::fromLatin1(amount)))));
        EXPECT_EQ(with.size(), 1) << amount;
    }
    EXPECT_TRUE(p.lines.contains(QStringLiteral("合计：￥100016218.99"))) << p.lines.join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Paper, EscPosPaperTest, ::testing::Values(58, 80));

// A printer on a network port, as a thread with a plain socket: it records, stops reading, or
// hangs up half way.
class TFakePrinter {
public:
    enum class TMode { Record, NeverRead, HangUp };
    explicit TFakePrinter(TMode mode) : FMode(mode)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &len);
        FPort = ntohs(a.sin_port);
        ::listen(FListen, 1);
        FThread = std::thread([this] { run(); });
    }
    ~TFakePrinter()
    {
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        ::close(FListen);
        FThread.join();
    }
    QString address() const { return QStringLiteral("escpos://127.0.0.1:%1").arg(FPort); }
    QByteArray received()
    {
        FThread.join();
        FThread = std::thread([] {});
        return FBytes;
    }

private:
    void run()
    {
        const int c = ::accept(FListen, nullptr, nullptr);
        if (c < 0)
            return;
        if (FMode == TMode::NeverRead) {
            while (!FStop)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                FBytes.append(buf, static_cast<int>(n));
                if (FMode == TMode::HangUp && FBytes.size() > 1000)
                    break;
            }
        }
        ::close(c);
    }

    TMode FMode;
    int FListen = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    QByteArray FBytes;
    std::thread FThread;
};

TEST(RawPrinterTest, NetworkPortAndDeviceFileReceiveTheSameJob)
{
    QByteArray job;
    ASSERT_EQ(RenderEscPos(ticket(), 48, job), kPrintDone);
    TFakePrinter printer(TFakePrinter::TMode::Record);
    EXPECT_EQ(SendToRawPrinter(printer.address(), job), QString());
    EXPECT_EQ(printer.received(), QByteArray("\x10\x04\x04", 3) + job); // the paper question, then the job

    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("lp0"));
    EXPECT_EQ(SendToRawPrinter(QStringLiteral("escpos:") + device, job), QString());
    QFile f(device);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), job);
}

TEST(RawPrinterTest, EveryLinkFailureIsToldWithItsCause)
{
    QTemporaryDir dir;
    EXPECT_TRUE(SendToRawPrinter(QStringLiteral("escpos://127.0.0.1:1"), "x").startsWith(QStringLiteral("打印机未连接：127.0.0.1:1")));
    EXPECT_TRUE(SendToRawPrinter(QStringLiteral("escpos:") + dir.filePath(QStringLiteral("no/such/lp0")), "x").startsWith(QStringLiteral("打印机未连接：")));
    EXPECT_TRUE(SendToRawPrinter(QStringLiteral("escpos://"), "x").startsWith(QStringLiteral("打印机地址错误")));
    const QByteArray big(32 * 1024 * 1024, 'z'); // more than the links can hold for a printer that stops
    {
        TFakePrinter stuck(TFakePrinter::TMode::NeverRead);
        EXPECT_TRUE(SendToRawPrinter(stuck.address(), big, 2000, 800).startsWith(QStringLiteral("打印超时："))) ;
    }
    {
        TFakePrinter gone(TFakePrinter::TMode::HangUp);
        const QString failure = SendToRawPrinter(gone.address(), big, 2000, 3000);
        EXPECT_FALSE(failure.isEmpty());
    }
}

} // namespace

namespace {

// A serial line: a pty pair from socat stands in for the printer's cable.
TEST(RawPrinterTest, ASerialLineReceivesTheSameJob)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("printer-port"));
    const QString b = dir.filePath(QStringLiteral("printer-end"));
    QProcess socat;
    socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + a, QStringLiteral("pty,raw,echo=0,link=") + b});
    if (!socat.waitForStarted(3000))
        GTEST_SKIP() << "socat is not installed";
    for (int i = 0; i < 50 && !(QFile::exists(a) && QFile::exists(b)); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(a) && QFile::exists(b));
    const int end = ::open(QFile::encodeName(b).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(end, 0);
    QByteArray job;
    ASSERT_EQ(RenderEscPos(ticket(), 32, job), kPrintDone);
    EXPECT_EQ(SendToRawPrinter(QStringLiteral("escpos:serial:") + a + QStringLiteral("?baud=19200"), job), QString());
    QByteArray got;
    for (int i = 0; i < 100 && got.size() < job.size(); ++i) {
        char buf[4096];
        const ssize_t n = ::read(end, buf, sizeof buf);
        if (n > 0)
            got.append(buf, static_cast<int>(n));
        else
            QThread::msleep(20);
    }
    ::close(end);
    socat.kill();
    socat.waitForFinished();
    EXPECT_EQ(got, job);
    EXPECT_TRUE(SendToRawPrinter(QStringLiteral("escpos:serial:") + dir.filePath(QStringLiteral("nothing")), job).startsWith(QStringLiteral("打印机未连接：")));
}

} // namespace
