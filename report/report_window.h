#pragma once

#include "common/built_on_show.h"

#include "report/report_service.h"
#include "report/shift_service.h"
#include "printing/tickets.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimeEdit;
class TDatabase;
class TTicketPrinter;

// 营业报表: the figures of a period (today, yesterday, this week, this month or two dates) with
// their charts, exported to CSV or printed on the customer ticket printer; and 交班, the shift
// handover, with the shifts handed over so far.
class TForm_report : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    explicit TForm_report(TDatabase &db, QWidget *parent = nullptr);
    void setTicketPrinter(TTicketPrinter *printer) { FPrinter = printer; }

    void build() override; // the controls, on first show or use

    void btnQueryClick();  // reads the chosen period again
    void btnExportClick(); // 导出CSV
    void btnPrintClick();  // 打印汇总
    void btnStartShiftClick();
    void btnEndShiftClick();
    void showShiftPage();  // the 交班 tab, read again
    void loadShifts();


    QComboBox *cmbPeriod = nullptr;
    QComboBox *cmbCashier = nullptr; // 全部收银员, or one account's orders
    QDateEdit *dateFrom = nullptr, *dateTo = nullptr;
    QTimeEdit *timeBoundary = nullptr;
    QPushButton *btnQuery = nullptr, *btnExport = nullptr, *btnPrint = nullptr;
    QLabel *labPeriod = nullptr;
    QTabWidget *tabReport = nullptr;
    QTableWidget *tblPay = nullptr, *tblDish = nullptr, *tblCategory = nullptr, *tblDay = nullptr, *tblShifts = nullptr;
    // The charts (views of the charts module, or notes when it is missing).
    QWidget *chartPay = nullptr, *chartHour = nullptr, *chartTopDish = nullptr, *chartDay = nullptr;
    QLineEdit *edtCashier = nullptr, *edtFloat = nullptr, *edtCounted = nullptr;
    QPushButton *btnStartShift = nullptr, *btnEndShift = nullptr;
    QLabel *labShift = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void arrangeForTouch();
    TReportPeriod chosenPeriod() const;
    void periodChanged();
    void loadCashiers();
    void showReport();
    void fillCharts();
    QLabel *figure(const char *name) const;
    void print(const QString &heading, const QList<TSummaryRow> &rows);

    TDatabase &FDatabase;
    TTicketPrinter *FPrinter = nullptr;
    TReport FReport;
    std::optional<TShift> FOpenShift;
};
