/*
 * Copies whole databases with SQLite's online backup API, both to make backups and to restore
 * them. A new copy is written to a .part file, closed, read through by integrity_check and only
 * then renamed, after which old backups are thinned out. A restore runs the other way: the chosen
 * file is checked, the present data is backed up, and the pages are copied over the open
 * connection's database. The background class at the end makes the same backup on a thread with
 * its own connection and posts the result to its owner's thread.
 */
#include "data/backup.h"

#include "data/schema.h"
#include "common/paths.h"
#include "data/settings_file.h"
#include "data/database.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {
// The SQLite handle of a file connection; a backup of a server's data is the server's own.
sqlite3 *fileOf(TDatabase &db)
{
    TFileDatabase *file = db.File();
    if (!file)
        throw EDatabaseError(QStringLiteral("服务器数据库由服务器自己备份"));
    return file->handle();
}
} // namespace

namespace {

// The optional suffix lets the "-before" copies of a restore count as backups too, in the list and
// when old ones are thinned out.
const QRegularExpression kBackupName(QStringLiteral("^qorpos-(\\d{8})-(\\d{4})(-[a-z0-9]+)?\\.db$"));

// Copies the database of one connection into another, page by page; a copy that another
// connection changes meanwhile starts again by itself.
void copyDatabase(sqlite3 *from, sqlite3 *to)
{
    // SQLite records a failure to start on the destination connection, so the error is read from
    // there.
    sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        throw EDatabaseError(sqliteFailure(sqlite3_errcode(to)), QString::fromUtf8(sqlite3_errmsg(to)));
    int rc;
    int waits = 0;
    // Copies 256 pages a step, letting go of the source's read lock between steps so others can
    // write. Busy answers are counted over the whole copy: after 200 waits of 25 ms, about 5
    // seconds, the next one gives up with rc still busy, which is raised below.
    do {
        rc = sqlite3_backup_step(b, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (++waits > 200)
                break;
            sqlite3_sleep(25);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw EDatabaseError(sqliteFailure(rc), QString::fromUtf8(sqlite3_errstr(rc)));
    const int finished = sqlite3_errcode(to);
    if (finished != SQLITE_OK && finished != SQLITE_DONE)
        throw EDatabaseError(sqliteFailure(finished), QString::fromUtf8(sqlite3_errmsg(to)));
}

// "ok" from PRAGMA integrity_check, else what it found.
QString integrity(TDatabase &db)
{
    TQueryResult t = db.GetTable(QStringLiteral("PRAGMA integrity_check"));
    QStringList problems;
    for (; !t.Eof(); t.Next())
        problems << t.FieldAsString(0);
    return problems.join(QStringLiteral("; "));
}

struct TOpenFile {
    sqlite3 *db = nullptr;
    explicit TOpenFile(const QString &path, int flags)
    {
        // sqlite3_open_v2 can leave a handle even when it fails, and a throwing constructor gets
        // no destructor call, so the handle is closed here once its message has been copied.
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
            sqlite3_close(db);
            db = nullptr;
            throw EDatabaseError(sqliteFailure(rc), error);
        }
    }
    ~TOpenFile() { sqlite3_close(db); }
};

} // namespace

namespace backup {

TBackupSettings settings()
{
    TBackupSettings s;
    const TIniFile ini(inipath);
    if (const std::optional<QString> v = ini.value(QStringLiteral("Backup"), QStringLiteral("folder")))
        s.folder = v->trimmed();
    // A missing, non-numeric or out-of-range value leaves the default in place; hours may run from
    // 0 to 168, a week.
    if (const std::optional<QString> v = ini.value(QStringLiteral("Backup"), QStringLiteral("hours"))) {
        bool ok = false;
        const int h = v->trimmed().toInt(&ok);
        if (ok && h >= 0 && h <= 24 * 7)
            s.everyHours = h;
    }
    if (const std::optional<QString> v = ini.value(QStringLiteral("Backup"), QStringLiteral("keep"))) {
        bool ok = false;
        const int k = v->trimmed().toInt(&ok);
        if (ok && k >= 1 && k <= 1000)
            s.keep = k;
    }
    return s;
}

bool saveSettings(const TBackupSettings &s)
{
    TIniFile ini(inipath);
    return ini.write(QStringLiteral("Backup"), QStringLiteral("folder"), s.folder) &&
           ini.write(QStringLiteral("Backup"), QStringLiteral("hours"), QString::number(s.everyHours));
}

QString folderOf(const TBackupSettings &s)
{
    QString f = s.folder.isEmpty() ? QFileInfo(sqlitename).absolutePath() + QStringLiteral("/backup") : s.folder;
    return QDir::cleanPath(f);
}

QString fileNameFor(const QDateTime &at)
{
    return QStringLiteral("qorpos-%1.db").arg(at.toString(QStringLiteral("yyyyMMdd-HHmm")));
}

QString BackUp(TDatabase &db, const QString &folder, const QDateTime &now, int keep, const QString &suffix)
{
    const bool made = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder))
        throw EDatabaseError(QStringLiteral("无法建立备份目录：") + folder);
    if (made)
        restrictToOwner(folder); // a folder of the program's own; one chosen by the shop is left as it is
    const QString target = QDir(folder).filePath(fileNameFor(now).replace(QStringLiteral(".db"), suffix + QStringLiteral(".db")));
    const QString part = target + QStringLiteral(".part");
    // A leftover of the same name would otherwise be opened as the database to copy into.
    QFile::remove(part);
    createOwnerOnly(part); // the copy holds everything the database does
    try {
        {
            // The inner block closes the destination before the check opens the same file.
            TOpenFile to(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            copyDatabase(fileOf(db), to.db);
        }
        // The copy is trusted only once SQLite has read it through.
        TFileDatabase check(part);
        const QString found = integrity(check);
        if (found != QStringLiteral("ok"))
            throw EDatabaseError(QStringLiteral("备份文件检查未通过：") + found);
    } catch (const EDatabaseError &) {
        QFile::remove(part);
        throw;
    }
    // QFile::rename does not replace an existing file, so an earlier backup of the same minute is
    // removed first.
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw EDatabaseError(QStringLiteral("备份文件无法保存：") + target);
    }
    // Only now, with a good new backup, may the oldest go: the oldest by when they were made (a
    // clock set back must not make the new one look oldest), and never the one just made.
    QList<QFileInfo> byTime;
    for (const TBackupFile &f : List(folder))
        byTime << QFileInfo(f.path);
    std::sort(byTime.begin(), byTime.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() != b.lastModified() ? a.lastModified() > b.lastModified() : a.fileName() > b.fileName();
    });
    const QString kept = QFileInfo(target).absoluteFilePath();
    // With keep = 30 the new file takes one place and the 29 most recently modified others stay;
    // the rest are deleted.
    int left = keep - 1; // the new one counts first
    for (const QFileInfo &f : byTime) {
        if (f.absoluteFilePath() == kept)
            continue;
        if (left > 0)
            --left;
        else
            QFile::remove(f.absoluteFilePath());
    }
    return target;
}

int RemoveStaleParts(const QString &folder, const QDateTime &now)
{
    int removed = 0;
    // A file exactly 3600 seconds old is still kept, and so is one whose modification time lies in
    // the future, since its age comes out negative.
    for (const QFileInfo &f : QDir(folder).entryInfoList({QStringLiteral("qorpos-*.part"), QStringLiteral("qorpos-*.part-journal")}, QDir::Files))
        if (f.lastModified().secsTo(now) > 3600 && QFile::remove(f.absoluteFilePath()))
            ++removed;
    return removed;
}

QList<TBackupFile> List(const QString &folder)
{
    QList<TBackupFile> out;
    const QDir dir(folder);
    for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("qorpos-*.db")}, QDir::Files)) {
        // The wildcard also lets in names such as "qorpos-old.db"; the expression drops those
        // without the eight and four digits.
        const QRegularExpressionMatch m = kBackupName.match(f.fileName());
        if (!m.hasMatch())
            continue;
        const QDateTime at = QDateTime::fromString(m.captured(1) + m.captured(2), QStringLiteral("yyyyMMddHHmm"));
        out << TBackupFile{f.absoluteFilePath(), at, f.size()};
    }
    std::sort(out.begin(), out.end(), [](const TBackupFile &a, const TBackupFile &b) {
        return a.at != b.at ? a.at > b.at : a.path > b.path;
    });
    return out;
}

QString CheckRestorable(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return QStringLiteral("文件不存在");
    try {
        TFileDatabase db(file);
        const QString found = integrity(db);
        if (found != QStringLiteral("ok"))
            return QStringLiteral("文件已损坏：") + found;
        TQueryResult t = db.GetTable(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND lower(name) IN ('qor_desk', 'qor_orders', 'qor_caipin')"));
        if (t.FieldAsInteger(0) < 3)
            return QStringLiteral("这不是本程序的数据库（其中没有桌位、菜品或订单表）");
        // A later program's data: this one cannot know what its newer tables and columns mean.
        if (const int version = SchemaVersion(db); version > CurrentSchemaVersion())
            return QStringLiteral("该备份来自较新版本的程序（数据版本%1，本程序的数据版本为%2），请用新版本的程序恢复").arg(version).arg(CurrentSchemaVersion());
    } catch (const EDatabaseError &e) {
        return QStringLiteral("不是可用的数据库文件：") + e.message();
    }
    return QString();
}

int OrdersSince(TDatabase &db, const QString &file)
{
    // Ids stand in for time: if the newest id in the backup is 120 and the live data reaches 125,
    // orders 121 to 125 are counted, less those marked deleted.
    qint64 newest = 0;
    try {
        TFileDatabase backup(file);
        newest = backup.GetTable(QStringLiteral("SELECT coalesce(max(id), 0) FROM qor_orders")).FieldAsInteger(0);
    } catch (const EDatabaseError &) {
        return 0; // CheckRestorable says what is wrong with the file
    }
    return static_cast<int>(db.GetTable(QStringLiteral("SELECT count(*) FROM qor_orders WHERE id > ? AND coalesce(deleted, 0) = 0"), {newest}).FieldAsInteger(0));
}

// The copy of the present data is made with a keep of 1000, so older backups, the chosen file
// among them, are thinned out only beyond that number.
QString Restore(TDatabase &db, const QString &file, const QString &folder, const QDateTime &now)
{
    const QString refused = CheckRestorable(file);
    if (!refused.isEmpty())
        throw EDatabaseError(refused);
    // What is there now is kept first, under a name of its own: a restore can itself be undone.
    const QString before = BackUp(db, folder, now, 1000, QStringLiteral("-before"));
    {
        // Opened read-only, as the source; the destination is the live connection's own database,
        // whose content is replaced as a whole.
        TOpenFile from(file, SQLITE_OPEN_READONLY);
        copyDatabase(from.db, fileOf(db));
    }
    QString error;
    if (!AutoCreateTable(db, &error))
        throw EDatabaseError(QStringLiteral("恢复后数据表无法更新：") + error);
    return before;
}

} // namespace backup

#include <QThread>

TBackgroundBackup::TBackgroundBackup(QObject *parent) : QObject(parent) {}

TBackgroundBackup::~TBackgroundBackup()
{
    // The thread's function uses this object, so it must have ended before the object goes.
    wait();
}

bool TBackgroundBackup::running() const
{
    return FThread && FThread->isRunning();
}

void TBackgroundBackup::wait()
{
    if (FThread) {
        FThread->wait();
        delete FThread;
        FThread = nullptr;
    }
}

bool TBackgroundBackup::start(const QString &databaseFile, const QString &folder, const QDateTime &now, int keep)
{
    if (running())
        return false;
    // A finished thread stays in FThread until here; it is deleted before the new one takes its
    // place.
    wait();
    FThread = QThread::create([this, databaseFile, folder, now, keep] {
        QString file, error;
        try {
            TFileDatabase db(databaseFile);
            db.GetTable(QStringLiteral("PRAGMA busy_timeout = 5000")); // another till may be writing
            file = backup::BackUp(db, folder, now, keep);
        } catch (const EDatabaseError &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // Runs in the event loop of the thread this object lives in, after success and failure
        // alike.
        QMetaObject::invokeMethod(this, [this, file, error] { emit finished(file, error); }, Qt::QueuedConnection);
    });
    FThread->start();
    return true;
}
