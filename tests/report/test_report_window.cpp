#include "reportfixture.h"

#include "report/report_window.h"
#include "common/time_and_numbers.h"
#include "common/notice.h"
#include "common/paths.h"
#include "printing/print_config.h"
#include "platform/print_surface.h"
#include "common/prompts.h"
#include "data/settings_file.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The customer ticket printer: every text it is given, job by job.
class TRecordingPrinter : public TPrintSurface {
public:
    QStringList jobs;
    QStringList printers() override { return {QStringLiteral("柜台")}; }
    void selectPrinter(const QString &) override {}
    int dpiX() override { return 203; }
    int dpiY() override { return 203; }
    int pageWidthDots() override { return 463; }
    bool beginDoc() override
    {
        jobs << QString();
        return true;
    }
    void endDoc() override {}
    bool printing() override { return false; }
    void setFont(const QString &, int, TStyle) override {}
    void drawText(int, int, const QString &text) override { jobs.last() += text + QLatin1Char('|'); }
    // About the width of digits and Chinese characters at 96 dpi: half an em and a whole one.
    double screenTextWidth(const QString &t, const QString &, int p) override
    {
        double w = 0;
        for (QChar c : t)
            w += c.unicode() < 0x2e80 ? p * 0.55 : p * 1.0;
        return w;
    }
    double screenDpiX() override { return 96; }
};

// The report window on the fixture's orders, at 02:30 on the morning of 2026-12-19 with the day
// boundary at 04:00 (so today is still the business day of 2026-12-18), its printer recording.
class ReportWindowTest : public TReportFixture {
protected:
    void SetUp() override
    {
        TReportFixture::SetUp();
        TIniFile(inipath).write(QStringLiteral("Report"), QStringLiteral("daystart"), QStringLiteral("04:00"));
        setClock([] { return QDateTime(QDate(2026, 12, 19), QTime(2, 30)); });
        clearPromptLog();
        setPromptAnswerer([this](const TPromptCall &call) {
            if (call.kind == TPromptKind::SaveFile) {
                if (FSaveTo.isEmpty())
                    return false;
                *call.reply = FSaveTo;
                return true;
            }
            return call.kind == TPromptKind::Message || FOk;
        });
        config.load();
        config.customer.printerName = QStringLiteral("柜台");
        ticketPrinter = std::make_unique<TTicketPrinter>(programDb(), config, &printer);
        form = std::make_unique<TForm_report>(programDb());
        form->setTicketPrinter(ticketPrinter.get());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        form.reset();
        setPromptAnswerer({});
        setClock({});
    }
    QString text(const char *name) const { return form->findChild<QLabel *>(QString::fromUtf8(name))->text(); }
    void click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    QString cell(QTableWidget *t, int row, int col) const { return t->item(row, col) ? t->item(row, col)->text() : QString(); }

    TRecordingPrinter printer;
    TPrintConfig config;
    std::unique_ptr<TTicketPrinter> ticketPrinter;
    std::unique_ptr<TForm_report> form;
    QString FSaveTo;
    bool FOk = true;
};

// Shown, the window reads today's business day: the figures, the tables and the charts.
TEST_F(ReportWindowTest, ShowsTodaysFiguresTablesAndCharts)
{
    EXPECT_EQ(form->cmbPeriod->currentText(), QStringLiteral("今天"));
    EXPECT_EQ(form->timeBoundary->time(), QTime(4, 0));
    EXPECT_EQ(text("labOrders"), QStringLiteral("8"));
    EXPECT_EQ(text("labGuests"), QStringLiteral("10"));
    EXPECT_EQ(text("labGross"), QStringLiteral("￥183.50"));
    EXPECT_EQ(text("labDiscounts"), QStringLiteral("￥36.30"));
    EXPECT_EQ(text("labNet"), QStringLiteral("￥147.20"));
    EXPECT_EQ(text("labPerOrder"), QStringLiteral("￥18.40"));
    EXPECT_EQ(text("labPerGuest"), QStringLiteral("￥14.72"));
    EXPECT_EQ(form->labPeriod->text(), QStringLiteral("2026-12-18（2026-12-18 04:00 至 2026-12-19 04:00）；未计入：已反结账 1 单，已删除 1 单"));
    ASSERT_EQ(form->tblPay->rowCount(), 10);
    EXPECT_EQ(cell(form->tblPay, 3, 0) + cell(form->tblPay, 3, 2), QStringLiteral("现金50.00"));
    EXPECT_EQ(cell(form->tblPay, 9, 0) + cell(form->tblPay, 9, 2), QStringLiteral("合计147.20"));
    ASSERT_EQ(form->tblDish->rowCount(), 5);
    EXPECT_EQ(cell(form->tblDish, 0, 0) + cell(form->tblDish, 0, 3), QStringLiteral("鱼香肉丝112.00"));
    EXPECT_EQ(form->tblCategory->rowCount(), 4);
    // The pie has a slice for each method that took money (免单 took none).
    // The charts come from the charts module beside the program.
    auto *pay = qobject_cast<QChartView *>(form->chartPay);
    ASSERT_TRUE(pay) << "the charts module was not loaded";
    auto *pie = qobject_cast<QPieSeries *>(pay->chart()->series().value(0));
    ASSERT_TRUE(pie);
    EXPECT_EQ(pie->count(), 7);
    EXPECT_EQ(qobject_cast<QChartView *>(form->chartHour)->chart()->series().size(), 1);
    EXPECT_EQ(qobject_cast<QChartView *>(form->chartTopDish)->chart()->series().size(), 1);

    // Yesterday: the order at 03:59:59 this morning's calendar day before it belongs to 12-17.
    form->cmbPeriod->setCurrentIndex(1);
    EXPECT_EQ(text("labOrders"), QStringLiteral("1"));
    EXPECT_EQ(text("labNet"), QStringLiteral("￥10.00"));
    // Two dates of one's own.
    form->cmbPeriod->setCurrentIndex(4);
    EXPECT_TRUE(form->dateFrom->isEnabled());
    form->dateFrom->setDate(QDate(2026, 12, 17));
    form->dateTo->setDate(QDate(2026, 12, 19));
    click(form->btnQuery);
    EXPECT_EQ(text("labNet"), QStringLiteral("￥167.20"));
    EXPECT_EQ(form->tblDay->rowCount(), 3);
}

// The boundary typed in the window is the shop's setting from then on.
TEST_F(ReportWindowTest, TheDayBoundaryIsKept)
{
    form->timeBoundary->setTime(QTime(0, 0));
    emit form->timeBoundary->editingFinished();
    EXPECT_EQ(TIniFile(inipath).value(QStringLiteral("Report"), QStringLiteral("daystart")).value_or(QString()), QStringLiteral("00:00"));
    // At 02:30 on 12-19 with a midnight boundary, today is the calendar day 12-19: the orders of
    // 02:00 and 04:00.
    EXPECT_EQ(text("labOrders"), QStringLiteral("2"));
    EXPECT_EQ(text("labNet"), QStringLiteral("￥38.00"));
}

TEST_F(ReportWindowTest, ExportsTheCsvOrIsCancelled)
{
    click(form->btnExport);
    EXPECT_EQ(laymsgLastText(), QStringLiteral("您取消了操作"));

    FSaveTo = path(QStringLiteral("报表.csv"));
    click(form->btnExport);
    EXPECT_EQ(laymsgLastText(), QStringLiteral("已导出：") + FSaveTo);
    QFile f(FSaveTo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray csv = f.readAll();
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF营业报表,2026-12-18"));
    EXPECT_TRUE(csv.contains("实收(净额),147.20\r\n"));

    // A folder that is not there: told, nothing claimed.
    FSaveTo = path(QStringLiteral("no/such/报表.csv"));
    click(form->btnExport);
    ASSERT_FALSE(promptLog().isEmpty());
    EXPECT_TRUE(promptLog().last().text.startsWith(QStringLiteral("导出失败：") + FSaveTo)) << promptLog().last().text.toStdString();
}

TEST_F(ReportWindowTest, PrintsTheSummaryOnTheCustomerPrinter)
{
    click(form->btnPrint);
    EXPECT_EQ(laymsgLastText(), QStringLiteral("汇总已打印"));
    ASSERT_EQ(printer.jobs.size(), 1);
    const QString job = printer.jobs[0];
    for (const char *expected : {"营业报表汇总", "期间：2026-12-18", "订单数|8|", "实收|147.20|", "现金|1|50.00|", "鱼香肉丝|4|112.00|",
                                 "未计入：反结账1单，删除1单"})
        EXPECT_TRUE(job.contains(QString::fromUtf8(expected))) << expected << "\n" << job.toStdString();
}

// 交班 in the window: start with a float, hand over with the cash counted; the handover is
// printed, stored and listed; a float that is not an amount starts nothing.
TEST_F(ReportWindowTest, StartsAndHandsOverAShift)
{
    setClock([] { return QDateTime(QDate(2026, 12, 18), QTime(12, 0)); });
    form->showShiftPage();
    EXPECT_EQ(form->tabReport->currentWidget()->objectName(), QStringLiteral("pageShift"));
    EXPECT_FALSE(form->btnEndShift->isEnabled());
    form->edtCashier->setText(QStringLiteral("张三"));
    form->edtFloat->setText(QStringLiteral("abc"));
    click(form->btnStartShift);
    EXPECT_EQ(promptLog().last().text, QStringLiteral("备用金必须是不小于0、最多两位小数的金额"));
    EXPECT_EQ(form->tblShifts->rowCount(), 0);

    form->edtFloat->setText(QStringLiteral("200"));
    click(form->btnStartShift);
    EXPECT_EQ(laymsgLastText(), QStringLiteral("开班成功"));
    EXPECT_TRUE(form->labShift->text().startsWith(QStringLiteral("当前班次：张三，开班时间 2026-12-18 12:00:00，备用金￥200.00")));
    EXPECT_TRUE(form->btnEndShift->isEnabled());
    EXPECT_FALSE(form->btnStartShift->isEnabled());

    setClock([] { return QDateTime(QDate(2026, 12, 19), QTime(2, 0)); });
    form->edtCounted->setText(QStringLiteral("245.50"));
    FOk = false;
    click(form->btnEndShift);
    EXPECT_EQ(laymsgLastText(), QStringLiteral("您取消了操作"));
    EXPECT_TRUE(form->btnEndShift->isEnabled());
    FOk = true;
    click(form->btnEndShift);
    EXPECT_EQ(promptLog().last().text, QStringLiteral("确认交班吗？\n应有现金￥248.00，实点现金￥245.50，差额￥-2.50"));
    EXPECT_EQ(laymsgLastText(), QStringLiteral("交班成功，差额￥-2.50；交班单已打印"));
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_TRUE(printer.jobs[0].contains(QStringLiteral("交班单|")));
    EXPECT_TRUE(printer.jobs[0].contains(QStringLiteral("应有现金|248.00|")));
    ASSERT_EQ(form->tblShifts->rowCount(), 1);
    EXPECT_EQ(cell(form->tblShifts, 0, 0) + cell(form->tblShifts, 0, 2) + "|" + cell(form->tblShifts, 0, 8),
              QStringLiteral("张三2026-12-19 02:00:00|-2.50"));
    EXPECT_TRUE(form->btnStartShift->isEnabled());
}

} // namespace
