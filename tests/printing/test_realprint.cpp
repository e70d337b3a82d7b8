/*
 * Prints tickets through TQtPrintSurface and reads back what comes out, both over CUPS queues
 * backed by cups-pdf and straight into a PDF file. A ticket goes from a Build function as layout
 * text to addprint with its settings, and the resulting PDF is examined with pdfinfo or pdftotext,
 * started through run(). The queue tests share FReady and FWhy, set by the suite setup before the
 * first test, and skip when no scheduler or queue could be had. They find their output by
 * comparing the cups-pdf folder before and after printing, so the listing has to be taken before
 * addprint. The direct PDF tests need no scheduler.
 */
#include "printing/tickets_print.h"
#include "platform/print_surface_qt.h"
#include "testsupport.h"
#include "printing/tickets.h"
#include "ticketshop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// A fixed time, so the tickets do not change from one run to the next.
const QDateTime kNow(QDate(2024, 5, 1), QTime(13, 5, 9));


// One line in each of three states. The returned one is still printed with its 46.00 but stays out
// of the total: 59.60 + 26.80 = 86.40, the figure the customer ticket test looks for.
const QList<TTicketLine> kLines{{QStringLiteral("宫保鸡丁"), QStringLiteral("2"), TMoney::fromCents(5960), TLineStat::Waiting},
                                {QStringLiteral("香辣虾"), QStringLiteral("1"), TMoney::fromCents(4600), TLineStat::Returned},
                                {QStringLiteral("回锅肉"), QStringLiteral("1"), TMoney::fromCents(2680), TLineStat::Served}};

// Runs a program to its end and returns its standard output followed by its standard error, so a
// failed expectation can show the tool's own message. A crash is reported as -1, which no normal
// exit gives. A process still running after 30 seconds is killed when p is destroyed.
QString run(const QString &program, const QStringList &args, int *code = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    if (code)
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

// --- through a real print queue ------------------------------------------------------------------

class RealQueueTest : public ::testing::Test {
protected:
    // Shared by the suites built on this fixture: each test looks at FReady first and gives FWhy
    // as its reason for skipping.
    static inline bool FReady = false;
    static inline QString FWhy;

    // Reads the answer's text: "scheduler is not running" does not contain "is running", so the
    // two answers cannot be confused.
    static bool schedulerRunning() { return run(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QStringLiteral("is running")); }

    // Starts the scheduler if none answers and makes the two queues. A failure here only records
    // its reason, so a machine without CUPS skips these tests instead of failing them.
    static void SetUpTestSuite()
    {
        if (!schedulerRunning()) {
            int code = 0;
            // cupsd puts itself in the background, so run() returns while the scheduler may still
            // be starting; hence the polling below, for up to 10 seconds.
            run(QStringLiteral("cupsd"), {}, &code);
            QElapsedTimer t;
            t.start();
            while (!schedulerRunning() && t.elapsed() < 10000)
                QTest::qWait(200);
        }
        if (!schedulerRunning()) {
            FWhy = QStringLiteral("cupsd cannot start here");
            return;
        }
        for (const char *q : {"QorposCounter", "QorposKitchen"}) {
            int code = 0;
            // The place of -E matters: after -p it enables the queue and lets it accept jobs,
            // while before -p it would ask for encryption. A queue of this name left from an
            // earlier run is modified, not refused.
            const QString out = run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), QString::fromUtf8(q), QStringLiteral("-E"), QStringLiteral("-v"),
                                                               QStringLiteral("cups-pdf:/"), QStringLiteral("-P"),
                                                               QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd")},
                                    &code);
            if (code != 0) {
                FWhy = QStringLiteral("lpadmin failed: ") + out;
                return;
            }
        }
        // Set last, so it is reached only when both queues were made.
        FReady = true;
    }
    // Runs after the last test of each suite that uses this fixture, derived ones included; the
    // next such suite makes the queues again in its own setup.
    static void TearDownTestSuite()
    {
        for (const char *q : {"QorposCounter", "QorposKitchen"})
            run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QString::fromUtf8(q)});
    }

    // Where cups-pdf puts the files of this user.
    static QString outFolder()
    {
        // The configuration wins over the ~/PDF default. "Out ${HOME}/PDF" loses its first four
        // characters and has the variable replaced by the home folder; a line starting with # does
        // not match, and of several Out lines the last counts.
        QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
        QString out = QDir::homePath() + QStringLiteral("/PDF");
        if (conf.open(QIODevice::ReadOnly))
            for (const QString &line : QString::fromUtf8(conf.readAll()).split(QLatin1Char('\n')))
                if (line.startsWith(QStringLiteral("Out ")))
                    out = line.mid(4).trimmed().replace(QStringLiteral("${HOME}"), QDir::homePath());
        return out;
    }
};

TEST_F(RealQueueTest, TicketsComeOutOfTheQueues)
{
    if (!FReady)
        GTEST_SKIP() << FWhy.toStdString();
    TQtPrintSurface surface;
    ASSERT_TRUE(surface.printers().contains(QStringLiteral("QorposCounter"))) << surface.printers().join(',').toStdString();
    const QDir out(outFolder());
    // PDFs already in the user's folder are remembered, so they are neither counted as tickets nor
    // deleted at the end.
    const QStringList before = out.entryList({QStringLiteral("*.pdf")}, QDir::Files);

    const TPrintSettings counter{QStringLiteral("QorposCounter"), QStringLiteral("0.5"), QStringLiteral("0.5"), QStringLiteral("12"),
                                 QStringLiteral("0.00,3.10,4.20,5.30")};
    const TPrintSettings kitchen{QStringLiteral("QorposKitchen"), QStringLiteral("0.5"), QStringLiteral("0.5"), QStringLiteral("12"),
                                 QStringLiteral("0.00,3.10,4.20")};
    EXPECT_EQ(addprint(BuildCustomerTicket(exampleShop(), QStringLiteral("05"), kLines, kNow), counter, surface), QStringLiteral("打印完成"));
    EXPECT_EQ(addprint(BuildKitchenTicket(exampleShop(), QStringLiteral("05"), kLines, kNow), kitchen, surface), QStringLiteral("打印完成"));

    QStringList fresh;
    QElapsedTimer t;
    t.start();
    // addprint returns before cups-pdf has written its files, so the folder is polled for up to a
    // minute. The list is rebuilt on each pass; otherwise the first ticket, seen twice, would
    // count as two.
    while (t.elapsed() < 60000) {
        fresh.clear();
        for (const QString &f : out.entryList({QStringLiteral("*.pdf")}, QDir::Files))
            if (!before.contains(f))
                fresh << f;
        if (fresh.size() >= 2)
            break;
        QTest::qWait(250);
    }
    ASSERT_EQ(fresh.size(), 2) << "in " << out.path().toStdString();
    for (const QString &f : fresh) {
        QString info;
        for (int i = 0; i < 20 && !info.contains(QStringLiteral("Pages:")); ++i) { // the file may still be being written
            info = run(QStringLiteral("pdfinfo"), {out.filePath(f)});
            QTest::qWait(250);
        }
        // The word boundary keeps 10 or 12 pages from passing as 1.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")).match(info).hasMatch()) << info.toStdString();
        QFile::remove(out.filePath(f));
    }
}

// --- what a ticket says, read back from the same surface writing a PDF file ---------------------

class PdfSurface : public TQtPrintSurface {
public:
    using TQtPrintSurface::TQtPrintSurface;
    // Reports the one name the PDF tests put in their settings, whatever queues the machine has.
    QStringList printers() override { return {QStringLiteral("PDF")}; }
};

// A queue that refuses jobs, or one CUPS stopped (as it does when a USB printer fails), would lose
// the ticket: the engine says so instead of "打印完成".
TEST_F(RealQueueTest, ARefusingOrStoppedQueueIsTold)
{
    if (!FReady)
        GTEST_SKIP() << FWhy.toStdString();
    TQtPrintSurface surface;
    const TPrintSettings counter{QStringLiteral("QorposCounter"), QStringLiteral("0.5"), QStringLiteral("0.5"), QStringLiteral("12"),
                                 QStringLiteral("0.00,3.10,4.20,5.30")};
    const QString layout = BuildKitchenTicket(exampleShop(), QStringLiteral("05"), kLines, kNow);
    // The queue is opened again straight after addprint, before the result is examined, so later
    // jobs and the second half of this test find it accepting.
    run(QStringLiteral("cupsreject"), {QStringLiteral("-r"), QStringLiteral("paper jam"), QStringLiteral("QorposCounter")});
    const QString refused = addprint(layout, counter, surface);
    run(QStringLiteral("cupsaccept"), {QStringLiteral("QorposCounter")});
    EXPECT_TRUE(refused.startsWith(QStringLiteral("打印机未就绪：不接受打印任务"))) << refused.toStdString();

    // A disabled queue still accepts jobs and merely holds them, so a successful submission would
    // not show that nothing is printed; the queue's state has to tell.
    run(QStringLiteral("cupsdisable"), {QStringLiteral("QorposCounter")});
    const QString stopped = addprint(layout, counter, surface);
    run(QStringLiteral("cupsenable"), {QStringLiteral("QorposCounter")});
    EXPECT_TRUE(stopped.startsWith(QStringLiteral("打印机未就绪：已停止"))) << stopped.toStdString();
}

// A receipt printer's queue: a PPD whose paper is a roll of the given width, made by the test from
// the cups-pdf one.
QString rollPpd(const QString &folder, int widthMm)
{
    // An empty result means the base PPD could not be read or the new one not written; the caller
    // asserts on it.
    QFile base(QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd"));
    if (!base.open(QIODevice::ReadOnly))
        return QString();
    QString ppd = QString::fromUtf8(base.readAll());
    // Millimetres to points, 72 to the inch: 58 mm gives 164 and 80 mm gives 227.
    const int w = static_cast<int>(std::lround(widthMm / 25.4 * 72));
    const QString name = QStringLiteral("Roll%1").arg(widthMm);
    const int h = 2835; // a metre of roll at most; the job is cut to its ticket
    // Makes the roll the default in all four places, as in "*DefaultPageSize: Roll58", so a job
    // that names no paper gets the roll.
    for (const char *key : {"PageSize", "PageRegion", "ImageableArea", "PaperDimension"})
        ppd.replace(QStringLiteral("*Default%1: A4").arg(QString::fromUtf8(key)), QStringLiteral("*Default%1: %2").arg(QString::fromUtf8(key), name));
    // Each replacement puts the roll's entry in front of the A4 one and keeps the latter. A PPD
    // paper size needs its entry under all four keywords, with the same name.
    ppd.replace(QStringLiteral("*PageSize A4/A4:"), QStringLiteral("*PageSize %1/%1: \"<</PageSize[%2 %3]/ImagingBBox null>>setpagedevice\"\n*PageSize A4/A4:").arg(name).arg(w).arg(h));
    ppd.replace(QStringLiteral("*PageRegion A4/A4:"), QStringLiteral("*PageRegion %1/%1: \"<</PageSize[%2 %3]/ImagingBBox null>>setpagedevice\"\n*PageRegion A4/A4:").arg(name).arg(w).arg(h));
    // The printable area starts at 0 0 and covers the full sheet, so the roll has no unprintable
    // margin.
    ppd.replace(QStringLiteral("*ImageableArea A4/A4:"), QStringLiteral("*ImageableArea %1/%1: \"0 0 %2 %3\"\n*ImageableArea A4/A4:").arg(name).arg(w).arg(h));
    ppd.replace(QStringLiteral("*PaperDimension A4/A4:"), QStringLiteral("*PaperDimension %1/%1: \"%2 %3\"\n*PaperDimension A4/A4:").arg(name).arg(w).arg(h));
    const QString file = folder + QStringLiteral("/roll%1.ppd").arg(widthMm);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    out.write(ppd.toUtf8());
    // The local QFile is closed on return, which flushes it, so the caller can hand the path to
    // lpadmin at once.
    return file;
}

// The parameter is the roll's width in millimetres. The suite inherits the setup and its skip
// rule, but its test makes a queue of its own for each width.
class RollQueueTest : public RealQueueTest, public ::testing::WithParamInterface<int> {};

// On a roll queue the ticket's page is the roll's width and as long as the ticket: 70 lines and
// the total, all there.
TEST_P(RollQueueTest, TheTicketIsTheRollsWidthAndWhole)
{
    if (!FReady)
        GTEST_SKIP() << FWhy.toStdString();
    const int widthMm = GetParam();
    QTemporaryDir dir;
    const QString ppd = rollPpd(dir.path(), widthMm);
    ASSERT_FALSE(ppd.isEmpty());
    const QString queue = QStringLiteral("QorposRoll%1").arg(widthMm);
    int code = 0;
    run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), ppd}, &code);
    ASSERT_EQ(code, 0);
    const QDir out(outFolder());
    const QStringList before = out.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    QList<TTicketLine> lines;
    // Enough dishes that a ticket split over pages would show in the page count checked below.
    for (int i = 1; i <= 70; ++i)
        lines << TTicketLine{QStringLiteral("菜品%1").arg(i), QStringLiteral("1"), TMoney::fromCents(1000), TLineStat::Waiting};
    TQtPrintSurface surface;
    // The column positions follow the paper, with the narrower set for rolls under 80 mm.
    const TPrintSettings roll{queue, QStringLiteral("0.5"), QStringLiteral("0.5"), QStringLiteral("9"),
                              widthMm >= 80 ? QStringLiteral("0.00,3.60,5.40") : QStringLiteral("0.00,2.60,3.80")};
    EXPECT_EQ(addprint(BuildCustomerTicket(exampleShop(), QStringLiteral("05"), lines, kNow), roll, surface), QStringLiteral("打印完成"));
    QString fresh;
    QElapsedTimer t;
    t.start();
    while (fresh.isEmpty() && t.elapsed() < 60000) {
        for (const QString &f : out.entryList({QStringLiteral("*.pdf")}, QDir::Files))
            if (!before.contains(f))
                fresh = out.filePath(f);
        QTest::qWait(250);
    }
    // Removed after the wait, so the job has had its time to come out, and before the assertion,
    // which would leave the test and the queue behind.
    run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue});
    ASSERT_FALSE(fresh.isEmpty());
    QString info;
    // The PDF may be listed before it is complete, so pdfinfo is asked again until it reports a
    // page count, 20 times at most.
    for (int i = 0; i < 20 && !info.contains(QStringLiteral("Pages:")); ++i) {
        info = run(QStringLiteral("pdfinfo"), {fresh});
        QTest::qWait(250);
    }
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    // The expected width is unrounded, 164.4 or 226.8 points, while the PPD holds whole points;
    // the tolerance of 2 absorbs that.
    EXPECT_NEAR(size.captured(1).toDouble(), widthMm / 25.4 * 72, 2.0) << info.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")).match(info).hasMatch()) << info.toStdString();
    QFile::remove(fresh);
}

INSTANTIATE_TEST_SUITE_P(Rolls, RollQueueTest, ::testing::Values(58, 80));

// Works in the folder that path() gives and prints through PdfSurface, so these tests run without
// CUPS queues.
class TicketPdfTest : public TProgramFolderTest {};

TEST_F(TicketPdfTest, CustomerTicketReadsInOrder)
{
    const QString pdf = path(QStringLiteral("ticket.pdf"));
    PdfSurface surface(pdf);
    const TPrintSettings s{QStringLiteral("PDF"), QStringLiteral("0.5"), QStringLiteral("0.5"), QStringLiteral("12"),
                           QStringLiteral("0.00,3.10,4.20,5.30")};
    ASSERT_EQ(addprint(BuildCustomerTicket(exampleShop(), QStringLiteral("05"), kLines, kNow), s, surface), QStringLiteral("打印完成"));
    ASSERT_TRUE(QFile::exists(pdf));
    int code = 0;
    // -layout keeps the columns side by side as on the page, which the dish line check relies on,
    // and "-" sends the text to standard output, where run() collects it.
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &code);
    ASSERT_EQ(code, 0) << text.toStdString();
    const QStringList wanted{QStringLiteral("老王饭店"), QStringLiteral("结账单"), QStringLiteral("桌位号：05"),
                             QStringLiteral("宫保鸡丁"), QStringLiteral("59.60"), QStringLiteral("香辣虾"),
                             QStringLiteral("46.00"),  QStringLiteral("回锅肉"), QStringLiteral("26.80"),
                             QStringLiteral("合计：￥86.40"), QStringLiteral("电话：0571-1234")};
    // Each search starts where the previous match ended, so a text that stands too early counts as
    // missing. This also ties an amount to its dish: 46.00 has to come after the returned dish's
    // name.
    qsizetype at = 0;
    for (const QString &w : wanted) {
        const qsizetype found = text.indexOf(w, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << w.toStdString() << "\n" << text.toStdString();
        at = found + w.size();
    }
    // A dish line: its name, its quantity and its amount on one line, in columns.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("宫保鸡丁\\s+2\\s+59\\.60")).match(text).hasMatch()) << text.toStdString();
}

} // namespace

namespace {

// The business report's summary on a 58 mm customer ticket: names on the left, figures in their
// columns, in the order the report gives them.
TEST_F(TicketPdfTest, SummaryTicketReadsInColumns)
{
    const QString pdf = path(QStringLiteral("summary.pdf"));
    PdfSurface surface(pdf);
    const TPrintSettings s{QStringLiteral("PDF"), QStringLiteral("0.5"), QStringLiteral("0.5"), QStringLiteral("9"),
                           QStringLiteral("0.00,2.60,3.80")};
    // Rows with one, two and three filled fields, to cover a name alone, a name with one figure
    // and a name with two.
    const QList<TSummaryRow> rows{{QStringLiteral("期间：2026-12-18"), {}, {}},
                                  {QStringLiteral("订单数"), QStringLiteral("8"), {}},
                                  {QStringLiteral("实收"), QStringLiteral("147.20"), {}},
                                  {QStringLiteral("---"), {}, {}},
                                  {QStringLiteral("现金"), QStringLiteral("1"), QStringLiteral("50.00")},
                                  {QStringLiteral("鱼香肉丝"), QStringLiteral("4"), QStringLiteral("112.00")}};
    ASSERT_EQ(addprint(BuildSummaryTicket(exampleShop(), QStringLiteral("营业报表汇总"), rows, kNow), s, surface), QStringLiteral("打印完成"));
    int code = 0;
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &code);
    ASSERT_EQ(code, 0) << text.toStdString();
    // The gaps are matched as \s+ because the number of spaces pdftotext puts between columns
    // depends on the layout; the escaped dots keep the figures exact.
    for (const char *pattern : {"老王饭店", "营业报表汇总", "期间：2026-12-18", "订单数\\s+8", "实收\\s+147\\.20", "现金\\s+1\\s+50\\.00",
                                "鱼香肉丝\\s+4\\s+112\\.00"})
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(pattern)).match(text).hasMatch()) << pattern << "\n" << text.toStdString();
}

} // namespace
