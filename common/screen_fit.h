#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Every window is drawn for a large screen. On a smaller one (1366×768, a 1024×768 touch screen)
// a window takes at most the screen's free area, is placed wholly on it, and keeps every control
// reachable: a window of fixed design shows its controls on a page that scrolls.

// Watches the window: each time it is shown it is fitted to the screen it opens on. Call once,
// when the window's design size is set.
void fitToScreen(QWidget *window);

// Fits a window that is already on screen again (after the program moved it).
void fitNow(QWidget *window);

// The client size a window of this design takes on a screen area, and where its frame goes:
// as near the wanted frame position as the area allows.
QSize fittedClientSize(const QSize &designed, const QMargins &frame, const QRect &available);
QPoint fittedFramePos(const QPoint &wanted, const QSize &client, const QMargins &frame, const QRect &available);
