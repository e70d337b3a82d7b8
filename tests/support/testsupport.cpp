#include "testsupport.h"

#include "paths.h"
#include "sqlite.h"


TSQLiteDatabase &TProgramFolderTest::programDb()
{
    if (!FProgramDb)
        FProgramDb = std::make_unique<TSQLiteDatabase>(sqlitename);
    return *FProgramDb;
}

void TProgramFolderTest::SetUp()
{
    ASSERT_TRUE(FDir.isValid());
    setProgramFolder(FDir.path());
}

namespace {
QStringList captured;
QtMessageHandler previous = nullptr;

void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    captured << msg;
}
} // namespace

TDebugCapture::TDebugCapture()
{
    captured.clear();
    previous = qInstallMessageHandler(handler);
}

TDebugCapture::~TDebugCapture()
{
    qInstallMessageHandler(previous);
}

QStringList TDebugCapture::lines() const
{
    return captured;
}

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
