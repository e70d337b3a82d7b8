#pragma once

#include <QString>

// The program folder and the two files in it. Set once at start from the executable's own folder
// (tests point them at a fresh temporary folder); read everywhere.
extern QString softpath;   // the folder, with a trailing "/"
extern QString sqlitename; // softpath + "qorpos.db"
extern QString inipath;    // softpath + "config.ini"

void setProgramFolder(const QString &folder);

// What a download's progress notice names; cleared at start.
extern QString loadtit;

// The program's data is its owner's alone (password hashes, members' numbers, the takings): a
// file keeps only its owner's permissions (0600 at most) and a folder becomes 0700. False when the
// file system would not take it (a stick formatted without permissions).
bool restrictToOwner(const QString &path);
// A new, empty file that only its owner may read and write, made before anything writes into it;
// an existing file is only tightened.
bool createOwnerOnly(const QString &file);
