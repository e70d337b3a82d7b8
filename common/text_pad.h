#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// A text field as the on-screen keyboard enters it: its name, whether it is a secret (shown as
// dots), whether it takes digits only (a telephone number: a keypad of digits), the longest it may
// be, and words one tap adds (reasons, names).
struct TTextField {
    QString name;
    bool secret = false;
    bool digitsOnly = false;
    int maxLength = 64;
    std::function<QStringList()> phrases; // asked when the keyboard opens
};

// The on-screen keyboard of the touch layout: the field's name and text above keys of at least
// 56 px (digits; letters with ⇧ for capitals; space), ⌫, 清除, 取消, 确定, and the field's phrases.
// Keys of a keyboard that is there are taken too. Chinese is entered through the system's input
// method or the phrases.
class TTextPad : public QDialog {
    Q_OBJECT
public:
    TTextPad(const TTextField &field, const QString &value, QWidget *parent = nullptr);
    QString value() const { return FValue; }
    // A key as a tap gives it: a character, "⇧", "空格", "⌫", "清除", "确定", "取消", or a phrase.
    void press(const QString &key);
    bool capitals() const { return FCapitals; }
    static constexpr int kKeySize = 56;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void display(const QString &value);
    void showCapitals();
    TTextField FField;
    QString FValue;
    bool FCapitals = false;
    QLabel *FValueLabel = nullptr;
    QList<QPushButton *> FLetters;
};

// In the touch layout a tap on the edit opens the keyboard with the edit's text; what it accepts
// goes into the edit as if typed (textEdited, then editingFinished). In the mouse layout the edit
// stays as it is.
void attachTextPad(QLineEdit *edit, TTextField field);
