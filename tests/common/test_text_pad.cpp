// The on-screen keyboard: what each tap makes of the text (capitals, a telephone number's digits,
// the longest a field takes, phrases), a secret shown as dots, fingertip keys, and the keyboard
// opening on a tap in the touch layout only.
#include "common/number_pad.h"
#include "common/text_pad.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// One run of taps on the keyboard. digitsOnly and maxLength configure the field, start is the text
// it holds at first, and value is the text expected after the keys.
struct TextCase {
    const char *name;
    bool digitsOnly;
    int maxLength;
    const char *start;
    std::vector<const char *> keys;
    const char *value;
};

class TextPadKeys : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextPadKeys, EachTapMakesTheText)
{
    const TextCase &c = GetParam();
    // The field is described by its name, whether it is secret, whether it takes digits only, its
    // greatest length and a function that supplies the phrases. The one phrase here, 点错, is
    // pressed by its text like any other key.
    TTextPad pad({QStringLiteral("字段"), false, c.digitsOnly, c.maxLength, [] { return QStringList{QStringLiteral("点错")}; }},
                 QString::fromUtf8(c.start));
    for (const char *k : c.keys)
        pad.press(QString::fromUtf8(k));
    EXPECT_EQ(pad.value(), QString::fromUtf8(c.value));
}

// Unlike the number keypad, the first tap adds to the starting text: "ab" and c give "abc". Shift
// stays on until tapped again, so a and b both become capitals and c does not. At the limit of 3 a
// further letter or phrase is dropped without a message. On a telephone field press() ignores a
// letter or a space even when handed one, leaving 010-8.
INSTANTIATE_TEST_SUITE_P(Taps, TextPadKeys,
                         ::testing::Values(TextCase{"LettersAddToTheText", false, 32, "ab", {"c", "1"}, "abc1"},
                                           TextCase{"ShiftGivesCapitalsUntilTappedAgain", false, 32, "", {"⇧", "a", "b", "⇧", "c"}, "ABc"},
                                           TextCase{"SpaceAndBackspace", false, 32, "x", {"空格", "y", "⌫"}, "x "},
                                           TextCase{"ClearEmpties", false, 32, "abc", {"清除", "d"}, "d"},
                                           TextCase{"APhraseIsAddedWhole", false, 32, "菜", {"点错"}, "菜点错"},
                                           TextCase{"NoLongerThanTheFieldTakes", false, 3, "ab", {"c", "d", "点错"}, "abc"},
                                           TextCase{"ATelephoneTakesDigitsAndDashesOnly", true, 20, "", {"0", "1", "0", "-", "a", "空格", "8"}, "010-8"}),
                         [](const ::testing::TestParamInfo<TextCase> &i) { return std::string(i.param.name); });

TEST(TextPad, ASecretShowsAsDotsAndKeysAreFingertipSized)
{
    QWidget window;
    auto *pad = new TTextPad({QStringLiteral("密码"), true, false, 64, {}}, QString(), &window);
    pad->open();
    for (const char *k : {"p", "w", "1"})
        pad->press(QString::fromUtf8(k));
    EXPECT_EQ(pad->value(), QStringLiteral("pw1"));
    // The label must have as many characters as the secret without containing its letters, while
    // value() still returns the plain text.
    const QString shown = pad->findChild<QLabel *>(QStringLiteral("padValue"))->text();
    EXPECT_EQ(shown.size(), 3);
    EXPECT_FALSE(shown.contains(QStringLiteral("pw")));
    // Lets pending layout work finish, so that the sizes read below are the real ones.
    QCoreApplication::processEvents();
    for (QPushButton *b : pad->findChildren<QPushButton *>())
        EXPECT_TRUE(b->width() >= TTextPad::kKeySize && b->height() >= TTextPad::kKeySize) << b->objectName().toStdString() << " "
                                                                                              << b->width() << "x" << b->height();
    // X and Backspace cancel out, which shows that both reach the text: pw1, pw1x, pw1. The
    // capital Z then arrives as it is, without the keyboard's own shift key.
    QTest::keyClick(pad, Qt::Key_X); // a keyboard that is there types too
    QTest::keyClick(pad, Qt::Key_Backspace);
    QTest::keyClick(pad, 'Z');
    EXPECT_EQ(pad->value(), QStringLiteral("pw1Z"));
}

TEST(TextPad, OpensOnATapInTheTouchLayoutOnlyAndActsAsEnter)
{
    QWidget window;
    window.resize(400, 300);
    auto *edit = new QLineEdit(&window);
    edit->setGeometry(10, 10, 120, 30);
    // A telephone field of at most 20 characters with no phrases. The tap is handled by what
    // attachTextPad installs on the edit, so the test needs no further wiring.
    attachTextPad(edit, {QStringLiteral("会员手机"), false, true, 20, {}});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    setTouchLayout(false);
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(window.findChild<TTextPad *>(), nullptr);

    setTouchLayout(true);
    // Watches the signal Enter would send. Confirming must first put the text into the edit and
    // then emit this once, so that code connected to Enter runs for typed and tapped input alike.
    QSignalSpy entered(edit, &QLineEdit::returnPressed);
    QTest::mouseClick(edit, Qt::LeftButton);
    auto *pad = window.findChild<TTextPad *>();
    ASSERT_NE(pad, nullptr);
    EXPECT_NE(pad->findChild<QPushButton *>(QStringLiteral("padKey5")), nullptr);
    EXPECT_EQ(pad->findChild<QPushButton *>(QStringLiteral("padKeyq")), nullptr); // digits only
    for (const char *k : {"1", "3", "8", "确定"})
        pad->press(QString::fromUtf8(k));
    EXPECT_EQ(edit->text(), QStringLiteral("138"));
    EXPECT_EQ(entered.count(), 1); // the field's own action follows, as after Enter
    // Puts the global switch back, since the tests that follow share it.
    setTouchLayout(false);
}

} // namespace
