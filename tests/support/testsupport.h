#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "sqlite.h"

// Each test gets a fresh program folder of its own, with softpath, sqlitename and inipath
// pointing into it.
class TProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    QString path(const QString &name) const { return FDir.filePath(name); }
    // The connection the program would hand its windows, opened on the folder's qorpos.db on first
    // use and closed with the test.
    TSQLiteDatabase &programDb();

    QTemporaryDir FDir;
    std::unique_ptr<TSQLiteDatabase> FProgramDb;
};

// Collects what the program writes to the debug output while it lives.
class TDebugCapture {
public:
    TDebugCapture();
    ~TDebugCapture();
    QStringList lines() const;
};

// Lets gtest print QStrings in failure messages.
void PrintTo(const QString &s, std::ostream *os);
