#pragma once

#include <QString>

class QWidget;

// The settings window's controls to and from config.ini, each under its own name.
void GetCheckBoxStat(const QString &section, QWidget *window);
void GetEditStat(const QString &section, QWidget *window);
bool SaveAllEditsToIni(const QString &section, QWidget *window);
void setconfig(const QString &controlName, const QString &section, QWidget *window);
