#pragma once

#include "platform/print_surface.h"

#include <QString>

#include <memory>

class QPainter;
class QPrinter;

// The print surface on Qt: the installed printers through QPrinterInfo, the page through QPrinter
// and QPainter, measuring on the screen. "宋体" is drawn with the installed Song face.
class TQtPrintSurface : public TPrintSurface {
public:
    // With a PDF file name, every job goes into that file instead of to the printer.
    explicit TQtPrintSurface(const QString &pdfFile = QString());
    ~TQtPrintSurface() override;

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

    static QString fontFamily(const QString &face); // the installed face that stands for it

private:
    QString FPdfFile;
    QString FPrinterName;
    std::unique_ptr<QPrinter> FPrinter; // made on first use
    QPrinter *printer();
    std::unique_ptr<QPainter> FPainter;
};
