// The report's charts on Qt Charts, built as the module libqorpos_charts.so.
#include "report/report_charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QLegend>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

#include <algorithm>

namespace {

// The chart has no parent, so the caller owns it until replaceChart takes it over.
QChart *newChart(const QString &title)
{
    auto *c = new QChart;
    c->setTitle(title);
    c->setAnimationOptions(QChart::NoAnimation);
    c->setMargins(QMargins(4, 4, 4, 4));
    return c;
}

// Takes ownership of chart in every case: the view keeps it, or it is deleted here when view is
// null or no QChartView.
void replaceChart(QWidget *view, QChart *chart)
{
    auto *v = qobject_cast<QChartView *>(view);
    if (!v) {
        delete chart;
        return;
    }
    // setChart leaves the previous chart to the caller, so it is fetched first and deleted once
    // the view has let go of it.
    QChart *old = v->chart();
    v->setChart(chart);
    delete old;
}

class TQtCharts : public TReportCharts {
public:
    QWidget *createView(QWidget *parent) override
    {
        auto *v = new QChartView(parent);
        v->setRenderHint(QPainter::Antialiasing);
        return v;
    }

    void showPie(QWidget *view, const QString &title, const QList<TPieSlice> &slices) override
    {
        QChart *pie = newChart(title);
        auto *series = new QPieSeries;
        for (const TPieSlice &s : slices) {
            QPieSlice *slice = series->append(s.label, s.value);
            slice->setLabelVisible(s.labelVisible);
        }
        series->setPieSize(0.6);
        // The legend has markers for a series only once the series is in the chart, so this comes
        // before the relabelling below.
        pie->addSeries(series);
        pie->legend()->setAlignment(Qt::AlignRight);
        QFont legendFont = pie->legend()->font();
        legendFont.setPointSize(8);
        pie->legend()->setFont(legendFont);
        // The legend names each slice with its amount and share.
        const QList<QLegendMarker *> markers = pie->legend()->markers(series);
        // Markers follow the order of the slices, so the index pairs them; the double bound keeps
        // both lists in range.
        for (int i = 0; i < markers.size() && i < slices.size(); ++i)
            markers[i]->setLabel(slices[i].legend);
        replaceChart(view, pie);
    }

    void showBars(QWidget *view, const QString &title, const QStringList &categories, const QList<double> &values, bool horizontal) override
    {
        QChart *chart = newChart(title);
        auto *set = new QBarSet(QStringLiteral("金额"));
        set->setColor(QColor(0, 150, 136));
        double top = 0;
        for (double v : values) {
            set->append(v);
            top = std::max(top, v);
        }
        // The two series classes are siblings, so both branches are cast to the common base to
        // give the conditional one type.
        QAbstractBarSeries *series = horizontal ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries)
                                                : static_cast<QAbstractBarSeries *>(new QBarSeries);
        series->append(set);
        chart->addSeries(series);
        auto *names = new QBarCategoryAxis;
        names->append(categories);
        QFont small = names->labelsFont();
        small.setPointSize(categories.size() > 12 ? 7 : 8);
        names->setLabelsFont(small);
        names->setTruncateLabels(false);
        // A month of 31 days keeps level labels; from 32 names on they are turned upright to fit.
        if (!horizontal && categories.size() > 31)
            names->setLabelsAngle(-90);
        auto *axis = new QValueAxis;
        // Leaves 5% above the tallest bar: a top of 2000 gives 2100 before rounding to nice
        // numbers. Without a positive value the range is 0 to 1, so the axis never has zero
        // length.
        axis->setRange(0, top > 0 ? top * 1.05 : 1);
        axis->applyNiceNumbers();
        axis->setLabelFormat(QStringLiteral("%.0f"));
        // Both axes have to belong to the chart before the series can be attached to them.
        chart->addAxis(names, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
        chart->addAxis(axis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
        series->attachAxis(names);
        series->attachAxis(axis);
        chart->legend()->hide();
        replaceChart(view, chart);
    }
};

} // namespace

// The one object is static in the module, so callers share it and must not delete it.
extern "C" Q_DECL_EXPORT TReportCharts *qorpos_report_charts()
{
    static TQtCharts charts;
    return &charts;
}
