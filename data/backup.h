#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class TDatabase;

// Backups of qorpos.db: copies made by SQLite's online backup API from the program's connection
// (a consistent picture even while another till writes), checked before anything older is let go.
// A backup is written as "<name>.part" and renamed once it is whole and checked, so a failed one
// never looks like a backup.

struct TBackupFile {
    QString path;
    QDateTime at; // from the file's name
    qint64 size = 0;
};

struct TBackupSettings {
    QString folder; // empty: "backup" beside the database
    int everyHours = 0; // 0: at start and at the close of the program only
    int keep = 30;
};

namespace backup {

// config.ini [Backup] folder, hours (and keep); the folder the backups go to.
TBackupSettings settings();
bool saveSettings(const TBackupSettings &s);
QString folderOf(const TBackupSettings &s);

// "qorpos-YYYYMMDD-HHMM.db" for a moment (a second backup in the same minute replaces the first).
QString fileNameFor(const QDateTime &at);

// Backs the connection's database up into the folder: the copy, its integrity check, then the
// oldest backups beyond `keep` removed. Returns the new file; throws EDatabaseError with the
// reason when the copy or its check fails (the older backups are then all kept).
QString BackUp(TDatabase &db, const QString &folder, const QDateTime &now, int keep = 30, const QString &suffix = {});

// The backups in a folder, newest first.
QList<TBackupFile> List(const QString &folder);

// A backup killed while it was being written leaves its "….part" (and "-journal"): those not
// touched for an hour are no other till's backup under way and are removed. How many went.
int RemoveStaleParts(const QString &folder, const QDateTime &now);

// Why a file cannot be restored ("" when it can): not an SQLite file, damaged, or not this
// program's database.
QString CheckRestorable(const QString &file);

// How many of the orders settled now are not in the backup (settled after it was made), so a
// restore can say what it would take away.
int OrdersSince(TDatabase &db, const QString &file);

// Restores a backup into the connection's database: the current data is first kept as a backup of
// its own (returned), then the chosen file, checked, replaces it in one step; the schema is brought
// up to date afterwards. Throws EDatabaseError with the reason (nothing changed then).
QString Restore(TDatabase &db, const QString &file, const QString &folder, const QDateTime &now);

} // namespace backup

#include <QObject>

#include <memory>

class QThread;

// A backup made on a thread of its own, with a connection of its own, so a large database never
// holds up the till; the result comes back as a signal on the owner's thread. One at a time: a
// start while one runs is skipped. The destructor waits for a running backup.
class TBackgroundBackup : public QObject {
    Q_OBJECT
public:
    explicit TBackgroundBackup(QObject *parent = nullptr);
    ~TBackgroundBackup() override;
    bool start(const QString &databaseFile, const QString &folder, const QDateTime &now, int keep);
    bool running() const;
    void wait();

signals:
    void finished(const QString &file, const QString &error); // error empty on success

private:
    QThread *FThread = nullptr;
};
