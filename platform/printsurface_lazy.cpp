/*
 * Stands in for the real print surface and forwards to it, searching for the module itself with
 * QLibrary on the first call. real() tries the program's folder and then the installed library
 * folder, and keeps the result, found or not, for the object's life. The forwarding methods call
 * real() first and answer with empty, zero or false when there is nothing behind it.
 */
#include "printsurface_lazy.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>

TLazyPrintSurface::TLazyPrintSurface() = default;
TLazyPrintSurface::~TLazyPrintSurface() = default;

TPrintSurface *TLazyPrintSurface::real()
{
    if (!FTried) {
        // Marks the attempt, not its success, so a failed search and its log line are not repeated
        // at each call.
        FTried = true;
        const QDir here(QCoreApplication::applicationDirPath());
        for (const QString &file : {here.filePath(QStringLiteral("libqorpos_print.so")), here.filePath(QStringLiteral("../lib/qorpos/libqorpos_print.so"))}) {
            // Going out of scope does not unload the library, so the code behind FReal stays in
            // place.
            QLibrary module(file);
            if (!module.load())
                continue;
            using TEntry = TPrintSurface *(*)();
            // A library that loads but lacks the entry does not end the search.
            if (auto entry = reinterpret_cast<TEntry>(module.resolve("qorpos_print_surface"))) {
                // The entry makes a new object, which FReal owns from here on.
                FReal.reset(entry());
                break;
            }
        }
        if (!FReal)
            qDebug() << "printing: libqorpos_print.so not found beside" << here.path();
    }
    return FReal.get();
}

QStringList TLazyPrintSurface::printers() { return real() ? FReal->printers() : QStringList(); }
void TLazyPrintSurface::selectPrinter(const QString &name) { if (real()) FReal->selectPrinter(name); }
int TLazyPrintSurface::dpiX() { return real() ? FReal->dpiX() : 0; }
int TLazyPrintSurface::dpiY() { return real() ? FReal->dpiY() : 0; }
int TLazyPrintSurface::pageWidthDots() { return real() ? FReal->pageWidthDots() : 0; }
bool TLazyPrintSurface::beginDoc() { return real() && FReal->beginDoc(); }
void TLazyPrintSurface::endDoc() { if (real()) FReal->endDoc(); }
bool TLazyPrintSurface::printing() { return real() && FReal->printing(); }
void TLazyPrintSurface::setFont(const QString &face, int points, TStyle style) { if (real()) FReal->setFont(face, points, style); }
void TLazyPrintSurface::drawText(int xDots, int yDots, const QString &text) { if (real()) FReal->drawText(xDots, yDots, text); }
double TLazyPrintSurface::screenTextWidth(const QString &text, const QString &face, int points) { return real() ? FReal->screenTextWidth(text, face, points) : 0; }
// 96 dpi is the usual screen value, so widths can still be converted without the module.
double TLazyPrintSurface::screenDpiX() { return real() ? FReal->screenDpiX() : 96; }
int TLazyPrintSurface::pageHeightDots() { return real() ? FReal->pageHeightDots() : 0; }
QString TLazyPrintSurface::notReady()
{
    // A text here means "cannot print", so a missing module shows up as the reason.
    return real() ? FReal->notReady() : QStringLiteral("打印组件（libqorpos_print.so）未安装");
}
bool TLazyPrintSurface::isRoll() { return real() && FReal->isRoll(); }
void TLazyPrintSurface::setPageHeightDots(int dots) { if (real()) FReal->setPageHeightDots(dots); }
bool TLazyPrintSurface::newPage() { return real() && FReal->newPage(); }
