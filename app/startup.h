#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Program-wide values that start-up fixes.
extern int testnums;    // sample tables found at start-up

// The program files a relocation copies, in order, as one comma-separated text.
QString relocationFileListText();

// Whether a file can be created in the folder (created first when missing).
bool DirWritable(const QString &folder);
// Copies the program files that exist in softpath to the target folder, overwriting.
void AutoCopy(const QString &target);

// Whether the program runs from an installed package (platform::isInstalledLayout): set by
// CheckPermission.
extern bool programInstalled;

// True when start-up may go on in softpath. Otherwise the messages have been shown, and
// terminateRequested says whether this instance should end (relocated copy started, or nowhere
// to go) or stay with an empty main window.
bool CheckPermission(QWidget *parent, bool &terminateRequested);
