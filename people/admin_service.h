#pragma once

#include "data/backup.h"
#include "data/migrate.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class TDatabase;
class TPostgresClient;

// The owner's operations on the program's data and settings, each refused (EStaffError) for anyone
// the permission table does not let do it, whatever a window offered. The data layer below does the
// work; the program's own automatic backups call it directly, as nobody's action.

namespace admin {

// 删除体验数据: the sample tables and dishes that are still as the samples were made (their names
// unchanged) and that no order, line or cart refers to are deleted for good; a sample that was
// renamed is the restaurant's own now and stays (no longer marked as a sample); one an order refers
// to is kept for the history and taken off the floor and the menu (deleted = 1); a table with a
// party at it stays as it is.
struct TSampleCleanup {
    int desksDeleted = 0, dishesDeleted = 0; // gone for good
    int desksKept = 0, dishesKept = 0;       // renamed: kept as the restaurant's own
    int desksHidden = 0, dishesHidden = 0;   // in the history: kept, off the floor and the menu
    int desksInUse = 0;                       // a party at it: kept as it is
    QString summary() const;
};
TSampleCleanup DeleteSampleData(TDatabase &db);

// Settings written to config.ini, each key of the section with its value, in one go.
void SaveSettings(TDatabase &db, const QString &section, const QList<QPair<QString, QString>> &values);

void SaveBackupSettings(TDatabase &db, const TBackupSettings &settings);
QString BackUpNow(TDatabase &db, const QString &folder, const QDateTime &now, int keep);
QString Restore(TDatabase &db, const QString &file, const QString &folder, const QDateTime &now);

// The file's data copied into the server (checked on the file being copied: its accounts are the
// ones signed in with), and the till set to use the server from its next start.
QList<TMigratedTable> MigrateToServer(TDatabase &from, TPostgresClient &to, const std::function<void(const QString &table, qint64 rows)> &progress = {});
void UseServerFromNextStart(TDatabase &db, const QString &connection);

} // namespace admin
