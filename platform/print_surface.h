#pragma once

#include <QString>
#include <QStringList>

// What the print engine needs of a printer and of the screen it measures on. The real one is
// QPrinter + QPainter (platform/); tests record every call.
class TPrintSurface {
public:
    enum class TStyle { Regular, Bold, StrikeOut };

    virtual ~TPrintSurface() = default;
    virtual QStringList printers() = 0; // installed printer names, in the platform's order
    virtual void selectPrinter(const QString &name) = 0;
    virtual int dpiX() = 0;
    virtual int dpiY() = 0;
    virtual int pageWidthDots() = 0; // physical page width
    virtual bool beginDoc() = 0;
    virtual void endDoc() = 0;
    virtual bool printing() = 0;
    virtual void setFont(const QString &face, int points, TStyle style) = 0;
    virtual void drawText(int xDots, int yDots, const QString &text) = 0; // top-left corner
    virtual double screenTextWidth(const QString &text, const QString &face, int points) = 0; // pixels
    virtual double screenDpiX() = 0;

    // The paper's length: 0 for a surface without pages. A roll (paper no wider than 82 mm) is cut
    // to the ticket's length, set before the document begins; a sheet gets further pages.
    virtual int pageHeightDots() { return 0; }
    // Why the selected printer cannot take a job now (stopped, refusing jobs), or "" when it can.
    virtual QString notReady() { return QString(); }
    virtual bool isRoll() { return false; }
    virtual void setPageHeightDots(int) {}
    virtual bool newPage() { return true; }
};
