#pragma once

// The touch layout's controls: every control a waiter or cashier taps is at least a fingertip
// (44 × 44 px); choices are large toggles and ticks are large rows.
class QAbstractButton;
class QAbstractItemView;
class QWidget;

constexpr int kFingertip = 44;

// At least a fingertip in both directions (wider or taller if the control asks for it).
void fingertipSized(QWidget *w);
// A radio button or check box drawn as a toggle button: the whole face is the target, the chosen
// one coloured. It stays the same control (the same signals, the same checked state).
void drawAsToggle(QAbstractButton *button);
// A check box with a large box, a fingertip high.
void largeTick(QAbstractButton *checkBox);
// A window of fixed rectangles laid out in rows, for the touch layout: every control in it (a
// button, a field, a list's choice box, a tick box) a fingertip high and wide, the captions beside
// a field as high as it, and the rows below moved down by what the rows above grew. Returns how
// much taller the contents became.
int growRowsForTouch(QWidget *container);
// The column's tick boxes are large, and a tap anywhere on the cell ticks or unticks it.
void largeTicks(QAbstractItemView *view, int column);
