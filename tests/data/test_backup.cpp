// Backups of qorpos.db: consistent while another till writes, kept whole or not at all when the
// disk is full, the oldest let go only after a good new one, and a restore that refuses what is
// not a good qorpos database.
#include "data/schema.h"
#include "data/backup.h"
#include "faultvfs.h"
#include "common/paths.h"
#include "data/database.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

const QDateTime kNow(QDate(2026, 12, 18), QTime(22, 30));

class BackupTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        ASSERT_TRUE(AutoCreateTable(programDb(), nullptr));
        programDb().UseDurableJournal();
        folder = path(QStringLiteral("backup"));
    }
    void TearDown() override { faultvfs::failNth(0, false); }
    // An order of three settled lines, in one unit, as a settlement writes it.
    static void settle(TDatabase &db, int n)
    {
        TUnitOfWork t(db);
        db.ExecSQL(QStringLiteral("INSERT INTO qor_orders (title, price, deleted, addtime) VALUES (?, 30, 0, '2026-12-18 12:00:00')"), {QStringLiteral("订单%1").arg(n)});
        const qint64 id = db.GetLastInsertRowID();
        for (int i = 0; i < 3; ++i)
            db.ExecSQL(QStringLiteral("INSERT INTO qor_orders_detail (title, price, quantity, oneprice, rootid, issettle) VALUES ('菜', 10, 1, 10, ?, 1)"), {id});
        t.commit();
    }
    static qint64 count(TDatabase &db, const char *sql) { return db.GetTable(QString::fromUtf8(sql)).FieldAsInteger(0); }
    QString folder;
};

// Another till settles order after order while the backup runs: the backup is one moment of the
// database, every order in it with all three of its lines and no line without its order.
TEST_F(BackupTest, ABackupDuringSettlementsIsConsistent)
{
    for (int i = 0; i < 3000; ++i) // enough pages that the copy takes many steps
        programDb().ExecSQL(QStringLiteral("INSERT INTO qor_caipin (title, price) VALUES (?, 1)"), {QStringLiteral("菜品%1-").arg(i).repeated(20)});
    std::atomic<bool> stop = false;
    std::atomic<int> settled = 0;
    std::thread other([&] {
        TFileDatabase till(sqlitename);
        till.UseDurableJournal();
        for (int n = 0; !stop && n < 2000; ++n) {
            settle(till, n);
            ++settled;
        }
    });
    while (settled < 5)
        QThread::msleep(1);
    QString file;
    for (int i = 0; i < 3; ++i)
        file = backup::BackUp(programDb(), folder, kNow.addSecs(60 * i), 30);
    stop = true;
    other.join();
    ASSERT_TRUE(QFile::exists(file));
    TFileDatabase copy(file);
    EXPECT_EQ(copy.GetTable(QStringLiteral("PRAGMA integrity_check")).FieldAsString(0), QStringLiteral("ok"));
    const qint64 orders = count(copy, "SELECT count(*) FROM qor_orders");
    EXPECT_GT(orders, 0);
    EXPECT_EQ(count(copy, "SELECT count(*) FROM qor_orders_detail"), orders * 3);
    EXPECT_EQ(count(copy, "SELECT count(*) FROM qor_orders o WHERE (SELECT count(*) FROM qor_orders_detail d WHERE d.rootid = o.id) <> 3"), 0);
    EXPECT_EQ(count(copy, "SELECT count(*) FROM qor_caipin"), 3000);
    EXPECT_EQ(backup::List(folder).size(), 3);
}

// Only the last ones are kept, and only once a new one is good.
TEST_F(BackupTest, KeepsTheNewestAndNamesThemByTheMinute)
{
    for (int i = 0; i < 5; ++i)
        backup::BackUp(programDb(), folder, kNow.addSecs(60 * i), 3);
    const QList<TBackupFile> files = backup::List(folder);
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[0].path.endsWith(QStringLiteral("/qorpos-20261218-2234.db")));
    EXPECT_TRUE(files[2].path.endsWith(QStringLiteral("/qorpos-20261218-2232.db")));
    EXPECT_EQ(files[0].at, kNow.addSecs(240));
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.part")}).isEmpty());
}

// With the clock set back, the backups in the folder carry later names than the new one: the new
// one is kept all the same, and the oldest by when they were made go. A backup killed mid-way left
// its part files; an hour on they are removed, a fresh one (another till's under way) is not.
TEST_F(BackupTest, TheBackupJustMadeIsNeverTheOneThatGoes)
{
    for (int i = 0; i < 3; ++i) {
        backup::BackUp(programDb(), folder, kNow.addDays(10).addSecs(60 * i), 3);
        QThread::msleep(20); // one after the other on the file system's clock too
    }
    const QString made = backup::BackUp(programDb(), folder, kNow, 3); // the clock set back ten days
    EXPECT_TRUE(QFile::exists(made));
    QStringList left;
    for (const TBackupFile &f : backup::List(folder))
        left << QFileInfo(f.path).fileName();
    EXPECT_EQ(left, (QStringList{"qorpos-20261228-2232.db", "qorpos-20261228-2231.db", "qorpos-20261218-2230.db"}));

    for (const char *name : {"qorpos-20261201-1200.db.part", "qorpos-20261201-1200.db.part-journal", "qorpos-20261218-2300.db.part"}) {
        QFile f(folder + QLatin1Char('/') + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
    }
    const QDateTime old = QDateTime::currentDateTime().addSecs(-7200);
    for (const char *name : {"qorpos-20261201-1200.db.part", "qorpos-20261201-1200.db.part-journal"}) {
        QFile f(folder + QLatin1Char('/') + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(backup::RemoveStaleParts(folder, QDateTime::currentDateTime()), 2);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.part*")}), QStringList{QStringLiteral("qorpos-20261218-2300.db.part")});
}

// A backup a later program made (a newer data version) is refused with both versions named.
TEST_F(BackupTest, ABackupOfANewerVersionIsRefused)
{
    const QString file = backup::BackUp(programDb(), folder, kNow, 30);
    EXPECT_EQ(backup::CheckRestorable(file), QString());
    {
        TFileDatabase later(file);
        later.ExecSQL(QStringLiteral("PRAGMA user_version = %1").arg(CurrentSchemaVersion() + 1));
    }
    EXPECT_EQ(backup::CheckRestorable(file), QStringLiteral("该备份来自较新版本的程序（数据版本%1，本程序的数据版本为%2），请用新版本的程序恢复")
                                                 .arg(CurrentSchemaVersion() + 1)
                                                 .arg(CurrentSchemaVersion()));
    EXPECT_THROW(backup::Restore(programDb(), file, folder, kNow), EDatabaseError);
}

// The disk fills up in the middle of a backup: the backup fails with the reason, no half file is
// left, and every older backup is still there.
TEST_F(BackupTest, AFullDiskKeepsTheOldBackups)
{
    faultvfs::install();
    for (int i = 0; i < 200; ++i)
        programDb().ExecSQL(QStringLiteral("INSERT INTO qor_caipin (title, price) VALUES (?, 1)"), {QStringLiteral("菜品%1").arg(i).repeated(50)});
    // Two older backups made through the same files as the failing one will be.
    TFileDatabase db(sqlitename);
    backup::BackUp(db, folder, kNow, 2);
    backup::BackUp(db, folder, kNow.addSecs(60), 2);
    faultvfs::failNth(5, true);
    try {
        backup::BackUp(db, folder, kNow.addSecs(120), 2);
        FAIL() << "backed up on a full disk";
    } catch (const EDatabaseError &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_TRUE(faultvfs::failed());
    faultvfs::failNth(0, false);
    const QList<TBackupFile> files = backup::List(folder);
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].path.endsWith(QStringLiteral("-2231.db")));
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.part")}).isEmpty());
    TFileDatabase kept(files[0].path);
    EXPECT_EQ(kept.GetTable(QStringLiteral("PRAGMA integrity_check")).FieldAsString(0), QStringLiteral("ok"));
}

struct TRefusedFile {
    const char *name;
    std::function<void(const QString &)> make;
    const char *reason; // the start of it
};

class RestoreRefusalTest : public BackupTest, public ::testing::WithParamInterface<TRefusedFile> {};

// A file that is not a good qorpos database is refused before anything changes.
TEST_P(RestoreRefusalTest, ChangesNothing)
{
    const TRefusedFile &c = GetParam();
    programDb().ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, bh) VALUES ('桌位01', '01')"));
    const QString file = path(QStringLiteral("chosen.db"));
    c.make(file);
    EXPECT_TRUE(backup::CheckRestorable(file).startsWith(QString::fromUtf8(c.reason))) << backup::CheckRestorable(file).toStdString();
    EXPECT_THROW(backup::Restore(programDb(), file, folder, kNow), EDatabaseError);
    EXPECT_EQ(count(programDb(), "SELECT count(*) FROM qor_desk"), 1);
    EXPECT_TRUE(backup::List(folder).isEmpty()); // not even the copy of the current data
}

INSTANTIATE_TEST_SUITE_P(
    Files, RestoreRefusalTest,
    ::testing::Values(TRefusedFile{"Missing", [](const QString &) {}, "文件不存在"},
                      TRefusedFile{"NotSQLite",
                                   [](const QString &f) {
                                       QFile out(f);
                                       out.open(QIODevice::WriteOnly);
                                       out.write(QByteArray("this is a text file, not a database\n").repeated(200));
                                   },
                                   "不是可用的数据库文件"},
                      TRefusedFile{"Corrupt",
                                   [](const QString &f) {
                                       {
                                           TFileDatabase db(f);
                                           AutoCreateTable(db, nullptr);
                                           for (int i = 0; i < 300; ++i)
                                               db.ExecSQL(QStringLiteral("INSERT INTO qor_caipin (title) VALUES (?)"), {QStringLiteral("x").repeated(200)});
                                       }
                                       // Pages in the middle of the file overwritten.
                                       QFile io(f);
                                       io.open(QIODevice::ReadWrite);
                                       io.seek(io.size() / 2);
                                       io.write(QByteArray(8192, '\x5a'));
                                   },
                                   ""},
                      TRefusedFile{"AnotherProgramsDatabase",
                                   [](const QString &f) {
                                       TFileDatabase db(f);
                                       db.ExecSQL(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"));
                                   },
                                   "这不是本程序的数据库"}),
    [](const ::testing::TestParamInfo<TRefusedFile> &i) { return std::string(i.param.name); });

// A good backup comes back: the data as it was then, the data of now kept as a backup of its own,
// and a backup of an earlier schema brought up to date.
TEST_F(BackupTest, ARestoreBringsTheBackupBackAndKeepsWhatWasThere)
{
    programDb().ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, bh) VALUES ('桌位01', '01')"));
    const QString then = backup::BackUp(programDb(), folder, kNow, 30);
    programDb().ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, bh) VALUES ('桌位02', '02')"));
    // The backup is restored in the same minute it was made: the current data must not overwrite it.
    const QString before = backup::Restore(programDb(), then, folder, kNow);
    EXPECT_NE(before, then);
    EXPECT_EQ(count(programDb(), "SELECT count(*) FROM qor_desk"), 1);
    TFileDatabase kept(before);
    EXPECT_EQ(kept.GetTable(QStringLiteral("SELECT count(*) FROM qor_desk")).FieldAsInteger(0), 2);
    // Another connection (another till) sees the restored data.
    TFileDatabase other(sqlitename);
    EXPECT_EQ(count(other, "SELECT count(*) FROM qor_desk"), 1);

    // A file of the first schema version: restored and upgraded.
    const QString old = path(QStringLiteral("old.db"));
    {
        TFileDatabase db(old);
        for (const QString &sql : SchemaStatements())
            db.ExecSQL(sql);
        db.ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, bh) VALUES ('旧桌', '09')"));
    }
    backup::Restore(programDb(), old, folder, kNow.addSecs(60));
    EXPECT_EQ(programDb().GetTable(QStringLiteral("SELECT title FROM qor_desk")).FieldAsString(0), QStringLiteral("旧桌"));
    EXPECT_EQ(SchemaVersion(programDb()), CurrentSchemaVersion());
    EXPECT_EQ(count(programDb(), "SELECT count(*) FROM pragma_table_info('qor_orders') WHERE name = 'cashierid'"), 1);
}

} // namespace
