/*
 * Gives window tests a program folder to run in, scripted answers to prompts and rows put straight
 * into the database. A test queues replies in FTextAnswers and FAnswers in the order the prompts
 * will come, and reads the prompts back through asked(). The free functions at the end prepare
 * folders and files and read table cards.
 */
#include "apptest.h"
#include "table/table_service.h"

#include "data/schema.h"
#include "common/paths.h"
#include "common/prompts.h"
#include "data/settings_file.h"
#include "data/database.h"
#include "app/main_window.h"

#include <QFile>
#include <QProcess>

#include <unistd.h>

void TMainWindowTest::SetUp()
{
    TProgramFolderTest::SetUp();
    writeStandInProgram(path(QStringLiteral("qorpos")));
    // The shop's default payment method, so a bill the window tests settle is paid by WeChat unless
    // a test chooses; the tests of the method itself take the setting away.
    TIniFile(inipath).write(QStringLiteral("Payment"), QStringLiteral("default"), QStringLiteral("1"));
    clearPromptLog();
    // Messages use up no queued answer. With the text answers "2" and nullopt queued, the first
    // text prompt gets 2, the second is cancelled, and so is a third, as the queue is then empty.
    // Other prompts without an answer get false.
    setPromptAnswerer([this](const TPromptCall &call) {
        if (call.kind == TPromptKind::Message)
            return true;
        if (call.kind == TPromptKind::Text) {
            if (FTextAnswers.isEmpty())
                return false; // cancelled
            const std::optional<QString> typed = FTextAnswers.takeFirst();
            if (typed && call.reply)
                *call.reply = *typed;
            return typed.has_value();
        }
        return FAnswers.isEmpty() ? false : FAnswers.takeFirst();
    });
}

void TMainWindowTest::TearDown()
{
    // The window goes first, while the answerer, which captures this fixture, is still installed
    // for prompts raised as it closes.
    FMain.reset();
    setPromptAnswerer({});
}

QStringList TMainWindowTest::asked() const
{
    QStringList out;
    for (const TPromptCall &c : promptLog())
        out << c.text;
    return out;
}

void TMainWindowTest::exec(const QString &sql)
{
    ASSERT_TRUE(createProgramSchema());
    TProgramConnection db;
    db.ExecSQL(sql);
}

void TMainWindowTest::addDesk(const QString &title, const QString &stat, const QString &price, int cid, int nums)
{
    // Title 7 with an empty stat and price 30 gives '7', 'B7', NULL, 30. Stat and price go in
    // unquoted, so they must be valid SQL values; sort is the number of desks already there, 0 for
    // the first.
    exec(QStringLiteral("INSERT INTO qor_desk (title, bh, stat, price, cid, nums, sort) VALUES ('%1', 'B%1', %2, %3, %4, %5, "
                        "(SELECT count(*) FROM qor_desk))")
             .arg(title, stat.isEmpty() ? QStringLiteral("NULL") : stat, price.isEmpty() ? QStringLiteral("NULL") : price)
             .arg(cid)
             .arg(nums));
}

QString TMainWindowTest::orderNumber(int id)
{
    TProgramConnection db;
    return deskservice::OrderNumber(db, id);
}

Tform_main *TMainWindowTest::createMain()
{
    // The fixture owns the window: the returned pointer ends with TearDown() or the next
    // createMain().
    FMain = std::make_unique<Tform_main>(FDir.path());
    return FMain.get();
}

bool makeReadOnly(const QString &folder)
{
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    // Root is not held back by permission bits, so the folder is also made immutable. The probe
    // then decides the result: if it can still be written, the changes are undone and false is
    // returned.
    if (geteuid() == 0)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder});
    QFile probe(folder + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        makeWritable(folder);
        return false;
    }
    return true;
}

void makeWritable(const QString &folder)
{
    // The immutable flag must go first, because permissions cannot be changed while it is set.
    if (geteuid() == 0)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void writeStandInProgram(const QString &file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Run by a test, the script leaves its working directory in started.txt, showing that it
    // started and where.
    f.write("#!/bin/sh\npwd > started.txt\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

QString cardText(QGroupBox *card, TDeskCard::TPart part)
{
    auto *desk = qobject_cast<TDeskCard *>(card);
    return desk ? desk->text(part) : QStringLiteral("<no card>");
}
