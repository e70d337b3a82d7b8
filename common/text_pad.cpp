/*
 * Shows an on-screen keyboard as a dialog and types the accepted text into a line edit. Each
 * button hands its key to press(), which either closes the dialog, switches capitals or changes
 * the text through display(). Keys of a real keyboard reach the same text: Enter, Escape and
 * Backspace as their on-screen names, printable characters directly. The line edit itself changes
 * only when the pad is accepted.
 */
#include "common/text_pad.h"

#include "common/number_pad.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TTextPad::TTextPad(const TTextField &field, const QString &value, QWidget *parent) : QDialog(parent), FField(field)
{
    setObjectName(QStringLiteral("textPad"));
    setWindowTitle(field.name);
    auto *layout = new QVBoxLayout(this);
    FValueLabel = padHead(this, layout, field.name, 18, kKeySize);

    // The key is kept in a property apart from the caption, because ⇧ changes the caption; a click
    // always sends the plain key.
    auto key = [this](const QString &text, const QString &objectName) {
        QPushButton *b = padKey(this, text, objectName, 14, kKeySize);
        connect(b, &QPushButton::clicked, this, [this, b] { press(b->property("key").toString()); });
        b->setProperty("key", text);
        return b;
    };
    // Calling an empty std::function would throw, so a field without phrases gets an empty list.
    const QStringList phrases = field.phrases ? field.phrases() : QStringList();
    if (!phrases.isEmpty()) {
        auto *rows = new QGridLayout;
        rows->setSpacing(4);
        for (int i = 0; i < std::min<qsizetype>(phrases.size(), 10); ++i) // two rows of five at most
            rows->addWidget(key(phrases[i], QStringLiteral("padPhrase%1").arg(i)), i / 5, i % 5);
        layout->addLayout(rows);
    }
    auto *grid = new QGridLayout;
    grid->setSpacing(4);
    if (field.digitsOnly) {
        const char *digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
        for (int i = 0; i < 9; ++i)
            grid->addWidget(key(QString::fromUtf8(digits[i]), QStringLiteral("padKey%1").arg(QString::fromUtf8(digits[i]))), i / 3, i % 3);
        grid->addWidget(key(QStringLiteral("⌫"), QStringLiteral("padBack")), 0, 3);
        grid->addWidget(key(QStringLiteral("清除"), QStringLiteral("padClear")), 1, 3);
        grid->addWidget(key(QStringLiteral("取消"), QStringLiteral("padCancel")), 2, 3);
        grid->addWidget(key(QStringLiteral("-"), QStringLiteral("padDash")), 3, 0);
        grid->addWidget(key(QStringLiteral("0"), QStringLiteral("padKey0")), 3, 1, 1, 2);
        grid->addWidget(key(QStringLiteral("确定"), QStringLiteral("padOk")), 3, 3);
    } else {
        const char *rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
        for (int r = 0; r < 4; ++r) {
            const QString keys = QString::fromLatin1(rows[r]);
            for (int c = 0; c < keys.size(); ++c) {
                QPushButton *b = key(keys.mid(c, 1), QStringLiteral("padKey%1").arg(keys[c]));
                if (keys[c].isLetter())
                    FLetters << b;
                // Rows 0 to 2 start at column 0 (for row 2 the two terms cancel). Row 3 starts at
                // column 1: ⇧ takes column 0, the seven letters 1 to 7, and ⌫ 8 and 9. The nine
                // letters of row 2 leave column 9 for @.
                grid->addWidget(b, r, c + (r >= 2 ? 1 : 0) - (r == 2 ? 1 : 0));
            }
        }
        // The last row: capitals before the letters, ⌫ after them.
        grid->addWidget(key(QStringLiteral("⇧"), QStringLiteral("padShift")), 3, 0);
        grid->addWidget(key(QStringLiteral("⌫"), QStringLiteral("padBack")), 3, 8, 1, 2);
        grid->addWidget(key(QStringLiteral("@"), QStringLiteral("padAt")), 2, 9);
        auto *bottom = new QHBoxLayout;
        bottom->addWidget(key(QStringLiteral("清除"), QStringLiteral("padClear")));
        QPushButton *space = key(QStringLiteral("空格"), QStringLiteral("padSpace"));
        bottom->addWidget(space, 1);
        bottom->addWidget(key(QStringLiteral("取消"), QStringLiteral("padCancel")));
        QPushButton *ok = key(QStringLiteral("确定"), QStringLiteral("padOk"));
        ok->setMinimumWidth(2 * kKeySize);
        bottom->addWidget(ok);
        layout->addLayout(grid);
        layout->addLayout(bottom);
        display(value);
        // The letter layout has added its grid and bottom row already; the lines below serve the
        // digit keypad only.
        return;
    }
    layout->addLayout(grid);
    display(value);
}

// All changes of the text pass through here, so FValue never exceeds maxLength, not even with the
// starting value. A secret shows one dot per character while FValue keeps the real text.
void TTextPad::display(const QString &value)
{
    FValue = value.left(FField.maxLength);
    FValueLabel->setText(FField.secret ? QString(FValue.size(), QChar(0x25CF)) : FValue);
}

void TTextPad::showCapitals()
{
    for (QPushButton *b : FLetters) {
        const QString letter = b->property("key").toString();
        b->setText(FCapitals ? letter.toUpper() : letter);
    }
}

// The command words are compared first, so a phrase spelled like one, such as 取消, acts as that
// command. What the field does not accept is dropped without a message.
void TTextPad::press(const QString &key)
{
    if (key == QStringLiteral("取消")) {
        reject();
        return;
    }
    if (key == QStringLiteral("确定")) {
        accept();
        return;
    }
    if (key == QStringLiteral("清除")) {
        display(QString());
        return;
    }
    if (key == QStringLiteral("⌫")) {
        display(FValue.left(std::max<qsizetype>(0, FValue.size() - 1)));
        return;
    }
    if (key == QStringLiteral("⇧")) {
        // Capitals stay on until ⇧ is pressed again, not just for the next letter.
        FCapitals = !FCapitals;
        showCapitals();
        return;
    }
    QString typed = key == QStringLiteral("空格") ? QStringLiteral(" ") : key;
    if (FField.digitsOnly && !(typed.size() == 1 && (typed[0].isDigit() || typed == QStringLiteral("-"))))
        return; // a telephone number takes digits and dashes only
    // Only single letters are capitalised; phrases go in as they are written.
    if (typed.size() == 1 && typed[0].isLetter() && FCapitals)
        typed = typed.toUpper();
    // A phrase goes in whole or not at all: with 60 characters present and a limit of 64, one of 5
    // is ignored, not cut.
    if (FValue.size() + typed.size() > FField.maxLength)
        return;
    display(FValue + typed);
}

void TTextPad::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: press(QStringLiteral("确定")); return;
    case Qt::Key_Escape: press(QStringLiteral("取消")); return;
    case Qt::Key_Backspace: press(QStringLiteral("⌫")); return;
    default: break;
    }
    const QString text = event->text();
    // Printable text does not go through press(), where the pad's own capitals would alter it; the
    // digit and length limits are therefore repeated here.
    if (!text.isEmpty() && text[0].isPrint()) {
        if (FField.digitsOnly && !(text[0].isDigit() || text == QStringLiteral("-")))
            return;
        if (FValue.size() + text.size() <= FField.maxLength)
            display(FValue + text); // as typed, capitals included
        return;
    }
    QDialog::keyPressEvent(event);
}

void attachTextPad(QLineEdit *edit, TTextField field)
{
    onTouchTap(edit, [field = std::move(field)](QLineEdit *tapped) {
        // A fresh copy for each tap, so what is adjusted to this edit does not alter the stored
        // field.
        TTextField asked = field;
        // An edit that masks its input is treated as a secret even if the field does not say so.
        asked.secret = asked.secret || tapped->echoMode() != QLineEdit::Normal;
        // The smaller limit wins: 64 in the field and 20 in the edit give 20.
        if (tapped->maxLength() < asked.maxLength)
            asked.maxLength = tapped->maxLength();
        // On the heap because open() returns at once; closing the pad deletes it.
        auto *pad = new TTextPad(asked, tapped->text(), tapped->window());
        pad->setAttribute(Qt::WA_DeleteOnClose);
        // With the edit as context, the connection ends if the edit is destroyed while the pad is
        // open.
        QObject::connect(pad, &QDialog::accepted, tapped, [tapped, pad] { typeInto(tapped, pad->value(), true); });
        pad->open(); // modal to its window; the window goes on running
    });
}
