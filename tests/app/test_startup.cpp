#include "apptest.h"
#include "data/backup.h"

#include "common/paths.h"
#include "data/settings_file.h"
#include "platform/platform.h"
#include "platform/program_door.h"
#include "common/prompts.h"
#include "data/database.h"
#include "app/startup.h"
#include "app/data_opening.h"
#include "app/table_card.h"
#include "app/main_window.h"
#include "app/window_registry.h"

#include <QAction>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <QCoreApplication>

#include <csignal>
#include <functional>
#include <thread>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLockFile>
#include <QScrollArea>
#include <QTest>

namespace {

QString readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool waitForFile(const QString &file)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(file) || readAll(file).isEmpty()) {
        if (t.elapsed() > 5000)
            return false;
        QTest::qWait(20);
    }
    return true;
}

QStringList menuBarNames(Tform_main *w)
{
    QStringList out;
    for (QAction *a : w->menuBar->actions())
        out << a->text();
    return out;
}

// --- the start-up sequence in a writable folder -----------------------------------------------

class StartupTest : public TMainWindowTest {};

TEST_F(StartupTest, FreshFolderOfferDeclined)
{
    answer({false});
    Tform_main *w = createMain();
    EXPECT_EQ(asked(), QStringList{QStringLiteral("还没有桌位，是否添加数据体验？可一键删除,添加桌位后不再提示。")});
    EXPECT_EQ(promptLog().first().caption, QStringLiteral("友情提示"));
    EXPECT_FALSE(w->terminateRequested());
    EXPECT_EQ(QFile::exists(sqlitename), !onTestServer()); // on the server no file is made
    TProgramConnection db;
    EXPECT_TRUE(db.TableExists(QStringLiteral("qor_cart")));
    ASSERT_NE(w->FScrollBox, nullptr);
    auto *notice = qobject_cast<QLabel *>(w->FScrollBox->widget());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("该分类下没有桌位"));
    EXPECT_EQ(notice->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    EXPECT_EQ(notice->font().pointSize(), 16);
    EXPECT_EQ(menuBarNames(w).last(), QStringLiteral("帮助文档"));
    EXPECT_EQ(testnums, 0);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tavrin点餐系统"));
    EXPECT_EQ(w->centralWidget()->size(), QSize(1293, 741));
}

TEST_F(StartupTest, OfferAcceptedThenNoOfferAndTheDeleteEntry)
{
    answer({true});
    Tform_main *w = createMain();
    EXPECT_EQ(w->FScrollBox->widget()->findChildren<QGroupBox *>().size(), 20);
    EXPECT_EQ(testnums, 20);
    EXPECT_EQ(menuBarNames(w).last(), QStringLiteral("删除体验数据"));

    FMain.reset();
    clearPromptLog();
    w = createMain(); // the next start
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_EQ(menuBarNames(w),
              (QStringList{"在线升级", "订单管理", "最近小票", "营业报表", "交班", "会员管理", "菜品管理", "桌位管理", "系统设置", "账号管理", "备份与恢复", "迁移到服务器数据库", "交接/锁屏", "创建桌面快捷访问",
                           "远程协助", "帮助文档", "删除体验数据"}));

    // The entry asks first; on OK the sample rows go for good and a box says so.
    answer({false, true});
    QAction *entry = w->menuBar->actions().last();
    entry->trigger();
    {
        TProgramConnection db;
        EXPECT_EQ(db.GetTable(QStringLiteral("SELECT count(*) FROM qor_desk")).FieldAsInteger(0), 20);
    }
    exec(QStringLiteral("INSERT INTO qor_desk (title, istest) VALUES ('自建', 0)"));
    exec(QStringLiteral("INSERT INTO qor_caipin (title, istest) VALUES ('自建菜', 0)"));
    entry->trigger();
    EXPECT_EQ(asked().mid(0, 3), (QStringList{"确认删除体验数据吗", "确认删除体验数据吗", "体验数据删除成功：已删除体验桌位20个、体验菜品20个"}));
    TProgramConnection db;
    EXPECT_EQ(joinRows(QStringLiteral("SELECT title FROM qor_desk ORDER BY id")), QStringLiteral("自建"));
    EXPECT_EQ(joinRows(QStringLiteral("SELECT title FROM qor_caipin ORDER BY id")), QStringLiteral("自建菜"));
}

// What the program keeps holds password hashes, members' numbers and the takings: its owner's only.
// Files an earlier version left readable by everyone are tightened at start; new ones are made so.
TEST_F(StartupTest, TheDataIsItsOwnersAlone)
{
    SKIP_ON_SERVER("the file's own modes");
    const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions folderOnly = ownerOnly | QFileDevice::ExeOwner;
    ASSERT_TRUE(createProgramSchema()); // a file of an earlier version
    TIniFile(inipath).write(QStringLiteral("Setting"), QStringLiteral("box_autoprint"), QStringLiteral("0"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("backup"))));
    QFile old(path(QStringLiteral("backup/qorpos-20261201-1200.db")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    for (const QString &f : {sqlitename, inipath, old.fileName()})
        ASSERT_TRUE(QFile::setPermissions(f, everyone)) << f.toStdString();
    QFile::setPermissions(FDir.path(), folderOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(path(QStringLiteral("backup")), folderOnly | QFileDevice::ReadOther | QFileDevice::ExeOther);
    createMain();
    for (const QString &f : {sqlitename, inipath, old.fileName(), sqlitename + QStringLiteral("-wal")})
        EXPECT_EQ(QFile::permissions(f) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser), ownerOnly) << f.toStdString();
    for (const QString &d : {FDir.path(), path(QStringLiteral("backup"))})
        EXPECT_EQ(QFile::permissions(d) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser), folderOnly) << d.toStdString();
    // A new backup, in a new folder, and a new settings file are made the same way.
    TDatabase &db = FMain->database();
    const QString made = backup::BackUp(db, path(QStringLiteral("stick/qorpos")), QDateTime(QDate(2026, 12, 18), QTime(20, 0)), 30);
    EXPECT_EQ(QFile::permissions(made) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser), ownerOnly);
    EXPECT_EQ(QFile::permissions(path(QStringLiteral("stick/qorpos"))) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser), folderOnly);
    TIniFile(path(QStringLiteral("other.ini"))).write(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"));
    EXPECT_EQ(QFile::permissions(path(QStringLiteral("other.ini"))) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser), ownerOnly);
}

TEST_F(StartupTest, SoftDeletedTablesStillCount)
{
    exec(QStringLiteral("INSERT INTO qor_desk (title, deleted, istest) VALUES ('旧桌', 1, 1)"));
    Tform_main *w = createMain();
    EXPECT_TRUE(asked().isEmpty()); // a deleted table still means the shop has been set up
    EXPECT_EQ(testnums, 1);
    EXPECT_EQ(menuBarNames(w).last(), QStringLiteral("删除体验数据"));
    EXPECT_NE(qobject_cast<QLabel *>(w->FScrollBox->widget()), nullptr); // no card for a deleted table
}

TEST_F(StartupTest, ProgramFileMissing)
{
    QFile::remove(path(QStringLiteral("qorpos")));
    Tform_main *w = createMain();
    EXPECT_EQ(asked(), (QStringList{QStringLiteral("程序文件不存在：") + softpath + QStringLiteral("qorpos"),
                                    QStringLiteral("当前所有目录无写入权限")}));
    EXPECT_FALSE(w->terminateRequested());
    EXPECT_FALSE(QFile::exists(sqlitename)); // no schema, no floor
    EXPECT_EQ(w->FScrollBox, nullptr);
}

TEST_F(StartupTest, DatabaseThatIsNotADatabase)
{
    SKIP_ON_SERVER("a broken file");
    for (const bool asFolder : {false, true}) {
        clearPromptLog();
        QFile::remove(sqlitename);
        QDir(sqlitename).removeRecursively();
        if (asFolder) {
            QDir().mkpath(sqlitename);
        } else {
            QFile f(sqlitename);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("these are the menu notes, not a database\n");
        }
        Tform_main *w = createMain();
        ASSERT_EQ(asked().size(), 1) << asFolder;
        EXPECT_TRUE(asked().first().startsWith(QStringLiteral("数据库文件无法使用：") + sqlitename)) << asked().first().toStdString();
        EXPECT_TRUE(asked().first().endsWith(asFolder ? QStringLiteral("\n无法打开数据库文件") : QStringLiteral("\n数据库文件已损坏或不是本程序的数据库")))
            << asked().first().toStdString();
        EXPECT_TRUE(w->terminateRequested());
        FMain.reset();
    }
}

// A server the setting names that cannot be reached, or a setting with a password in it: the start
// says which and why, and nothing is written anywhere (no file of its own instead).
TEST_F(StartupTest, AServerThatCannotBeUsedIsNamed)
{
    const struct {
        const char *setting, *cause;
    } cases[] = {
        {"postgresql://qorpos@localhost:5432/qorpos?host=/nonexistent/socket", "无法连接数据库服务器"},
        {"postgresql://qorpos:secret@localhost:5432/qorpos", "密码不能写在config.ini中"},
        {"mysql://qorpos@localhost/qorpos", "数据库服务器的写法应为"},
    };
    for (const auto &c : cases) {
        clearPromptLog();
        ASSERT_TRUE(TIniFile(inipath).write(QStringLiteral("Database"), QStringLiteral("server"), QString::fromUtf8(c.setting)));
        Tform_main *w = createMain();
        ASSERT_EQ(asked().size(), 1) << c.setting;
        EXPECT_TRUE(asked().first().startsWith(QStringLiteral("数据库服务器无法使用："))) << asked().first().toStdString();
        EXPECT_TRUE(asked().first().contains(QString::fromUtf8(c.cause))) << asked().first().toStdString();
        EXPECT_FALSE(asked().first().contains(QStringLiteral("secret"))) << "a password is never shown";
        EXPECT_TRUE(w->terminateRequested());
        EXPECT_FALSE(QFile::exists(sqlitename));
        FMain.reset();
    }
}

// --- the start's opening, on a thread of its own ---------------------------------------------

class OpeningTest : public TMainWindowTest {
protected:
    // A window made as the program makes it: the opening begun first, the window taking from it.
    Tform_main *createMainAsTheProgramDoes(const QString &folder)
    {
        TDataOpening opening(folder);
        FMain = std::make_unique<Tform_main>(folder, &opening);
        return FMain.get();
    }
    Tform_main *createMainAsTheProgramDoes() { return createMainAsTheProgramDoes(FDir.path()); }
};

// Whether some holder keeps a folder's lock (this process's included).
bool lockHeld(const QString &folder)
{
    QLockFile probe(folder + QStringLiteral("/qorpos.lock"));
    probe.setStaleLockTime(0);
    if (!probe.tryLock(0))
        return true;
    probe.unlock();
    return false;
}

// What the floor shows: the category labels, then every card's texts.
QStringList floorShown(Tform_main *w)
{
    QStringList out;
    for (QLabel *l : w->FCategoryPanel->findChildren<QLabel *>())
        out << QStringLiteral("category:") + l->text();
    w->completeFloor();
    for (QGroupBox *card : w->FScrollBox->widget()->findChildren<QGroupBox *>()) {
        QStringList texts;
        for (const TDeskCard::TPart part : {TDeskCard::Title, TDeskCard::Status, TDeskCard::Number, TDeskCard::Price, TDeskCard::Guests})
            texts << cardText(card, part);
        out << texts.join(QLatin1Char('|'));
    }
    return out;
}

// The window takes what the opening's thread did, and it is what the window would have done itself:
// the folder held and its door open, the database usable, the same floor.
TEST_F(OpeningTest, TheWindowTakesTheFolderTheDatabaseAndTheFloorTheThreadOpened)
{
    SKIP_ON_SERVER("a server's connection is opened by the window itself");
    exec(QStringLiteral("INSERT INTO qor_desk_class (id, title, sort) VALUES (1, '大厅', 2), (2, '包间', 1)"));
    addDesk(QStringLiteral("一号桌"), QStringLiteral("0"), QStringLiteral("0"), 1, 4);
    addDesk(QStringLiteral("二号桌"), QStringLiteral("1"), QStringLiteral("128.5"), 2, 6);
    exec(QStringLiteral("INSERT INTO qor_desk (title, deleted, istest) VALUES ('旧桌', 1, 1)"));
    const QStringList plain = floorShown(createMain());
    ASSERT_EQ(plain.size(), 5) << plain.join(QLatin1Char(',')).toStdString(); // 所有分类, two categories, two cards
    const QStringList menu = menuBarNames(FMain.get());
    FMain.reset();
    EXPECT_FALSE(lockHeld(FDir.path()));

    {
        TDataOpening opening(FDir.path());
        std::optional<TDataOpening::TOpened> opened = opening.take(FDir.path());
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->lock->held());
        ASSERT_TRUE(opened->floor);
        EXPECT_EQ(opened->floor->desks.size(), 2);
        EXPECT_EQ(opened->floor->categories.size(), 2);
        EXPECT_EQ(opened->floor->sampleDesks, 1);
        // A second start finds the door as soon as the folder is taken, before any window (it is
        // answered once the window has it).
        EXPECT_NE(platform::askRunningProgram(FDir.path(), "raise", 100), platform::TDoorReply::NobodyThere);
        EXPECT_FALSE(opening.take(FDir.path())) << "once only";
    }
    EXPECT_FALSE(lockHeld(FDir.path())) << "what was not handed on is let go";

    Tform_main *w = createMainAsTheProgramDoes();
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_FALSE(w->terminateRequested());
    ASSERT_TRUE(w->hasDatabase());
    EXPECT_EQ(floorShown(w), plain);
    EXPECT_EQ(menuBarNames(w), menu); // the sample tables' entry too
    EXPECT_EQ(testnums, 1);
    EXPECT_TRUE(lockHeld(FDir.path()));
    EXPECT_NE(w->findChild<platform::TProgramDoor *>(), nullptr);
    // The connection is the window's to work on.
    exec(QStringLiteral("UPDATE qor_desk SET stat = 1, price = 12 WHERE title = '一号桌'"));
    w->LoadDesksByCategory(0);
    EXPECT_EQ(floorShown(w).value(3).section(QLatin1Char('|'), 3, 3), QStringLiteral("￥12.00"));
    FMain.reset();
    EXPECT_FALSE(lockHeld(FDir.path()));
}

// Whatever needs a word with the user, or the window's own thread, is left to the window, which
// holds nothing the opening took and says what a start without it says; a database that cannot be
// used comes with its cause, for the window to say.
TEST_F(OpeningTest, WhatNeedsAWordIsLeftToTheWindow)
{
    SKIP_ON_SERVER("cases of the file");
    const struct {
        const char *name;
        std::function<void()> make;
        bool opened;   // the thread took the folder (its floor left to the window)
        bool database; // and the database could be used
        const char *said; // the window's first box
    } cases[] = {
        {"the program file missing", [] { QFile::remove(softpath + QStringLiteral("qorpos")); }, false, false, "程序文件不存在："},
        {"another program's database", [] { TFileDatabase(sqlitename).ExecSQL(QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY)")); },
         true, false, "数据库文件无法使用："},
        {"a server named", [] { TIniFile(inipath).write(QStringLiteral("Database"), QStringLiteral("server"), QStringLiteral("mysql://x@localhost/x")); },
         false, false, "数据库服务器无法使用："},
        {"no table yet", [] {}, true, true, "还没有桌位，是否添加数据体验？"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QStringLiteral("case%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        setProgramFolder(folder);
        writeStandInProgram(folder + QStringLiteral("/qorpos"));
        c.make();
        clearPromptLog();
        answer({false});
        {
            TDataOpening opening(folder);
            std::optional<TDataOpening::TOpened> opened = opening.take(folder);
            EXPECT_EQ(opened.has_value(), c.opened);
            if (opened) {
                EXPECT_EQ(opened->database != nullptr, c.database);
                EXPECT_EQ(opened->unusable.isEmpty(), c.database) << opened->unusable.toStdString();
                EXPECT_FALSE(opened->floor);
            }
        }
        EXPECT_FALSE(lockHeld(folder));
        createMainAsTheProgramDoes(folder);
        ASSERT_FALSE(asked().isEmpty());
        EXPECT_TRUE(asked().first().startsWith(QString::fromUtf8(c.said))) << asked().first().toStdString();
        FMain.reset();
    }
    setProgramFolder(FDir.path());
}

// A file another till keeps busy past the wait: the start waits for it once, on the opening's
// thread, and the window says why it cannot go on instead of waiting a second time.
TEST_F(OpeningTest, ABusyFileIsWaitedForOnce)
{
    SKIP_ON_SERVER("the file's write lock");
    ASSERT_TRUE(createProgramSchema());
    TFileDatabase otherTill(sqlitename);
    otherTill.ExecSQL(QStringLiteral("BEGIN IMMEDIATE"));
    QElapsedTimer t;
    t.start();
    Tform_main *w = createMainAsTheProgramDoes();
    const qint64 waited = t.elapsed();
    otherTill.ExecSQL(QStringLiteral("ROLLBACK"));
    ASSERT_EQ(asked().size(), 1);
    EXPECT_TRUE(asked().first().startsWith(QStringLiteral("数据库文件无法使用："))) << asked().first().toStdString();
    EXPECT_TRUE(w->terminateRequested());
    EXPECT_LT(waited, 9000) << "the busy file's 5 s wait, once";
}

// The program begins its opening before the application exists, with the folder it will give the
// main window once it does: the two are the same folder.
TEST(ExecutableFolder, IsTheApplicationsFolder)
{
    EXPECT_EQ(platform::executableFolder(), QCoreApplication::applicationDirPath());
}

// An opening begun for one folder hands nothing to a window of another, and holds nothing after.
TEST_F(OpeningTest, AnotherFolderTakesNothing)
{
    SKIP_ON_SERVER("the file's lock");
    QTemporaryDir other;
    writeStandInProgram(other.filePath(QStringLiteral("qorpos")));
    TDataOpening opening(other.path());
    EXPECT_FALSE(opening.take(FDir.path()));
    QLockFile probe(other.filePath(QStringLiteral("qorpos.lock")));
    EXPECT_TRUE(probe.tryLock(0));
}

// --- the write test and relocation ------------------------------------------------------------

TEST(DirWritable, WritesTheTestFileAndRemovesIt)
{
    QTemporaryDir dir;
    const QString leftover = dir.filePath(QStringLiteral("t1e2s3t4-%1.txt").arg(QCoreApplication::applicationPid()));
    QFile f(leftover);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    EXPECT_TRUE(DirWritable(dir.path()));
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(DirWritable(dir.filePath(QStringLiteral("new/deeper"))));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("new/deeper"))).exists());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(DirWritable(leftover + QStringLiteral("/sub"))); // under a file: no folder can be made
}

class RelocationTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        QFile(path(QStringLiteral("isbd.txt"))).open(QIODevice::WriteOnly);
        QFile(path(QStringLiteral("config.ini"))).open(QIODevice::WriteOnly);
        ASSERT_TRUE(FOther.isValid());
        QFile blocker(FOther.filePath(QStringLiteral("blocker")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        FUnwritable = blocker.fileName() + QStringLiteral("/brelvaware/");
        FFirst = FOther.filePath(QStringLiteral("first/brelvaware/"));
        FSecond = FOther.filePath(QStringLiteral("second/brelvaware/"));
        if (!makeReadOnly(FDir.path()))
            GTEST_SKIP() << "cannot make a folder read-only here (neither permissions nor chattr stop writes)";
        FReadOnly = true;
    }
    void TearDown() override
    {
        if (FReadOnly)
            makeWritable(FDir.path());
        platform::setRelocationCandidatesForTest({});
        TMainWindowTest::TearDown();
    }
    void candidates(QStringList list)
    {
        platform::setRelocationCandidatesForTest([list] { return list; });
    }

    QTemporaryDir FOther;
    QString FUnwritable, FFirst, FSecond;
    bool FReadOnly = false;
};

TEST_F(RelocationTest, FirstCandidateIsNamedToo)
{
    candidates({FFirst, FSecond});
    Tform_main *w = createMain();
    EXPECT_EQ(asked(), QStringList{QStringLiteral("当前目录无写入权限，系统将移动到%1下运行").arg(FFirst)});
    EXPECT_TRUE(w->terminateRequested());
    EXPECT_TRUE(QFile::exists(FFirst + QStringLiteral("isbd.txt")));
    EXPECT_FALSE(QFile::exists(FFirst + QStringLiteral("config.ini"))); // settings and data stay behind
    ASSERT_TRUE(waitForFile(FFirst + QStringLiteral("started.txt")));
    EXPECT_EQ(QDir(readAll(FFirst + QStringLiteral("started.txt")).trimmed()), QDir(FFirst)); // started in its folder
    EXPECT_FALSE(QFile::exists(FSecond));
}

TEST_F(RelocationTest, LaterCandidateIsNamedFirst)
{
    candidates({FUnwritable, FSecond});
    Tform_main *w = createMain();
    EXPECT_EQ(asked(), QStringList{QStringLiteral("当前目录无写入权限，系统将移动到%1下运行").arg(FSecond)});
    EXPECT_TRUE(w->terminateRequested());
    EXPECT_TRUE(waitForFile(FSecond + QStringLiteral("started.txt")));
}

TEST_F(RelocationTest, NothingWritable)
{
    candidates({FUnwritable});
    Tform_main *w = createMain();
    EXPECT_EQ(asked(), QStringList{QStringLiteral("所有目录都无写入权限，请手动复制软件并设置访问权限")});
    EXPECT_TRUE(w->terminateRequested());
}

TEST_F(RelocationTest, ProgramFileMissingSoNothingToStart)
{
    makeWritable(FDir.path());
    QFile::remove(path(QStringLiteral("qorpos")));
    ASSERT_TRUE(makeReadOnly(FDir.path()));
    candidates({FFirst});
    Tform_main *w = createMain();
    EXPECT_EQ(asked(), (QStringList{QStringLiteral("当前目录无写入权限，系统将移动到%1下运行").arg(FFirst), "程序文件复制失败，无法启动", "当前所有目录无写入权限"}));
    EXPECT_FALSE(w->terminateRequested());
    EXPECT_EQ(w->FScrollBox, nullptr);
    // The whole program on the same start: the windows are not made over a database it never had.
    FMain.reset();
    clearPromptLog();
    TWindowRegistry windows;
    windows.createAll(FDir.path());
    EXPECT_FALSE(windows.form_main()->hasDatabase());
    EXPECT_EQ(windows.form_desk_open(), nullptr);
    windows.applyPermissions();
}

// Another start's write test in the same folder at the same moment is not this one's: its file
// stays where it is, and this start still finds the folder writable.
TEST(DirWritable, AnotherStartsTestFileIsLeftAlone)
{
    QTemporaryDir dir;
    QFile other(dir.filePath(QStringLiteral("t1e2s3t4-%1.txt").arg(QCoreApplication::applicationPid() + 1)));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    EXPECT_TRUE(DirWritable(dir.path()));
    EXPECT_TRUE(other.exists());
}

// --- one program per data folder ------------------------------------------------------------

// One start of the two-starts test: waits for the signal, starts the program's windows on the
// folder and says what became of it ("runs" or "ended"), every box it showed ("said:"), and, while
// it runs, every request to come forward ("forward"); it ends when the folder has "stop".
TEST(TwoStartsChild, Start)
{
    const QString folder = qEnvironmentVariable("QORPOS_TWO_STARTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by OneProgramTest.TwoStartsAtOnceOneRunsOneIsTold";
    auto say = [](const QString &line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    platform::setRelocationCandidatesForTest([folder] { return QStringList{folder + QStringLiteral("/moved/")}; });
    setPromptAnswerer([&say](const TPromptCall &call) {
        say(QStringLiteral("said:") + call.text);
        return false; // no sample tables
    });
    while (!QFile::exists(folder + QStringLiteral("/go")))
        QThread::msleep(1);
    TDataOpening opening(folder); // as the program starts
    TWindowRegistry windows;
    windows.createAll(folder, &opening);
    Tform_main *main = windows.form_main();
    if (main->terminateRequested() || !main->hasDatabase()) {
        say(QStringLiteral("ended"));
        return;
    }
    auto *door = main->findChild<platform::TProgramDoor *>();
    ASSERT_NE(door, nullptr);
    QObject::connect(door, &platform::TProgramDoor::bringForwardAsked, [&say] { say(QStringLiteral("forward")); });
    main->show();
    say(QStringLiteral("runs"));
    while (!QFile::exists(folder + QStringLiteral("/stop")))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    main->hide(); // ends without the close-time backup
}

class OneProgramTest : public TProgramFolderTest {};

// A double-click starts the program twice at the same moment: one runs on the folder, the other
// brings it forward, says so in one sentence and ends; nothing moves elsewhere, nothing crashes.
TEST_F(OneProgramTest, TwoStartsAtOnceOneRunsOneIsTold)
{
    for (int round = 0; round < 20; ++round) {
        QTemporaryDir folder;
        writeStandInProgram(folder.filePath(QStringLiteral("qorpos")));
        QList<std::shared_ptr<QProcess>> starts;
        for (int i = 0; i < 2; ++i) {
            auto p = std::make_shared<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QORPOS_TWO_STARTS"), folder.path());
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TwoStartsChild.Start")});
            ASSERT_TRUE(p->waitForStarted());
            starts << p;
        }
        QThread::msleep(150);
        QFile(folder.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
        // The one that ends has said so, and the other has been asked forward.
        QByteArray out[2];
        QStringList said[2];
        auto has = [&](int i, const char *line) { return said[i].contains(QString::fromUtf8(line)); };
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000 && !((has(0, "ended") && has(1, "forward")) || (has(1, "ended") && has(0, "forward")))) {
            for (int i = 0; i < 2; ++i) {
                starts[i]->waitForReadyRead(10);
                out[i] += starts[i]->readAllStandardOutput(); // whole lines once they are all in
                said[i] = QString::fromUtf8(out[i]).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            }
        }
        const int ran = has(0, "runs") ? 0 : 1;
        SCOPED_TRACE(QStringLiteral("round %1: %2 | %3").arg(round).arg(said[0].join(QLatin1Char(','))).arg(said[1].join(QLatin1Char(','))).toStdString());
        EXPECT_TRUE(has(ran, "runs"));
        EXPECT_TRUE(has(ran, "forward"));
        EXPECT_TRUE(has(1 - ran, "ended"));
        EXPECT_TRUE(has(1 - ran, "said:点餐系统已在运行，已切换到正在运行的窗口。"));
        QFile(folder.filePath(QStringLiteral("stop"))).open(QIODevice::WriteOnly);
        for (const auto &p : starts) {
            ASSERT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(20000));
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0);
        }
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("moved")))); // nobody relocated
        if (HasFailure())
            break;
    }
}

// A lock left by a program that died is taken by the next start; one this process holds is shared
// by its windows and let go with the last of them.
TEST_F(OneProgramTest, TheLockOfADeadProgramIsTakenAndAHeldOneIsShared)
{
    QProcess holder;
    holder.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30")});
    ASSERT_TRUE(holder.waitForStarted());
    // A lock file as a program writes it: its process id, its name, its host.
    auto writeLock = [&](qint64 pid) {
        QFile f(path(QStringLiteral("qorpos.lock")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::number(pid) + "\n" + QCoreApplication::applicationName().toUtf8() + "\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    };
    holder.kill();
    holder.waitForFinished();
    writeLock(holder.processId() > 0 ? holder.processId() : 999999);
    {
        platform::TDataFolderLock first(FDir.path());
        EXPECT_TRUE(first.held());
        platform::TDataFolderLock second(FDir.path());
        EXPECT_TRUE(second.held());
        EXPECT_FALSE(platform::TDataFolderLock::heldElsewhere(FDir.path()));
    }
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("qorpos.lock"))));
}

// The updater's request reaches only the program of its own folder, which closes as its close box
// does; nobody on a folder means nobody is asked.
TEST_F(OneProgramTest, TheDoorHearsItsOwnFolderOnly)
{
    QTemporaryDir other;
    platform::TProgramDoor door(FDir.path(), nullptr);
    ASSERT_TRUE(door.listening());
    int closes = 0;
    QObject::connect(&door, &platform::TProgramDoor::closeAsked, [&closes] { ++closes; });
    EXPECT_EQ(platform::askRunningProgram(other.path(), "close", 500), platform::TDoorReply::NobodyThere);
    std::thread asker([this] { EXPECT_EQ(platform::askRunningProgram(FDir.path(), "close", 3000), platform::TDoorReply::Done); });
    QElapsedTimer t;
    t.start();
    while (closes == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    asker.join();
    EXPECT_EQ(closes, 1);
}

// A shutdown's SIGTERM, a lost session's SIGHUP: the program is told on its event loop (and closes
// as its close box does) instead of ending where it stands.
TEST(TerminationRequest, ASignalIsHandedToTheEventLoop)
{
    QObject context;
    int asked = 0;
    platform::onTerminationRequest(&context, [&asked] { ++asked; });
    for (int sig : {SIGTERM, SIGHUP}) {
        const int before = asked;
        ASSERT_EQ(::raise(sig), 0);
        QElapsedTimer t;
        t.start();
        while (asked == before && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(asked, before + 1) << sig;
    }
}

TEST(RelocationCandidates, EachEndsInTheProgramsFolder)
{
    const QStringList c = platform::relocationCandidates();
    ASSERT_GE(c.size(), 2);
    EXPECT_EQ(c[1], QDir::homePath() + QStringLiteral("/brelvaware/"));
    for (const QString &f : c)
        EXPECT_TRUE(f.endsWith(QStringLiteral("/brelvaware/"))) << f.toStdString();
}

} // namespace

namespace {

struct BadDatabaseCase {
    const char *name;
    std::function<void(const QString &file)> make;
    const char *cause; // in the message after the file name
};

class BadDatabaseTest : public TMainWindowTest, public ::testing::WithParamInterface<BadDatabaseCase> {};

// A file the program cannot work on is named with its cause at start, and nothing is written
// into it.
TEST_P(BadDatabaseTest, StartSaysWhatIsWrongAndWritesNothing)
{
    SKIP_ON_SERVER("a broken file");
    GetParam().make(sqlitename);
    QStringList before;
    {
        TProgramConnection db;
        TQueryResult t = db.GetTable(QStringLiteral("SELECT name || ':' || sql FROM sqlite_master ORDER BY name"));
        for (; !t.Eof(); t.Next())
            before << t.FieldAsString(0);
    }
    Tform_main *w = createMain();
    ASSERT_EQ(asked().size(), 1);
    EXPECT_TRUE(asked().first().startsWith(QStringLiteral("数据库文件无法使用：") + sqlitename)) << asked().first().toStdString();
    EXPECT_TRUE(asked().first().contains(QString::fromUtf8(GetParam().cause))) << asked().first().toStdString();
    EXPECT_TRUE(w->terminateRequested());
    FMain.reset();
    makeWritable(sqlitename);
    TProgramConnection db;
    TQueryResult t = db.GetTable(QStringLiteral("SELECT name || ':' || sql FROM sqlite_master ORDER BY name"));
    QStringList after;
    for (; !t.Eof(); t.Next())
        after << t.FieldAsString(0);
    EXPECT_EQ(after, before);
}

void sqlFile(const QString &file, const QString &sql)
{
    TFileDatabase db(file);
    db.ExecSQL(sql);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadDatabaseTest,
    ::testing::Values(
        BadDatabaseCase{"AnotherProgramsDatabase",
                        [](const QString &f) { sqlFile(f, QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT)")); },
                        "这不是本程序的数据库"},
        BadDatabaseCase{"ATableWithoutItsColumns",
                        [](const QString &f) { sqlFile(f, QStringLiteral("CREATE TABLE qor_desk ([id] INTEGER PRIMARY KEY, [title] VARCHAR(255))")); },
                        "数据表无法补全为本程序所需的结构"},
        BadDatabaseCase{"AReadOnlyFile",
                        [](const QString &f) {
                            sqlFile(f, QStringLiteral("CREATE TABLE qor_desk_class ([id] INTEGER PRIMARY KEY,[title] VARCHAR(255),[sort] INTEGER DEFAULT 0)"));
                            ASSERT_TRUE(makeReadOnly(f));
                        },
                        "只读"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
