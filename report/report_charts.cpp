/*
 * Resolves the chart module's entry point once and keeps the result for later calls, even when it
 * is null.
 */
#include "report/report_charts.h"

#include "platform/platform.h"

TReportCharts *reportCharts()
{
    static TReportCharts *charts = []() -> TReportCharts * {
        using TEntry = TReportCharts *(*)();
        const auto entry = reinterpret_cast<TEntry>(platform::moduleEntry(QStringLiteral("libqorpos_charts.so"), "qorpos_report_charts"));
        return entry ? entry() : nullptr;
    }();
    return charts;
}
