#pragma once

#include "common/states.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// The clock everything reads "now" from; tests swap it to freeze or move time.
using TClockFn = std::function<QDateTime()>;
void setClock(TClockFn clock); // an empty function restores the system clock
QDateTime nowLocal();

QString getnowtime();                              // "yyyy-mm-dd hh:nn:ss", local
QString getordid();                                // yyyymmddhhnnss + three random digits
QString getunittime(const QDateTime &local);       // Unix seconds
QString getunittimes(const QDateTime &local);      // Unix milliseconds
QString getunittimess(const QDateTime &local, qint64 n); // Unix milliseconds + n

// Unix seconds shown in UTC+8 with the letters Y m d H i s n j G g; empty for s <= 0.
QString date(qint64 seconds, const QString &format);

double SafeStrToFloat(const QString &text);
bool IsInt(const QString &text);
bool IsNumeric(const QString &text);
QString FormatPno(double value, int digits);

QString getcaipinstat(int stat);
inline QString getcaipinstat(TLineStat stat) { return getcaipinstat(static_cast<int>(stat)); }

QStringList SplitStrings(const QString &text, const QString &delimiter);
QString rfileutf8(const QString &fileName); // throws std::runtime_error when unreadable
