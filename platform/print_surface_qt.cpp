/*
 * Prints tickets through QPrinter and QPainter and asks the CUPS scheduler whether a queue can
 * take them. A job runs in order: selectPrinter(), for a roll setPageHeightDots(), then
 * beginDoc(), the fonts, texts and pages, and endDoc(). FPrinter holds the paper settings between
 * these calls, and an active FPainter is what marks a document as open. Measuring text uses the
 * screen's metrics and needs no printer.
 */
#include "platform/print_surface_qt.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <QDateTime>
#include <QFontDatabase>
#include <QHash>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>

TQtPrintSurface::TQtPrintSurface(const QString &pdfFile) : FPdfFile(pdfFile) {}

// The printer (and the print backend behind it) is made when something is first printed.
QPrinter *TQtPrintSurface::printer()
{
    // A default printer stands in when a size or resolution is asked for before any was selected.
    if (!FPrinter)
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return FPrinter.get();
}

TQtPrintSurface::~TQtPrintSurface()
{
    // The painter must finish while its printer still exists. FPainter is declared after FPrinter,
    // so it is also destroyed first.
    if (FPainter && FPainter->isActive())
        FPainter->end();
}

QString TQtPrintSurface::fontFamily(const QString &face)
{
    if (face != QStringLiteral("宋体"))
        return face;
    // Looked up once: the installed families do not change while a ticket is laid out, and the
    // list is long.
    static const QString song = [&face] {
        // The first installed name in this order wins. With none, the asked name itself is
        // returned and Qt picks a substitute.
        const QStringList families = QFontDatabase::families();
        for (const char *name : {"宋体", "SimSun", "AR PL UMing CN", "AR PL UMing TW", "AR PL SungtiL GB"})
            if (families.contains(QString::fromUtf8(name)))
                return QString::fromUtf8(name);
        return face;
    }();
    return song;
}

QStringList TQtPrintSurface::printers()
{
    return QPrinterInfo::availablePrinterNames();
}

void TQtPrintSurface::selectPrinter(const QString &name)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    // A fresh printer drops the paper length set for an earlier ticket. Not to be called with a
    // document open: the painter would be left on a destroyed printer.
    FPrinter = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    FPrinterName = name;
    // The queue's own paper (its default, or its only size), never the locale's A4.
    QPageSize paper = info.defaultPageSize();
    // With neither a default nor a single size, the printer keeps the paper it was made with.
    if (!paper.isValid() && info.supportedPageSizes().size() == 1)
        paper = info.supportedPageSizes().first();
    if (paper.isValid())
        printer()->setPageSize(paper);
    printer()->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // Each job its own name: queues that file jobs by name keep every ticket.
    printer()->setDocName(QStringLiteral("qorpos-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    if (!FPdfFile.isEmpty()) {
        printer()->setOutputFormat(QPrinter::PdfFormat);
        printer()->setOutputFileName(FPdfFile);
    }
}

int TQtPrintSurface::dpiX()
{
    return printer()->logicalDpiX();
}

int TQtPrintSurface::dpiY()
{
    return printer()->logicalDpiY();
}

int TQtPrintSurface::pageWidthDots()
{
    return static_cast<int>(printer()->paperRect(QPrinter::DevicePixel).width());
}

bool TQtPrintSurface::beginDoc()
{
    FPainter = std::make_unique<QPainter>();
    // When this fails the painter stays inactive, so printing() is false and the drawing calls do
    // nothing.
    return FPainter->begin(printer());
}

void TQtPrintSurface::endDoc()
{
    if (FPainter && FPainter->isActive())
        FPainter->end();
    FPainter.reset();
}

bool TQtPrintSurface::printing()
{
    return FPainter && FPainter->isActive();
}

void TQtPrintSurface::setFont(const QString &face, int points, TStyle style)
{
    if (!printing())
        return;
    // Built anew each time, so bold or strike-out never carries over from the previous text.
    QFont f(fontFamily(face));
    f.setPointSize(points);
    f.setBold(style == TStyle::Bold);
    f.setStrikeOut(style == TStyle::StrikeOut);
    FPainter->setFont(f);
}

void TQtPrintSurface::drawText(int xDots, int yDots, const QString &text)
{
    if (!printing())
        return;
    // The huge rectangle only gives the top-left corner: nothing is wrapped or cut at its edges.
    FPainter->drawText(QRect(xDots, yDots, 100000, 100000), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

double TQtPrintSurface::screenTextWidth(const QString &text, const QString &face, int points)
{
    // A ticket measures hundreds of texts in two or three faces and sizes: their metrics are kept.
    static QHash<QPair<QString, int>, QFontMetricsF> metrics;
    // The key is the face as asked and the size, so "宋体" at 9 and at 12 points are two entries.
    // The style is no part of it: widths are those of the regular face. The table has no lock.
    auto it = metrics.constFind({face, points});
    if (it == metrics.constEnd()) {
        QFont f(fontFamily(face));
        f.setPointSize(points);
        it = metrics.insert({face, points}, QFontMetricsF(f));
    }
    return it->horizontalAdvance(text);
}

namespace {
// The print scheduler's library, opened the first time a queue is asked about, so the program
// does not load it (and what it needs) at start.
struct TCupsLibrary {
    int (*getDests)(cups_dest_t **) = nullptr;
    cups_dest_t *(*getDest)(const char *, const char *, int, cups_dest_t *) = nullptr;
    const char *(*getOption)(const char *, int, cups_option_t *) = nullptr;
    void (*freeDests)(int, cups_dest_t *) = nullptr;
    // All four or nothing: notReady() calls them without further checks.
    bool loaded() const { return getDests && getDest && getOption && freeDests; }
};

const TCupsLibrary &cups()
{
    static const TCupsLibrary lib = [] {
        TCupsLibrary l;
        // The handle is never closed, since the function pointers live as long as the program. A
        // failed opening is remembered too and not tried again.
        void *h = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            return l;
        l.getDests = reinterpret_cast<int (*)(cups_dest_t **)>(dlsym(h, "cupsGetDests"));
        l.getDest = reinterpret_cast<cups_dest_t *(*)(const char *, const char *, int, cups_dest_t *)>(dlsym(h, "cupsGetDest"));
        l.getOption = reinterpret_cast<const char *(*)(const char *, int, cups_option_t *)>(dlsym(h, "cupsGetOption"));
        l.freeDests = reinterpret_cast<void (*)(int, cups_dest_t *)>(dlsym(h, "cupsFreeDests"));
        return l;
    }();
    return lib;
}
} // namespace

QString TQtPrintSurface::notReady()
{
    // An empty answer means "go ahead": also for a PDF file, which has no queue, and before a
    // printer is selected.
    if (!FPdfFile.isEmpty() || FPrinterName.isEmpty())
        return QString();
    const TCupsLibrary &lib = cups();
    if (!lib.loaded())
        return QString(); // no scheduler to ask: the job itself says whether it went
    // The queue as the scheduler sees it: stopped (3) or not accepting jobs loses the ticket.
    cups_dest_t *dests = nullptr;
    const int n = lib.getDests(&dests);
    cups_dest_t *dest = lib.getDest(FPrinterName.toUtf8().constData(), nullptr, n, dests);
    QString why;
    // A queue the scheduler does not list gives no reason, and so counts as ready.
    if (dest) {
        const char *state = lib.getOption("printer-state", dest->num_options, dest->options);
        const char *accepting = lib.getOption("printer-is-accepting-jobs", dest->num_options, dest->options);
        const char *reasons = lib.getOption("printer-state-reasons", dest->num_options, dest->options);
        // The scheduler writes "none" when it has no reason to give. Any other text is added in
        // brackets.
        const QString reason = reasons && QByteArray(reasons) != "none" ? QString::fromUtf8(reasons) : QString();
        // Tested first, so a queue that both refuses jobs and is stopped is reported as refusing.
        if (accepting && QByteArray(accepting) == "false")
            why = QStringLiteral("不接受打印任务") + (reason.isEmpty() ? QString() : QStringLiteral("（") + reason + QStringLiteral("）"));
        else if (state && QByteArray(state) == "5")
            why = QStringLiteral("已停止") + (reason.isEmpty() ? QString() : QStringLiteral("（") + reason + QStringLiteral("）"));
    }
    // The option strings belong to the list; what is needed of them has been copied into why by
    // now.
    lib.freeDests(n, dests);
    return why;
}

int TQtPrintSurface::pageHeightDots()
{
    return static_cast<int>(printer()->paperRect(QPrinter::DevicePixel).height());
}

bool TQtPrintSurface::isRoll()
{
    // An 80 mm roll passes, an A4 sheet of 210 mm does not. The full width counts, without regard
    // to margins.
    return printer()->pageLayout().fullRect(QPageLayout::Millimeter).width() <= 82.0;
}

void TQtPrintSurface::setPageHeightDots(int dots)
{
    // The paper cannot change under an open document, and a length of 0 or less keeps the present
    // one.
    if (printing() || dots <= 0)
        return;
    const double widthMm = printer()->pageLayout().fullRect(QPageLayout::Millimeter).width();
    // Dots to millimetres: 812 dots at 203 dpi are 4 inches, 101.6 mm. The lower bound of 1 keeps
    // a resolution of 0 from dividing.
    const double heightMm = dots * 25.4 / std::max(1, dpiY());
    printer()->setPageSize(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QStringLiteral("Roll"), QPageSize::ExactMatch));
    printer()->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool TQtPrintSurface::newPage()
{
    return printing() && printer()->newPage();
}

double TQtPrintSurface::screenDpiX()
{
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}
