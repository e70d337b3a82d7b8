/*
 * Looks up, charts, exports and prints the takings of a period, and starts and hands over cashier
 * shifts. A query turns the period controls into a TReportPeriod, has the report service build
 * FReport from it, and fills the labels, tables and charts; export and printing reuse that stored
 * report without another read. The shift page is built around FOpenShift, which loadShifts
 * refreshes and which decides whether the starting or the hand-over controls are enabled. The
 * controls do not exist until build() has run, so the click handlers call ensureBuilt() before
 * touching them. A query that fails with a database error leaves the former report on screen.
 */
#include "report/report_window.h"

#include "common/number_pad.h"

#include "report/report_charts.h"

#include "common/time_and_numbers.h"
#include "printing/tickets_print.h"
#include "common/notice.h"
#include "common/paths.h"
#include "printing/print_config.h"
#include "common/prompts.h"
#include "common/screen_fit.h"
#include "data/database.h"
#include "people/staff_windows.h"
#include "people/staff_service.h"
#include "common/states.h"
#include "printing/tickets.h"
#include "common/number_pad.h"
#include "common/text_pad.h"
#include "common/touch_controls.h"
#include "common/widget_helpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>

#include <algorithm>

namespace {

const QString kDay = QStringLiteral("yyyy-MM-dd");

QTableWidget *table(QWidget *parent, const char *name, const QStringList &headers, const QList<int> &widths, const QRect &geometry)
{
    QTableWidget *t = readOnlyTable(parent, name, headers, widths, geometry);
    t->setAlternatingRowColors(true);
    return t;
}

// Texts in the first cells, figures right-aligned after them.
void fillRow(QTableWidget *t, int row, const QStringList &cells, int textCells = 1)
{
    // With textCells 2 and five cells, cells 0 and 1 stay text and 2 to 4 become figures. The
    // table takes ownership of each item and deletes the one it replaces, so refilling a row leaks
    // nothing.
    for (int c = 0; c < cells.size(); ++c)
        t->setItem(row, c, c >= textCells ? figureItem(cells[c]) : new QTableWidgetItem(cells[c]));
}

void fill(QTableWidget *t, const QList<QStringList> &rows, int textCells = 1)
{
    // The row count is set first because setItem ignores cells outside the table; a shorter list
    // also drops the rows left from the former fill.
    t->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        fillRow(t, r, rows[r], textCells);
}

// A chart's place: the charts module's view, or a note when the module is missing.
QWidget *chartView(QWidget *parent, const char *name, const QRect &geometry)
{
    // Either way the caller gets a plain QWidget with the same name and place, so the layout does
    // not depend on the module. fillCharts returns early without the module, so a note is not
    // handed to it as a chart.
    QWidget *v = nullptr;
    if (TReportCharts *charts = reportCharts())
        v = charts->createView(parent);
    else {
        auto *note = new QLabel(QStringLiteral("图表组件（libqorpos_charts.so）未安装"), parent);
        note->setAlignment(Qt::AlignCenter);
        v = note;
    }
    v->setObjectName(QString::fromUtf8(name));
    v->setGeometry(geometry);
    return v;
}

// The charts take doubles. The sums are made in TMoney before this conversion, so no rounding
// error builds up in them.
QList<double> yuan(const QList<TMoney> &amounts)
{
    QList<double> out;
    for (TMoney m : amounts)
        out << m.toYuan();
    return out;
}

// Keeps the labels beside the bars narrow: a name of 8 characters stays whole, one of 9 becomes
// its first 7 and an ellipsis.
QString shortName(const QString &name)
{
    return name.size() > 8 ? name.left(7) + QStringLiteral("…") : name;
}

} // namespace

TForm_report::TForm_report(TDatabase &db, QWidget *parent)
    : TBuiltOnFirstShow<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FDatabase(db)
{
    setObjectName(QStringLiteral("Form_report"));
    setWindowTitle(QStringLiteral("营业报表"));
    setFixedSize(1000, 660);
    fitToScreen(this);
}

// Searches the whole window by object name. The names showReport asks for must match the figures
// table in build(), because a name not found gives a null pointer that the caller would use at
// once.
QLabel *TForm_report::figure(const char *name) const
{
    return findChild<QLabel *>(QString::fromUtf8(name));
}

// The controls are made when the window is first shown, not at start.
void TForm_report::build()
{
    (new QLabel(QStringLiteral("统计期间："), this))->setGeometry(10, 14, 70, 22);
    cmbPeriod = new QComboBox(this);
    cmbPeriod->setObjectName(QStringLiteral("cmbPeriod"));
    cmbPeriod->setGeometry(80, 12, 90, 26);
    // The order matters: chosenPeriod maps items 0 to 3 to period kinds by index, and
    // periodChanged takes index 4 as 自选日期. A new item needs a change in both.
    cmbPeriod->addItems({QStringLiteral("今天"), QStringLiteral("昨天"), QStringLiteral("本周"), QStringLiteral("本月"), QStringLiteral("自选日期")});
    dateFrom = new QDateEdit(this);
    dateFrom->setObjectName(QStringLiteral("dateFrom"));
    dateFrom->setGeometry(180, 12, 110, 26);
    (new QLabel(QStringLiteral("至"), this))->setGeometry(296, 14, 16, 22);
    dateTo = new QDateEdit(this);
    dateTo->setObjectName(QStringLiteral("dateTo"));
    dateTo->setGeometry(316, 12, 110, 26);
    for (QDateEdit *d : {dateFrom, dateTo}) {
        d->setDisplayFormat(kDay);
        d->setCalendarPopup(true);
    }
    (new QLabel(QStringLiteral("营业日分界："), this))->setGeometry(440, 14, 84, 22);
    timeBoundary = new QTimeEdit(this);
    timeBoundary->setObjectName(QStringLiteral("timeBoundary"));
    timeBoundary->setGeometry(524, 12, 70, 26);
    timeBoundary->setDisplayFormat(QStringLiteral("HH:mm"));
    timeBoundary->setToolTip(QStringLiteral("营业日从此时刻开始，到次日此时刻结束（例如 04:00，凌晨的订单算前一天）"));
    timeBoundary->setTime(reportservice::dayBoundary());
    btnQuery = flatButton(this, QStringLiteral("查询"), QRect(610, 10, 80, 30), QColor(0, 150, 136));
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    btnExport = flatButton(this, QStringLiteral("导出CSV"), QRect(700, 10, 90, 30), QColor(33, 150, 243));
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnPrint = flatButton(this, QStringLiteral("打印汇总"), QRect(800, 10, 90, 30), QColor(255, 152, 0));
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    labPeriod = new QLabel(this);
    labPeriod->setObjectName(QStringLiteral("labPeriod"));
    labPeriod->setGeometry(10, 44, 860, 22);
    cmbCashier = new QComboBox(this);
    cmbCashier->setObjectName(QStringLiteral("cmbCashier"));
    cmbCashier->setGeometry(876, 42, 114, 24);
    cmbCashier->setToolTip(QStringLiteral("只统计某位收银员结算的订单"));

    tabReport = new QTabWidget(this);
    tabReport->setObjectName(QStringLiteral("tabReport"));
    tabReport->setGeometry(10, 70, 980, 580);

    // 营业概况: the figures, the payment methods, and when the money came in.
    auto *summary = new QWidget;
    // The pages are made without a parent; addTab puts them under tabReport, which then owns them
    // and deletes them with the window.
    summary->setObjectName(QStringLiteral("pageSummary"));
    const struct {
        const char *caption, *name;
    } figures[] = {{"订单数", "labOrders"},        {"客人数", "labGuests"},    {"营业额(原价)", "labGross"}, {"优惠合计", "labDiscounts"},
                   {"其中折扣", "labPercentOff"},   {"其中减免", "labAmountOff"}, {"其中抹零", "labRoundingOff"},
                   {"实收(净额)", "labNet"},        {"单均", "labPerOrder"},    {"人均", "labPerGuest"}};
    int i = 0;
    for (const auto &f : figures) {
        // Two columns, filled row by row: figure 0 is at x 10, y 10, figure 1 at x 210, y 10, and
        // figure 2 at x 10, y 38. The tenth ends at y 146, just above the payment table at 160.
        const int x = 10 + (i % 2) * 200, y = 10 + (i / 2) * 28;
        (new QLabel(QString::fromUtf8(f.caption) + QStringLiteral("："), summary))->setGeometry(x, y, 80, 24);
        auto *v = new QLabel(summary);
        v->setObjectName(QString::fromUtf8(f.name));
        v->setGeometry(x + 80, y, 108, 24);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setFont(boldened(v->font()));
        ++i;
    }
    // Looked up from the page and not through figure(), since the page is no child of the window
    // until addTab below.
    summary->findChild<QLabel *>(QStringLiteral("labNet"))->setStyleSheet(QStringLiteral("color: rgb(244, 15, 64);"));
    tblPay = table(summary, "tblPay", {QStringLiteral("支付方式"), QStringLiteral("单数"), QStringLiteral("金额"), QStringLiteral("实收"), QStringLiteral("找零")},
                   {80, 50, 88, 88, 70}, QRect(10, 160, 390, 380));
    chartPay = chartView(summary, "chartPay", QRect(406, 4, 560, 250));
    chartHour = chartView(summary, "chartHour", QRect(406, 258, 560, 288));
    tabReport->addTab(summary, QStringLiteral("营业概况"));

    // 菜品销售: by dish and by category, the best sellers as bars.
    auto *dishes = new QWidget;
    dishes->setObjectName(QStringLiteral("pageDishes"));
    tblDish = table(dishes, "tblDish", {QStringLiteral("菜品"), QStringLiteral("分类"), QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("退菜数")},
                    {150, 90, 60, 80, 60}, QRect(10, 10, 480, 530));
    chartTopDish = chartView(dishes, "chartTopDish", QRect(500, 4, 465, 300));
    tblCategory = table(dishes, "tblCategory", {QStringLiteral("菜品分类"), QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("退菜数")},
                        {150, 80, 100, 80}, QRect(500, 310, 465, 230));
    tabReport->addTab(dishes, QStringLiteral("菜品销售"));

    // 每日趋势: the takings of each business day.
    auto *days = new QWidget;
    days->setObjectName(QStringLiteral("pageDays"));
    chartDay = chartView(days, "chartDay", QRect(4, 4, 640, 540));
    tblDay = table(days, "tblDay", {QStringLiteral("营业日"), QStringLiteral("单数"), QStringLiteral("金额")}, {110, 70, 90}, QRect(650, 10, 315, 530));
    tabReport->addTab(days, QStringLiteral("每日趋势"));

    // 交班: the open shift, starting and handing over, the shifts so far.
    auto *shift = new QWidget;
    // This name is how the tab handler, arrangeForTouch and showShiftPage recognise the page, so
    // it must be the same in all of them.
    shift->setObjectName(QStringLiteral("pageShift"));
    labShift = new QLabel(shift);
    labShift->setObjectName(QStringLiteral("labShift"));
    labShift->setGeometry(10, 8, 950, 64);
    labShift->setWordWrap(true);
    labShift->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    edtCashier = labelledEdit(shift, "edtCashier", QStringLiteral("收银员："), QRect(80, 80, 140, 26), QString(), 70);
    edtFloat = labelledEdit(shift, "edtFloat", QStringLiteral("备用金："), QRect(300, 80, 100, 26), QString(), 70);
    btnStartShift = flatButton(shift, QStringLiteral("开班"), QRect(420, 78, 90, 30), QColor(0, 150, 136));
    btnStartShift->setObjectName(QStringLiteral("btnStartShift"));
    edtCounted = labelledEdit(shift, "edtCounted", QStringLiteral("实点现金："), QRect(80, 116, 140, 26), QString(), 70);
    // The names are offered through a callback that asks the database when it is run, so staff
    // added after the window was built can appear too.
    attachTextPad(edtCashier, {QStringLiteral("收银员"), false, false, 32, [this] { return people::ActiveStaffNames(FDatabase); }});
    // The refusal texts of the two number pads are the ones the click handlers show, and the
    // handlers check again because they read the boxes' text themselves.
    attachNumberPad(edtFloat, {QStringLiteral("备用金"), 2, amountRefusal(QStringLiteral("备用金必须是不小于0、最多两位小数的金额")), {}});
    attachNumberPad(edtCounted, {QStringLiteral("实点现金"), 2, amountRefusal(QStringLiteral("请填写清点的现金金额（不小于0、最多两位小数）")), {}});
    btnEndShift = flatButton(shift, QStringLiteral("交班"), QRect(240, 114, 90, 30), QColor(255, 87, 34));
    btnEndShift->setObjectName(QStringLiteral("btnEndShift"));
    tblShifts = table(shift,
                      "tblShifts",
                      {QStringLiteral("收银员"), QStringLiteral("开班时间"), QStringLiteral("交班时间"), QStringLiteral("单数"), QStringLiteral("营业额"),
                       QStringLiteral("备用金"), QStringLiteral("应有现金"), QStringLiteral("实点现金"), QStringLiteral("差额")},
                      {90, 140, 140, 50, 90, 80, 90, 90, 80}, QRect(10, 154, 955, 386));
    tabReport->addTab(shift, QStringLiteral("交班"));

    // Connected after the items were added: adding the first item changes the index, which would
    // otherwise start a query before the other controls exist. The dates are refreshed before the
    // query so that they agree with its period.
    connect(cmbPeriod, &QComboBox::currentIndexChanged, this, [this] {
        periodChanged();
        btnQueryClick();
    });
    connect(timeBoundary, &QTimeEdit::editingFinished, this, [this] {
        // If saving fails, the typed time still applies to the query below, because chosenPeriod
        // reads the control; the next time the window is shown, the stored boundary returns.
        try {
            reportservice::saveDayBoundary(FDatabase, timeBoundary->time());
        } catch (const EDatabaseError &e) {
            laymsg(QStringLiteral("营业日分界未保存: ") + e.message(), 0, this);
        }
        // Moving the boundary can change which business day is today, so the dates are worked out
        // again before the query.
        periodChanged();
        btnQueryClick();
    });
    // activated comes from a choice made by the user, not from code, so refilling the list in
    // loadCashiers does not start a query.
    connect(cmbCashier, &QComboBox::activated, this, &TForm_report::btnQueryClick);
    connect(btnQuery, &QPushButton::clicked, this, &TForm_report::btnQueryClick);
    connect(btnExport, &QPushButton::clicked, this, &TForm_report::btnExportClick);
    connect(btnPrint, &QPushButton::clicked, this, &TForm_report::btnPrintClick);
    connect(btnStartShift, &QPushButton::clicked, this, &TForm_report::btnStartShiftClick);
    connect(btnEndShift, &QPushButton::clicked, this, &TForm_report::btnEndShiftClick);
    connect(tabReport, &QTabWidget::currentChanged, this, [this](int index) {
        if (tabReport->widget(index)->objectName() == QStringLiteral("pageShift"))
            loadShifts();
    });
    // Fills and locks the date boxes for the first item, 今天. This only prepares the controls; the
    // figures are read when the window is shown or a query is made.
    periodChanged();
    if (touchLayout())
        arrangeForTouch();
}

// The touch layout: the rows of the window and of the 交班 page a fingertip high, the tabs too;
// the window grows by what its rows grew, and each page's lists give way to the taller tabs and rows.
void TForm_report::arrangeForTouch()
{
    // Runs last in build(), when the rows to be enlarged exist. The returned growth is added to
    // the window's height at the end.
    const int grown = growRowsForTouch(this);
    tabReport->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { min-height: %1px; min-width: 90px; }").arg(kFingertip));
    const int tabsGrown = kFingertip - 24;
    for (int i = 0; i < tabReport->count(); ++i) {
        QWidget *page = tabReport->widget(i);
        const int pageGrown = page->objectName() == QStringLiteral("pageShift") ? growRowsForTouch(page) : 0;
        // The room left inside a page once the taller tabs are taken off. If kFingertip were 44
        // and tabReport 580 high, tabsGrown would be 20 and this 530. The dish table ends at y
        // 539, beyond 526, so it loses 539 - 530 + 4 = 13 pixels and ends at 526. On the shift
        // page a widget that reaches too low loses at least what the rows above it grew.
        const int pageHeight = tabReport->height() - 30 - tabsGrown;
        for (QObject *o : page->children())
            if (auto *w = qobject_cast<QWidget *>(o); w && w->geometry().bottom() > pageHeight - 4)
                w->setGeometry(w->geometry().adjusted(0, 0, 0, -std::max(pageGrown, w->geometry().bottom() - pageHeight + 4)));
    }
    setFixedSize(width(), height() + grown);
    fitToScreen(this);
}

// A chosen period fills the two dates; 自选日期 lets them be typed.
void TForm_report::periodChanged()
{
    // Index 4 is 自选日期, the last item of the list.
    const bool own = cmbPeriod->currentIndex() == 4;
    dateFrom->setEnabled(own);
    dateTo->setEnabled(own);
    // For a fixed period the boxes only display the result: chosenPeriod does not read them then,
    // so there is no circle between the two.
    if (!own) {
        const TReportPeriod p = chosenPeriod();
        dateFrom->setDate(p.firstDay);
        dateTo->setDate(p.lastDay);
    }
}

TReportPeriod TForm_report::chosenPeriod() const
{
    const QTime boundary = timeBoundary->time();
    static const TPeriodKind kinds[] = {TPeriodKind::Today, TPeriodKind::Yesterday, TPeriodKind::ThisWeek, TPeriodKind::ThisMonth};
    const int i = cmbPeriod->currentIndex();
    // An index outside 0 to 3, also -1 for no choice, falls back to the two date boxes, which
    // periodBetween puts in order if they are reversed.
    TReportPeriod p = i >= 0 && i < 4 ? reportservice::periodOf(kinds[i], nowLocal(), boundary)
                                      : reportservice::periodBetween(dateFrom->date(), dateTo->date(), boundary);
    // The account id kept as the item's data. A list not yet filled has no data, which reads as 0,
    // and showReport names a cashier only for an id above 0.
    p.cashierId = cmbCashier->currentData().toInt();
    return p;
}

void TForm_report::loadCashiers()
{
    fillStaffChoice(cmbCashier, FDatabase, QStringLiteral("全部收银员"));
}

void TForm_report::showEvent(QShowEvent *event)
{
    // The order below matters: the boundary decides what today is, the cashier list supplies the
    // id, and both go into the period that the query reads. Working out the dates again also moves
    // 今天 on when the window is reopened on a later day.
    QWidget::showEvent(event);
    // Shown again: the figures and the shifts as they stand now.
    timeBoundary->setTime(reportservice::dayBoundary());
    loadCashiers();
    periodChanged();
    btnQueryClick();
    loadShifts();
}

void TForm_report::btnQueryClick()
{
    ensureBuilt();
    // FReport is assigned only when BuildReport returns, so after an error the old figures, their
    // period line and the later export still belong together.
    try {
        FReport = reportservice::BuildReport(FDatabase, chosenPeriod(), timeBoundary->time());
    } catch (const EDatabaseError &e) {
        laymsg(QStringLiteral("加载失败: ") + e.message(), 0, this);
        return;
    }
    showReport();
}

void TForm_report::showReport()
{
    const TReport &r = FReport;
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm");
    QString left;
    // Reversed and deleted orders are outside the totals; the period line mentions them only when
    // there are some, so a difference from the order list can be explained.
    if (r.reversedOrders || r.deletedOrders)
        left = QStringLiteral("；未计入：已反结账 %1 单，已删除 %2 单").arg(r.reversedOrders).arg(r.deletedOrders);
    const QString who = r.period.cashierId > 0 ? QStringLiteral("；收银员：") + cmbCashier->currentText() : QString();
    labPeriod->setText(QStringLiteral("%1（%2 至 %3）%4%5").arg(r.period.caption, r.period.from.toString(fmt), r.period.to.toString(fmt), who, left));
    figure("labOrders")->setText(QString::number(r.orders));
    figure("labGuests")->setText(QString::number(r.guests));
    figure("labGross")->setText(r.gross.display());
    figure("labDiscounts")->setText(r.discounts().display());
    figure("labPercentOff")->setText(r.percentOff.display());
    figure("labAmountOff")->setText(r.amountOff.display());
    figure("labRoundingOff")->setText(r.roundingOff.display());
    figure("labNet")->setText(r.net.display());
    figure("labPerOrder")->setText(r.perOrder().display());
    figure("labPerGuest")->setText(r.perGuest().display());

    QList<QStringList> rows;
    for (const TPayFigure &p : r.byPay)
        rows << QStringList{p.name, QString::number(p.orders), p.amount.toString(), p.received.toString(), p.change.toString()};
    // The total comes from the report and not from adding up the rows. 实收 and 找零 stay blank
    // because they are shown per payment method.
    rows << QStringList{QStringLiteral("合计"), QString::number(r.orders), r.net.toString(), QString(), QString()};
    // Members' top-ups are money in, not takings: their own rows below the total.
    for (const memberservice::TTopUpFigure &t : r.topUps)
        rows << QStringList{QStringLiteral("充值·") + payTypeName(t.paytype), QString::number(t.count), t.amount.toString(), QString(), QString()};
    if (!r.topUps.isEmpty())
        rows << QStringList{QStringLiteral("充值合计"), QString(), r.topUpTotal().toString(), QString(), QString()};
    // Must come before the tooltips, since it makes new items. The loop below counts its first row
    // back from the end: with 5 payment rows, 合计, 2 top-up rows and 充值合计 there are 9 rows, and 9 -
    // 2 - 1 = 6 is the one after 合计. Without top-ups it starts past the last row and does nothing.
    fill(tblPay, rows);
    // The rows below 合计 say what they are: money paid onto members' cards, not takings.
    for (int row = static_cast<int>(rows.size() - r.topUps.size() - (r.topUps.isEmpty() ? 0 : 1)); row < tblPay->rowCount(); ++row)
        if (QTableWidgetItem *item = tblPay->item(row, 0); item && item->text().startsWith(QStringLiteral("充值")))
            item->setToolTip(QStringLiteral("会员充值：收到的钱，不计入营业额（会员用余额结账时才计入）"));
    rows.clear();
    for (const TDishFigure &d : r.byDish)
        rows << QStringList{d.title, d.category, reportservice::quantityText(d.quantity), d.amount.toString(), reportservice::quantityText(d.returned)};
    // Two text cells, the dish and its category.
    fill(tblDish, rows, 2);
    rows.clear();
    for (const TCategoryFigure &c : r.byCategory)
        rows << QStringList{c.title, reportservice::quantityText(c.quantity), c.amount.toString(), reportservice::quantityText(c.returned)};
    fill(tblCategory, rows);
    rows.clear();
    for (const TDayFigure &d : r.byDay)
        rows << QStringList{d.day.toString(kDay), QString::number(d.orders), d.amount.toString()};
    fill(tblDay, rows);
    fillCharts();
}

void TForm_report::fillCharts()
{
    // Without the module the chart places hold notes, and the tables still show the same figures.
    TReportCharts *charts = reportCharts();
    if (!charts)
        return;
    const TReport &r = FReport;
    // Payment methods as a pie: the larger slices say their share, the legend every amount.
    QList<TPieSlice> slices;
    for (const TPayFigure &p : r.byPay)
        if (p.amount.cents() > 0) {
            // The share is taken of the net total: 2500 of 10000 cents gives 25. A net of zero or
            // less gives 0, which avoids a division by zero. Methods without a positive amount
            // were skipped above, as a pie cannot show them.
            const double share = r.net.cents() > 0 ? 100.0 * static_cast<double>(p.amount.cents()) / static_cast<double>(r.net.cents()) : 0;
            slices << TPieSlice{QStringLiteral("%1 %2%").arg(p.name).arg(share, 0, 'f', 0),
                                QStringLiteral("%1 %2 (%3%)").arg(p.name, p.amount.display()).arg(share, 0, 'f', 1), p.amount.toYuan(), share >= 8};
        }
    charts->showPie(chartPay, slices.isEmpty() ? QStringLiteral("支付方式（本期没有订单）") : QStringLiteral("支付方式"), slices);

    QStringList hours;
    QList<TMoney> hourAmounts;
    for (const THourFigure &h : r.byHour) {
        hours << QString::number(h.hour);
        hourAmounts << h.amount;
    }
    charts->showBars(chartHour, QStringLiteral("各时段营业额（元）"), hours, yuan(hourAmounts), false);

    // The ten best sellers by amount, the best on top.
    QStringList names;
    QList<TMoney> dishAmounts;
    // Counts down so that the best seller is added last. With 3 dishes the order is 2, 1, 0; with
    // none the loop starts at -1 and is skipped. byDish already comes sorted by amount, largest
    // first.
    for (int i = std::min<int>(10, static_cast<int>(r.byDish.size())) - 1; i >= 0; --i) {
        names << shortName(r.byDish[i].title);
        dishAmounts << r.byDish[i].amount;
    }
    charts->showBars(chartTopDish, QStringLiteral("热销菜品前十（元）"), names, yuan(dishAmounts), true);

    // Each business day (the day of the month when the period lies in one month); a long period by month.
    QStringList days;
    QList<TMoney> dayAmounts;
    if (r.byDay.size() <= 62) {
        // Within one month the day number is enough. Across months 30 and 1 would be ambiguous, so
        // the labels become 4/30 and 5/1.
        const bool oneMonth = r.period.firstDay.year() == r.period.lastDay.year() && r.period.firstDay.month() == r.period.lastDay.month();
        for (const TDayFigure &d : r.byDay) {
            days << (oneMonth ? QString::number(d.day.day()) : QStringLiteral("%1/%2").arg(d.day.month()).arg(d.day.day()));
            dayAmounts << d.amount;
        }
    } else {
        for (const TDayFigure &d : r.byDay) {
            const QString month = d.day.toString(QStringLiteral("yyyy-MM"));
            // byDay runs in date order, so the days of a month lie side by side and comparing with
            // the last label is enough to start a new bar. January to March gives three bars, each
            // starting at zero and adding up its days.
            if (days.isEmpty() || days.last() != month) {
                days << month;
                dayAmounts << TMoney();
            }
            dayAmounts.last() += d.amount;
        }
    }
    charts->showBars(chartDay, r.byDay.size() <= 62 ? QStringLiteral("每日营业额（元）") : QStringLiteral("每月营业额（元）"), days, yuan(dayAmounts), false);
}

void TForm_report::btnExportClick()
{
    ensureBuilt();
    // Named after the days of the report held in FReport, not after the controls, which may have
    // been changed since the last query.
    const QString suggested = QDir(softpath).filePath(QStringLiteral("营业报表_%1_%2.csv")
                                                          .arg(FReport.period.firstDay.toString(QStringLiteral("yyyyMMdd")),
                                                               FReport.period.lastDay.toString(QStringLiteral("yyyyMMdd"))));
    const std::optional<QString> path = askSaveFileName(this, QStringLiteral("导出营业报表"), suggested, QStringLiteral("CSV 文件 (*.csv)"));
    if (!path) {
        laymsg(QStringLiteral("您取消了操作"), 0, this);
        return;
    }
    // Written whole or not at all: a half-written file never replaces a good one.
    QSaveFile file(*path);
    // The three steps run in order and stop at the first failure. QSaveFile writes to a temporary
    // file and puts it in the target's place only on commit; returning without a commit discards
    // it.
    if (!file.open(QIODevice::WriteOnly) || file.write(reportservice::ReportCsv(FReport)) < 0 || !file.commit()) {
        laybox(QStringLiteral("导出失败：%1（%2）").arg(*path, file.errorString()), this);
        return;
    }
    laymsg(QStringLiteral("已导出：") + *path, 0, this);
}

void TForm_report::print(const QString &heading, const QList<TSummaryRow> &rows)
{
    // The pointer stays null until setTicketPrinter is called with a printer.
    if (!FPrinter) {
        laymsg(QStringLiteral("打印失败：没有设置小票打印机"), 0, this);
        return;
    }
    // The outcome arrives through the callback. Three cases are told apart: printed, sent without
    // a confirmed print, where the status text itself is shown, and anything else, which is
    // reported as a failure.
    FPrinter->printLayoutThen(BuildSummaryTicket(FPrinter->shop().ticket, heading, rows, nowLocal()), QStringLiteral("0"), this, [this](const QString &status) {
        laymsg(status == kPrintDone ? QStringLiteral("汇总已打印") : status == kPrintSent ? QStringLiteral("汇总") + status : QStringLiteral("打印失败：") + status, 0, this);
    });
}

void TForm_report::btnPrintClick()
{
    ensureBuilt();
    const TReport &r = FReport;
    // A row takes up to three cells: a label, a figure or count, and an amount. The --- rows part
    // the totals, the payment methods and the dishes.
    QList<TSummaryRow> rows{{QStringLiteral("期间：") + r.period.caption, {}, {}},
                            {QStringLiteral("订单数"), QString::number(r.orders), {}},
                            {QStringLiteral("客人数"), QString::number(r.guests), {}},
                            {QStringLiteral("营业额"), r.gross.toString(), {}},
                            {QStringLiteral("优惠"), r.discounts().toString(), {}},
                            {QStringLiteral("实收"), r.net.toString(), {}},
                            {QStringLiteral("单均"), r.perOrder().toString(), {}},
                            {QStringLiteral("人均"), r.perGuest().toString(), {}},
                            {QStringLiteral("---"), {}, {}}};
    for (const TPayFigure &p : r.byPay)
        if (p.orders > 0)
            rows << TSummaryRow{p.name, QString::number(p.orders), p.amount.toString()};
    rows << TSummaryRow{QStringLiteral("---"), {}, {}};
    // The first ten dishes in the report's own order, largest amount first; a shorter list ends
    // the loop sooner.
    for (int i = 0; i < std::min<int>(10, static_cast<int>(r.byDish.size())); ++i)
        rows << TSummaryRow{r.byDish[i].title, reportservice::quantityText(r.byDish[i].quantity), r.byDish[i].amount.toString()};
    if (r.reversedOrders || r.deletedOrders)
        rows << TSummaryRow{QStringLiteral("未计入：反结账%1单，删除%2单").arg(r.reversedOrders).arg(r.deletedOrders), {}, {}};
    print(QStringLiteral("营业报表汇总"), rows);
}

void TForm_report::showShiftPage()
{
    ensureBuilt();
    tabReport->setCurrentWidget(tabReport->findChild<QWidget *>(QStringLiteral("pageShift")));
    // Needed when the page is already in front: the tab signal comes only on a change of tab, so
    // nothing would be read otherwise.
    loadShifts();
}

void TForm_report::loadShifts()
{
    ensureBuilt();
    QList<TShift> shifts;
    try {
        // OpenShift finds the shift, and ShiftFigures then works out its figures up to this
        // moment, which the label below and the question at hand-over show. With no open shift the
        // optional is empty, and the starting controls are used instead.
        FOpenShift = shiftservice::OpenShift(FDatabase);
        if (FOpenShift)
            FOpenShift = shiftservice::ShiftFigures(FDatabase, *FOpenShift, nowLocal());
        shifts = shiftservice::ListShifts(FDatabase);
    } catch (const EDatabaseError &e) {
        laymsg(QStringLiteral("加载失败: ") + e.message(), 0, this);
        return;
    }
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    if (FOpenShift) {
        const TShift &s = *FOpenShift;
        // Each arg call fills the lowest-numbered places still open: the first takes 1 to 3, the
        // second 4, the last 5 to 10. The calls must keep the order of the text.
        labShift->setText(QStringLiteral("当前班次：%1，开班时间 %2，备用金%3\n至今：订单 %4 单，营业额%5；现金实收%6，找零%7，现金充值%8，现金退款%9，应有现金%10")
                              .arg(s.truename, s.start.toString(fmt), s.beiyongjin.display())
                              .arg(s.orders)
                              .arg(s.net.display(), s.xianjin.display(), s.zhaoling.display(), s.topUpCash.display(), s.refundCash.display(), s.yingyou.display()));
    } else {
        labShift->setText(QStringLiteral("当前没有开班。填写收银员姓名和备用金后开班；交班时清点现金，与应有现金（备用金 + 现金实收 − 找零 + 现金充值 − 现金退款）核对。"));
    }
    // An empty answer from Authorize means the action is allowed. The starting controls need that
    // and no open shift, the hand-over controls need that and an open one, so the two groups are
    // not enabled together.
    const bool mayHandOver = people::Authorize(FDatabase, TAction::Report).isEmpty();
    edtCashier->setEnabled(!FOpenShift && mayHandOver);
    edtFloat->setEnabled(!FOpenShift && mayHandOver);
    btnStartShift->setEnabled(!FOpenShift && mayHandOver);
    edtCounted->setEnabled(FOpenShift.has_value() && mayHandOver);
    btnEndShift->setEnabled(FOpenShift.has_value() && mayHandOver);
    // The person signed in starts the shift.
    if (!FOpenShift && edtCashier->text().isEmpty() && people::signedIn())
        edtCashier->setText(people::signedIn()->truename);
    QList<QStringList> rows;
    // An open shift has no count yet, so its end reads 未交班 and the expected cash, counted cash and
    // difference stay blank rather than showing zeros.
    for (const TShift &s : shifts)
        rows << QStringList{s.truename,
                            s.start.toString(fmt),
                            s.open() ? QStringLiteral("未交班") : s.end.toString(fmt),
                            QString::number(s.orders),
                            s.net.toString(),
                            s.beiyongjin.toString(),
                            s.open() ? QString() : s.yingyou.toString(),
                            s.open() ? QString() : s.shidian.toString(),
                            s.open() ? QString() : s.chae().toString()};
    fill(tblShifts, rows, 3);
}

void TForm_report::btnStartShiftClick()
{
    ensureBuilt();
    const QString typed = edtFloat->text().trimmed();
    // An empty box counts as a float of zero; text that parse cannot read gives no value and is
    // refused below, as is a negative amount.
    const std::optional<TMoney> money = typed.isEmpty() ? std::optional<TMoney>(TMoney()) : TMoney::parse(typed);
    if (!money || *money < TMoney()) {
        laybox(QStringLiteral("备用金必须是不小于0、最多两位小数的金额"), this);
        return;
    }
    try {
        shiftservice::StartShift(FDatabase, edtCashier->text(), *money, nowLocal());
    } catch (const EShiftError &e) {
        laybox(e.message(), this);
        return;
    } catch (const EDatabaseError &e) {
        laybox(QStringLiteral("开班失败: ") + e.message(), this);
        return;
    }
    edtFloat->clear();
    edtCounted->clear();
    loadShifts();
    laymsg(QStringLiteral("开班成功"), 0, this);
}

void TForm_report::btnEndShiftClick()
{
    ensureBuilt();
    // Read again so that the expected cash in the question takes in orders settled since the page
    // was loaded, and so that a shift already ended elsewhere is noticed.
    loadShifts();
    if (!FOpenShift)
        return;
    const std::optional<TMoney> counted = TMoney::parse(edtCounted->text());
    if (edtCounted->text().trimmed().isEmpty() || !counted || *counted < TMoney()) {
        laybox(QStringLiteral("请填写清点的现金金额（不小于0、最多两位小数）"), this);
        return;
    }
    const TShift &open = *FOpenShift;
    // The difference is counted minus expected: 498.50 counted against 500.00 expected gives
    // -1.50, so a shortage is negative. Nothing has been stored yet, and cancelling changes
    // nothing.
    if (!askOkCancel(this, QStringLiteral("确认交班吗？\n应有现金%1，实点现金%2，差额%3")
                               .arg(open.yingyou.display(), counted->display(), (*counted - open.yingyou).display()))) {
        laymsg(QStringLiteral("您取消了操作"), 0, this);
        return;
    }
    // open refers into FOpenShift, which loadShifts replaces. From here on the slip is made from
    // s, the ended shift that EndShift returns.
    TShift s;
    try {
        s = shiftservice::EndShift(FDatabase, open.id, *counted, nowLocal());
    } catch (const EShiftError &e) {
        laybox(e.message(), this);
        // After a refusal the page is read again, so that it shows the shift as it is stored now.
        loadShifts();
        return;
    } catch (const EDatabaseError &e) {
        laybox(QStringLiteral("交班失败: ") + e.message(), this);
        return;
    }
    edtCounted->clear();
    // Must come before loadShifts, which puts the signed-in person's name in only when this box is
    // empty.
    edtCashier->clear(); // the next shift is someone else's
    loadShifts();
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm");
    QList<TSummaryRow> rows{{QStringLiteral("收银员"), s.truename, {}},
                            {QStringLiteral("开班：") + s.start.toString(fmt), {}, {}},
                            {QStringLiteral("交班：") + s.end.toString(fmt), {}, {}},
                            {QStringLiteral("订单数"), QString::number(s.orders), {}},
                            {QStringLiteral("营业额"), s.net.toString(), {}},
                            {QStringLiteral("---"), {}, {}}};
    for (const TPayFigure &p : s.byPay)
        if (p.orders > 0)
            rows << TSummaryRow{p.name, QString::number(p.orders), p.amount.toString()};
    for (const memberservice::TTopUpFigure &t : s.topUps)
        rows << TSummaryRow{QStringLiteral("充值·") + payTypeName(t.paytype), QString::number(t.count), t.amount.toString()};
    // The cash reckoning in the order it is worked out: float plus cash received, minus change,
    // plus cash top-ups, minus cash refunds gives the expected cash, followed by the count and the
    // difference.
    rows << TSummaryRow{QStringLiteral("---"), {}, {}} << TSummaryRow{QStringLiteral("备用金"), s.beiyongjin.toString(), {}}
         << TSummaryRow{QStringLiteral("现金实收"), s.xianjin.toString(), {}} << TSummaryRow{QStringLiteral("找零"), s.zhaoling.toString(), {}}
         << TSummaryRow{QStringLiteral("现金充值"), s.topUpCash.toString(), {}} << TSummaryRow{QStringLiteral("现金退款"), s.refundCash.toString(), {}}
         << TSummaryRow{QStringLiteral("应有现金"), s.yingyou.toString(), {}} << TSummaryRow{QStringLiteral("实点现金"), s.shidian.toString(), {}}
         << TSummaryRow{QStringLiteral("差额"), s.chae().toString(), {}};
    const QString done = QStringLiteral("交班成功，差额%1").arg(s.chae().display());
    // The handover is already stored at this point. A missing printer or a failed print changes
    // only the message and does not undo it.
    if (!FPrinter) {
        laymsg(done + QStringLiteral("；交班单未打印：没有设置小票打印机"), 0, this);
        return;
    }
    // The callback keeps its own copy of done, because it may run after this method has returned.
    FPrinter->printLayoutThen(BuildSummaryTicket(FPrinter->shop().ticket, QStringLiteral("交班单"), rows, nowLocal()), QStringLiteral("0"), this,
                              [this, done](const QString &status) {
                                  laymsg(done + QStringLiteral("；") + printOutcome(QStringLiteral("交班单"), status), 0, this);
                              });
}
