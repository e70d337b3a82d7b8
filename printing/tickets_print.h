#pragma once

#include <QJsonObject>
#include <QString>

class TPrintSurface;

// The five settings of one ticket kind, as they stand in the settings window when printing.
struct TPrintSettings {
    QString printerName;
    QString top;   // cm
    QString hg;    // cm, the height of one line at the base size
    QString size;  // points
    QString lieju; // column left edges, cm, comma-separated
    int paperMm = 0; // 58 or 80; 0: the queue's own paper (80 mm columns for a raw printer)
    bool noStatus = false; // 不查询状态: a raw printer that answers no status; its tickets are sent, never printed
};

// The address a raw printer's jobs go to: its name, with "nostatus" when it is set not to be asked.
QString rawPrinterAddress(const TPrintSettings &settings);

extern const QString kPrintDone;        // "打印完成"
extern const QString kPrintSent;        // "已发送（该打印机不回报状态）": a raw printer set 不查询状态
extern const QString kPrintNoPrinter;   // "请先设置打印机"
extern const QString kPrintColumns;     // "列间距设置错误，请在软件设置中设置"
extern const QString kPrintBadLayout;   // "小票格式错误"
extern const QString kPrintBadSettings; // "打印设置错误，请在软件设置中设置"

// Prints a receipt layout text on the printer of its kind; returns one of the texts above.
QString addprint(const QString &layout, const TPrintSettings &settings, TPrintSurface &surface);

// Width in millimetres of the text in "宋体" at the size, measured on the screen.
double gettextwidth(TPrintSurface &surface, const QString &text, int points);

int GetSafeInteger(const QJsonObject &cell, const QString &key, int def);
QString GetSafeString(const QJsonObject &cell, const QString &key, const QString &def);

// The layout reader: a comma right before a closing bracket is accepted. Returns false when the
// text is not an array of rows that are arrays of cell objects.
bool ReadLayout(const QString &layout, QList<QList<QJsonObject>> &rows);
