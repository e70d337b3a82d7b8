#include "printing/escpos.h"
#include "fakeprinter.h"
#include "ticketshop.h"
#include "printing/tickets_print.h"
#include "printing/print_config.h"
#include "platform/raw_printer.h"
#include "testsupport.h"
#include "printing/tickets.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QStringDecoder>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// What a receipt printer would make of the bytes: its printed lines (double-size lines count
// twice as wide), cuts and drawer pulses.
struct TPrinted {
    QStringList lines;
    // Runs parallel to lines: widths[i] belongs to lines[i], and flush() appends to both.
    QList<int> widths; // in character cells, double size counted double
    int cuts = 0;
    int pulses = 0;
    bool startsWithInit = false;
};

// Walks the job byte by byte, skipping each command by its length. No byte of a multi-byte GB18030
// character is below 0x30, so ESC, GS and newline cannot turn up inside one. Text after the last
// newline is not reported.
TPrinted decode(const QByteArray &job)
{
    TPrinted out;
    out.startsWithInit = job.startsWith(escpos::init());
    QStringDecoder gb("GB18030");
    QByteArray text;
    int scale = 1;
    // The scale in force at the newline counts for the whole line, whatever it was when the text
    // began.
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
                // ESC p is five bytes long: four are skipped here and the loop's own ++i takes the
                // fifth. The other skips also leave one byte to the loop.
                i += 4;
            } else
                i += 2; // E n, a n, d n
        } else if (c == 0x1d && i + 1 < job.size()) {
            if (job[i + 1] == 'V') {
                ++out.cuts;
                i += 3;
            } else if (job[i + 1] == '!') {
                // The high four bits hold the width factor less one, so 0x11 gives (0x11 >> 4) + 1
                // = 2.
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
    const QList<TTicketLine> lines{{QStringLiteral("秘制招牌红烧肉配特色手工面条加卤蛋和时令青菜双人套餐再加一份米饭和例汤"), QStringLiteral("2"), TMoney::fromCents(11760), TLineStat::Waiting},
                                   {QStringLiteral("香辣虾"), QStringLiteral("1"), TMoney::fromCents(4600), TLineStat::Returned},
                                   {QStringLiteral("宫保鸡丁"), QStringLiteral("10"), TMoney::fromCents(29800), TLineStat::Waiting}};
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
    // These are the last two characters of the long name, so finding them on one line shows that
    // wrapping neither dropped nor repeated its end.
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
    const qint64 cents[] = {1, 999, 128800, 257600, 1234500, 9999999999};
    for (int i = 0; i < 6; ++i)
        lines.append({QString::fromUtf8(names[i]), QStringLiteral("1"), TMoney::fromCents(cents[i]), TLineStat::Waiting});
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

TEST(RawPrinterTest, NetworkPortAndDeviceReceiveTheSameJob)
{
    QByteArray job;
    ASSERT_EQ(RenderEscPos(ticket(), 48, job), kPrintDone);
    TNetworkPrinter printer(TPrinterState::Well);
    EXPECT_EQ(SendRawJob(printer.address(), job).state, TRawSend::TState::Printed);
    // The paper question, the job, then the printer's state.
    EXPECT_EQ(printer.received(), QByteArray("\x10\x04\x04", 3) + job + RawStatusQuestion());

    TDevicePrinter device(TPrinterState::Well);
    ASSERT_TRUE(device.ready());
    EXPECT_EQ(SendRawJob(device.address(), job).state, TRawSend::TState::Printed);
    EXPECT_EQ(device.received(), job + RawStatusQuestion());
}

// Printers that misbehave as real ones do, on the network and as a device: what the till must
// say, and whether the ticket counts as printed. Each within the bound.
struct TMisbehaviour {
    const char *name;
    TPrinterState state;
    TRawSend::TState outcome;
    const char *said; // the start of the problem
};

class MisbehavingPrinterTest : public ::testing::TestWithParam<TMisbehaviour> {};

TEST_P(MisbehavingPrinterTest, OnlyAWellPrinterHasPrinted)
{
    const TMisbehaviour &m = GetParam();
    QByteArray job;
    ASSERT_EQ(RenderEscPos(ticket(), 48, job), kPrintDone);
    const QByteArray big = job.repeated(m.state == TPrinterState::NeverReads ? 4000 : 1); // more than the links hold
    {
        SCOPED_TRACE("network");
        TNetworkPrinter printer(m.state);
        QElapsedTimer t;
        t.start();
        const TRawSend r = SendRawJob(printer.address(), big, TRawJob::Ticket, 1000);
        EXPECT_LT(t.elapsed(), 3500);
        EXPECT_EQ(r.state, m.outcome);
        EXPECT_TRUE(*m.said ? r.problem.startsWith(QString::fromUtf8(m.said)) : r.problem.isEmpty()) << r.problem.toStdString();
        if (m.state != TPrinterState::Well) {
            EXPECT_TRUE(r.problem.contains(QStringLiteral("127.0.0.1"))) << r.problem.toStdString(); // names the printer
        }
    }
    if (m.state == TPrinterState::HangsUp)
        return; // a device does not hang up
    {
        SCOPED_TRACE("device");
        TDevicePrinter device(m.state);
        ASSERT_TRUE(device.ready());
        QElapsedTimer t;
        t.start();
        const TRawSend r = SendRawJob(device.address(), big, TRawJob::Ticket, 1000);
        EXPECT_LT(t.elapsed(), 3500);
        EXPECT_EQ(r.state, m.outcome);
        const QString said = m.state == TPrinterState::NeverReads ? QStringLiteral("打印超时") : QString::fromUtf8(m.said);
        EXPECT_TRUE(said.isEmpty() ? r.problem.isEmpty() : r.problem.startsWith(said)) << r.problem.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, MisbehavingPrinterTest,
    ::testing::Values(TMisbehaviour{"Well", TPrinterState::Well, TRawSend::TState::Printed, ""},
                      TMisbehaviour{"PaperOut", TPrinterState::PaperOut, TRawSend::TState::Failed, "打印机缺纸"},
                      TMisbehaviour{"CoverOpen", TPrinterState::CoverOpen, TRawSend::TState::Failed, "打印机盖未关好"},
                      TMisbehaviour{"AcceptsAndNeverPrints", TPrinterState::NoStatus, TRawSend::TState::Failed, "打印机没有回应"},
                      TMisbehaviour{"NeverReads", TPrinterState::NeverReads, TRawSend::TState::Failed, "打印"},
                      TMisbehaviour{"HangsUpPartWay", TPrinterState::HangsUp, TRawSend::TState::Failed, "打印机"}),
    [](const auto &info) { return std::string(info.param.name); });

// A printer set to answer no status (不查询状态): its tickets are sent, never printed; the drawer
// opens when the paper is out, told as a warning.
TEST(RawPrinterTest, NoStatusIsSentAndTheDrawerOpensWithoutPaper)
{
    TNetworkPrinter silent(TPrinterState::NoStatus);
    EXPECT_EQ(SendRawJob(silent.address() + QStringLiteral("?nostatus"), "job").state, TRawSend::TState::Sent);
    TNetworkPrinter empty(TPrinterState::PaperOut);
    const TRawSend drawer = SendRawJob(empty.address(), escpos::init() + escpos::drawerPulse(), TRawJob::Drawer);
    EXPECT_EQ(drawer.state, TRawSend::TState::Printed);
    EXPECT_TRUE(drawer.paperOut);
    EXPECT_TRUE(empty.received().contains(escpos::drawerPulse()));
    const TRawSend ticket = SendRawJob(empty.address(), "job");
    EXPECT_EQ(ticket.state, TRawSend::TState::Failed);
    EXPECT_FALSE(empty.received().contains("job")); // refused before the job went out
}

// 不查询状态 as a printer's setting: the same printer that fails for want of an answer has its
// tickets sent once it is set so.
TEST(RawPrinterTest, TheNoStatusSettingMakesATicketSent)
{
    TNetworkPrinter silent(TPrinterState::NoStatus);
    TPrintSettings profile{silent.address(), {}, {}, {}, {}, 58};
    EXPECT_TRUE(PrintLayoutOn(nullptr, profile, ticket()).startsWith(QStringLiteral("打印机没有回应")));
    profile.noStatus = true;
    EXPECT_EQ(rawPrinterAddress(profile), silent.address() + QStringLiteral("?nostatus"));
    EXPECT_EQ(PrintLayoutOn(nullptr, profile, ticket()), kPrintSent);
}

// Device addresses: only a character device or a named pipe; a missing device in an existing
// folder is never made a plain file; a pipe whose reader stops is given up within the bound.
TEST(RawPrinterTest, OnlyARealDeviceIsWrittenAndABlockedOneIsGivenUp)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("lp0"));
    EXPECT_TRUE(SendToRawPrinter(QStringLiteral("escpos:") + missing, "x").startsWith(QStringLiteral("打印机未连接："))) ;
    EXPECT_FALSE(QFile::exists(missing));
    QFile plain(dir.filePath(QStringLiteral("notes")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_TRUE(SendToRawPrinter(QStringLiteral("escpos:") + plain.fileName(), "x").startsWith(QStringLiteral("打印机地址不是设备")));
    EXPECT_EQ(QFileInfo(plain.fileName()).size(), 0);

    const QString fifo = dir.filePath(QStringLiteral("hung"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(SendToRawPrinter(QStringLiteral("escpos:") + fifo, "x").startsWith(QStringLiteral("打印机未连接："))); // no reader
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK); // a reader that never reads
    ASSERT_GE(reader, 0);
    QElapsedTimer t;
    t.start();
    const TRawSend r = SendRawJob(QStringLiteral("escpos:") + fifo + QStringLiteral("?nostatus"), QByteArray(1 << 20, 'x'), TRawJob::Ticket, 800);
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_EQ(r.state, TRawSend::TState::Failed);
    EXPECT_TRUE(r.problem.startsWith(QStringLiteral("打印超时"))) << r.problem.toStdString();
    ::close(reader);
}

TEST(RawPrinterTest, EveryLinkFailureIsToldWithItsCause)
{
    EXPECT_TRUE(SendToRawPrinter(QStringLiteral("escpos://127.0.0.1:1"), "x").startsWith(QStringLiteral("打印机未连接：127.0.0.1:1")));
    EXPECT_TRUE(SendToRawPrinter(QStringLiteral("escpos://"), "x").startsWith(QStringLiteral("打印机地址错误")));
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
    // This end answers no status: the printer is set so (不查询状态), and the job is sent.
    EXPECT_EQ(SendRawJob(QStringLiteral("escpos:serial:") + a + QStringLiteral("?baud=19200&nostatus"), job).state, TRawSend::TState::Sent);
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
