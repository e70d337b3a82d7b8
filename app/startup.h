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

// The plain start, without a word to anyone: true when the program may go on in softpath (the
// package's data folder, set here, or the program's own folder writable with the program in it).
// False when CheckPermission has something to say or do.
bool ProgramFolderReady();
// True when start-up may go on in softpath. Otherwise the messages have been shown, and
// terminateRequested says whether this instance should end (relocated copy started, or nowhere
// to go) or stay with an empty main window.
bool CheckPermission(QWidget *parent, bool &terminateRequested);
