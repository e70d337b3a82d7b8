#pragma once

#include <QString>

class QWidget;
class TDatabase;

// The settings window's controls to and from config.ini, each under its own name. A save is the
// owner's (admin::SaveSettings): "" when written, else why not.
void GetCheckBoxStat(const QString &section, QWidget *window);
void GetEditStat(const QString &section, QWidget *window);
QString SaveAllEditsToIni(TDatabase &db, const QString &section, QWidget *window);
QString setconfig(TDatabase &db, const QString &controlName, const QString &section, QWidget *window);
