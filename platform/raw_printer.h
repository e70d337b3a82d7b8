#pragma once

#include <QByteArray>
#include <QString>

// The links to raw receipt printers: a network port (escpos://HOST[:PORT], 9100 when no port is
// given), a device (escpos:/dev/usb/lp0 — a character device or a named pipe, never a plain file)
// or a serial line (escpos:serial:/dev/ttyUSB0?baud=9600, 9600 baud when none is given).
//
// A job counts as printed only when the printer took every byte and then says it is well: after
// the last byte it is asked its state (DLE EOT 1, 2 and 4) and must answer within the bound. No
// answer, a short write, a dropped connection, paper out, the cover open or an error is a failure
// in words. A printer that answers no status at all (some serial ones) is set so in its address
// ("?nostatus", 不查询状态): its jobs are then "sent", never "printed".

struct TRawSend {
    enum class TState { Printed, Sent, Failed };
    TState state = TState::Failed;
    QString problem;       // why not, as the user reads it (a failure, or a warning with Printed)
    bool paperOut = false; // the printer said its paper is out
    bool ok() const { return state != TState::Failed; }
};

// What the job is: a ticket is refused up front when the paper is out; the drawer's pulse goes out
// whatever the paper (the drawer opens, and the paper is told as a warning).
enum class TRawJob { Ticket, Drawer };

// The printer's state from its answers to DLE EOT 1, 2 and 4 (one byte each): "" when well, else
// what is wrong. Fewer than three bytes is no answer.
QString RawPrinterProblem(const QByteArray &answers, bool *paperOut = nullptr);
// The question asked after a job.
QByteArray RawStatusQuestion();

// Sends one job whole within the bound (connect, write and the printer's answer, each).
TRawSend SendRawJob(const QString &address, const QByteArray &job, TRawJob kind = TRawJob::Ticket, int boundMs = 3000);

// The same as one text: empty when printed or sent, else the cause ("打印机未连接：…",
// "打印超时：…", "打印机缺纸：…").
QString SendToRawPrinter(const QString &address, const QByteArray &job, int connectMs = 3000, int writeMs = 3000);
