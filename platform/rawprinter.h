#pragma once

#include <QByteArray>
#include <QString>

// The links to raw receipt printers: a network port (escpos://HOST[:PORT], 9100 when no port is
// given), a device file (escpos:/dev/usb/lp0) or a serial line (escpos:serial:/dev/ttyUSB0?baud=9600,
// 9600 baud when none is given). Sends one job whole; returns an empty text when
// it went out, else the cause as the user reads it ("打印机未连接：…", "打印超时：…", "打印机缺纸").
QString SendToRawPrinter(const QString &address, const QByteArray &job, int connectMs = 2000, int writeMs = 5000);
