#pragma once

#include <QString>

class QLabel;
class QObject;
class QTimer;
class QWidget;

// The short self-closing notice: one panel for the whole program, moved into whichever window
// shows a notice, hidden again by a 1000 ms countdown.

// A window may name the part of itself where a notice sits (a QRect property of this name, in the
// window's coordinates), so that it never covers the controls of the next action; otherwise the
// notice is centred on the window. A notice never takes a click: it goes to what is under it.
inline constexpr char kNoticeAreaProperty[] = "noticeArea";

// Shows the text over the window for seconds + 1 ticks (2 + 1 when seconds <= 0).
void laymsg(const QString &message, int seconds, QWidget *window);

// Replaces the text of the notice that is showing, keeping its countdown (progress texts).
void laymsgText(const QString &message, QWidget *window);

// The countdown timer lives on the main window; until one is given it hangs off the application.
void attachNoticeTimer(QObject *mainWindow);
QTimer *noticeTimer();  // "Timermsg"
void TimermsgTimer();   // one tick of the countdown

// What tests read back.
QLabel *noticePanel();  // "mypan"; null before the first notice
QString laymsgLastText();
int noticeTicksLeft();  // mymsgtime
