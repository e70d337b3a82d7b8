// Rendering a 100-line customer ticket: to ESC/POS bytes for an 80 mm printer, and onto a page
// (a PDF file through the real print surface). Run by hand.
#include "benchutil.h"
#include "printing/escpos.h"
#include "printing/tickets_print.h"
#include "platform/print_surface_qt.h"
#include "printing/tickets.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// Offers a single printer under the name that the profile in main asks for, so the ticket doesn't
// depend on the printers installed on the machine.
class TPdfSurface : public TQtPrintSurface {
public:
    using TQtPrintSurface::TQtPrintSurface;
    QStringList printers() override { return {QStringLiteral("PDF")}; }
};
} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the variable has to be
    // set before that.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TTicketSettings s;
    s.shopname = QStringLiteral("老王饭店");
    s.title = QStringLiteral("结账单");
    s.zwhmc = QStringLiteral("桌位号：");
    QList<TTicketLine> lines;
    // Each line costs 59.60, and every tenth is a returned one, which makes 10 of the 100.
    for (int i = 1; i <= 100; ++i)
        lines << TTicketLine{QStringLiteral("招牌菜品第%1号（大份加辣）").arg(i), QStringLiteral("2"), TMoney::fromCents(5960), i % 10 == 0 ? TLineStat::Returned : TLineStat::Waiting, QString()};
    // Built once outside the timings, so both figures measure rendering alone, from the same
    // layout.
    const QString layout = BuildCustomerTicket(s, QStringLiteral("05"), lines, QDateTime::currentDateTime());

    std::vector<double> raw, page;
    // Lives outside the loop because the size printed at the end is that of the last run's job.
    QByteArray job;
    for (int i = 0; i < 20; ++i)
        raw.push_back(ms([&] { RenderEscPos(layout, 48, job); }));
    // Declared before the surface and so destroyed after it: the folder outlasts the surface that
    // writes into it.
    QTemporaryDir dir;
    TPdfSurface surface(dir.filePath(QStringLiteral("t.pdf")));
    const TPrintSettings profile{QStringLiteral("PDF"), QStringLiteral("0.5"), QStringLiteral("0.5"), QStringLiteral("12"),
                                 QStringLiteral("0.00,3.10,4.20,5.30")};
    for (int i = 0; i < 10; ++i)
        page.push_back(ms([&] { addprint(layout, profile, surface); }));
    std::printf("100-line ticket to ESC/POS bytes : %7.2f ms (median of 20), %lld bytes\n", median(raw), static_cast<long long>(job.size()));
    std::printf("100-line ticket onto a PDF page  : %7.2f ms (median of 10)\n", median(page));
    return 0;
}
