/*
 * Puts off loading the print module until a print call needs it, then hands each call on to the
 * surface the module made. real() makes the single attempt and the other methods go through it, so
 * FReal is touched only after it was found to be set. Without the module each call gives a
 * harmless answer, and notReady() is the one that tells the user why.
 */
#include "platform/print_surface_lazy.h"

#include "platform/platform.h"

TLazyPrintSurface::TLazyPrintSurface() = default;
TLazyPrintSurface::~TLazyPrintSurface() = default;

TPrintSurface *TLazyPrintSurface::real()
{
    if (!FTried) {
        // Set before the attempt, so a missing module is searched for once and not at each call;
        // one installed later is seen only by a new object.
        FTried = true;
        using TEntry = TPrintSurface *(*)();
        if (const auto entry = reinterpret_cast<TEntry>(platform::moduleEntry(QStringLiteral("libqorpos_print.so"), "qorpos_print_surface")))
            FReal.reset(entry());
    }
    return FReal.get();
}

QStringList TLazyPrintSurface::printers() { return real() ? FReal->printers() : QStringList(); }
void TLazyPrintSurface::selectPrinter(const QString &name) { if (real()) FReal->selectPrinter(name); }
// Without the module the resolutions and page sizes are 0, so a caller must not divide by them
// unchecked.
int TLazyPrintSurface::dpiX() { return real() ? FReal->dpiX() : 0; }
int TLazyPrintSurface::dpiY() { return real() ? FReal->dpiY() : 0; }
int TLazyPrintSurface::pageWidthDots() { return real() ? FReal->pageWidthDots() : 0; }
bool TLazyPrintSurface::beginDoc() { return real() && FReal->beginDoc(); }
void TLazyPrintSurface::endDoc() { if (real()) FReal->endDoc(); }
bool TLazyPrintSurface::printing() { return real() && FReal->printing(); }
void TLazyPrintSurface::setFont(const QString &face, int points, TStyle style) { if (real()) FReal->setFont(face, points, style); }
void TLazyPrintSurface::drawText(int xDots, int yDots, const QString &text) { if (real()) FReal->drawText(xDots, yDots, text); }
double TLazyPrintSurface::screenTextWidth(const QString &text, const QString &face, int points) { return real() ? FReal->screenTextWidth(text, face, points) : 0; }
double TLazyPrintSurface::screenDpiX() { return real() ? FReal->screenDpiX() : 96; }
int TLazyPrintSurface::pageHeightDots() { return real() ? FReal->pageHeightDots() : 0; }
QString TLazyPrintSurface::notReady()
{
    return real() ? FReal->notReady() : QStringLiteral("打印组件（libqorpos_print.so）未安装");
}
bool TLazyPrintSurface::isRoll() { return real() && FReal->isRoll(); }
void TLazyPrintSurface::setPageHeightDots(int dots) { if (real()) FReal->setPageHeightDots(dots); }
// False without the module, unlike the base class, whose default is true.
bool TLazyPrintSurface::newPage() { return real() && FReal->newPage(); }
