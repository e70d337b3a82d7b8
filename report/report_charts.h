#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// The report's charts live in a module of their own (libqorpos_charts.so, Qt Charts), loaded the
// first time the report is shown: the till does not pay for a charting library at every start.

struct TPieSlice {
    QString label;  // on the slice ("微信支付 49%")
    QString legend; // in the legend ("微信支付 ￥37631.33 (49.1%)")
    double value = 0;
    bool labelVisible = true;
};

class TReportCharts {
public:
    virtual ~TReportCharts() = default;
    virtual QWidget *createView(QWidget *parent) = 0;
    virtual void showPie(QWidget *view, const QString &title, const QList<TPieSlice> &slices) = 0;
    // Bars of amounts in yuan over named categories; horizontal puts the names on the left.
    virtual void showBars(QWidget *view, const QString &title, const QStringList &categories, const QList<double> &values, bool horizontal) = 0;
};

// The module's charts, loaded on first use from beside the program or from ../lib/qorpos; none when
// the module is missing (the report then shows its figures and tables without charts).
TReportCharts *reportCharts();

extern "C" TReportCharts *qorpos_report_charts(); // what the module exports
