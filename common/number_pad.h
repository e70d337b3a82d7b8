#pragma once

#include "common/money.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The layout a till is used in: touch (fingertip-sized controls, an on-screen keypad for numbers)
// or mouse and keyboard (the windows as they have always looked). Chosen at start from the shop's
// setting; without one, touch on a screen 1366 px wide or less or when a touch screen is present.
bool touchLayout();
void setTouchLayout(bool on);
bool touchLayoutByDefault();

// A number field as the keypad enters it: its name, whether it takes decimals (and how many), what
// it refuses (the field's own rule: the same words the window would say; empty when accepted) and,
// for money received, the amounts one tap fills in.
struct TNumberField {
    QString name;
    int decimals = 2; // 0: whole numbers, no "." key
    std::function<QString(const QString &value)> refusal;
    std::function<QList<TMoney>()> quickAmounts;
};

// The on-screen keypad: the field's name and value above keys of at least 56 px (0–9, ., ⌫, 清除,
// 取消, 确定) and the quick amounts. 确定 closes it only with a value the field accepts; otherwise
// the field's reason shows and the value stays to be mended.
class TNumberPad : public QDialog {
    Q_OBJECT
public:
    TNumberPad(const TNumberField &field, const QString &value, QWidget *parent = nullptr);
    QString value() const { return FValue; }
    QString refusalShown() const; // empty while nothing was refused
    // A key as a tap gives it: "0"–"9", ".", "⌫", "清除", "确定", "取消", or a quick amount's text.
    void press(const QString &key);
    static constexpr int kKeySize = 56;

private:
    void display(const QString &value);
    TNumberField FField;
    QString FValue;
    bool FFresh = true; // the first digit replaces the value shown
    QLabel *FValueLabel = nullptr;
    QLabel *FRefusal = nullptr;
};

// In the touch layout a tap on the edit opens the keypad with the edit's value; what it accepts
// goes into the edit as if typed (textEdited, then editingFinished). In the mouse layout the edit
// stays as it is.
void attachNumberPad(QLineEdit *edit, TNumberField field);
// The pads' common part: in the touch layout a tap on the enabled, writable edit calls open(edit)
// instead of placing the cursor; what a pad accepted goes into the edit as if typed (textEdited,
// editingFinished, and with enter the returnPressed of a keyboard's Enter).
void onTouchTap(QLineEdit *edit, std::function<void(QLineEdit *)> open);
void typeInto(QLineEdit *edit, const QString &value, bool enter);
// A pad's head in its layout: the field's name over the value being typed (the label returned,
// its text in valuePointSize), at least keySize high.
QLabel *padHead(QDialog *pad, QLayout *layout, const QString &name, int valuePointSize, int keySize);
// A key of a pad: at least keySize square, never taking the focus from the field; 确定 is blue.
QPushButton *padKey(QDialog *pad, const QString &text, const QString &objectName, int pointSize, int keySize);
// The refusal of an amount field: a number of at most two decimals, not below 0.
std::function<QString(const QString &)> amountRefusal(const QString &refusal);
// The cash amounts a tap fills in for a bill: the amount due, then the next whole 10, 50 and 100 above.
QList<TMoney> quickCashAmounts(TMoney due);
