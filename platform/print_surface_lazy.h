#pragma once

#include "platform/print_surface.h"

#include <memory>

// The program's print surface: the real one (TQtPrintSurface, on Qt Print Support) lives in the
// module libqorpos_print.so, loaded the first time something is printed, measured or a printer
// list is asked for, so a till does not load the printing libraries at every start. Without the
// module there are no printers and nothing prints.
class TLazyPrintSurface : public TPrintSurface {
public:
    TLazyPrintSurface();
    ~TLazyPrintSurface() override;

    QStringList printers() override;
    void selectPrinter(const QString &name) override;
    int dpiX() override;
    int dpiY() override;
    int pageWidthDots() override;
    bool beginDoc() override;
    void endDoc() override;
    bool printing() override;
    void setFont(const QString &face, int points, TStyle style) override;
    void drawText(int xDots, int yDots, const QString &text) override;
    double screenTextWidth(const QString &text, const QString &face, int points) override;
    double screenDpiX() override;
    int pageHeightDots() override;
    QString notReady() override;
    bool isRoll() override;
    void setPageHeightDots(int dots) override;
    bool newPage() override;

private:
    TPrintSurface *real(); // null when the module is missing
    std::unique_ptr<TPrintSurface> FReal;
    bool FTried = false;
};

extern "C" TPrintSurface *qorpos_print_surface(); // what the module exports
