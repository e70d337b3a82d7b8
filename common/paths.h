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
