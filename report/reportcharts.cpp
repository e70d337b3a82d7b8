/*
 * Finds the charts module in one of two places, loads it and hands out the object its entry
 * function returns.
 */
#include "reportcharts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>

TReportCharts *reportCharts()
{
    // A static initializer runs once per process, so a null result is remembered too.
    static TReportCharts *charts = [] () -> TReportCharts * {
        const QDir here(QCoreApplication::applicationDirPath());
        for (const QString &file : {here.filePath(QStringLiteral("libqorpos_charts.so")), here.filePath(QStringLiteral("../lib/qorpos/libqorpos_charts.so"))}) {
            // Destroying a QLibrary does not unload it.
            QLibrary module(file);
            if (!module.load())
                continue;
            using TEntry = TReportCharts *(*)();
            if (auto entry = reinterpret_cast<TEntry>(module.resolve("qorpos_report_charts")))
                return entry();
        }
        qDebug() << "report charts: libqorpos_charts.so not found beside" << here.path();
        return nullptr;
    }();
    return charts;
}
