#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the operating system gives the program, behind one small interface so the rest of the
// program stays the same everywhere. Linux implementation in platform_linux.cpp.
namespace platform {

// A program file's name with the platform's executable suffix ("qorpos" here).
QString executableName(const QString &base);

// Writable places to move a non-writable installation to, in the order they are tried; each ends
// in the folder "brelvaware" and a "/". The first is the quiet choice (no message names it).
QStringList relocationCandidates();
// Tests point the candidates at folders of their own; an empty function restores the real list.
void setRelocationCandidatesForTest(std::function<QStringList()> provider);

// Starts a program in the given working folder without waiting for it; false when it cannot start.
bool startDetached(const QString &program, const QString &workingFolder);

} // namespace platform
