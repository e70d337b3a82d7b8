// The on-screen keypad: what each tap makes of the value, what a field refuses, the quick cash
// amounts, fingertip-sized keys, and the keypad opening only in the touch layout.
#include "common/number_pad.h"
#include "common/prompts.h"

#include <QApplication>
#include <QTimer>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A field that takes two decimals. The check returns an empty string to accept a value and the
// message to show to refuse it; an emptied field is judged as 0 and so passes.
TNumberField moneyField()
{
    return {QStringLiteral("实收金额"), 2,
            [](const QString &v) { return TMoney::parse(v.isEmpty() ? QStringLiteral("0") : v) ? QString() : QStringLiteral("实收金额必须是数字，请重新输入"); },
            {}};
}

// Zero decimals makes this a whole-number field. Its check refuses 1000 and accepts 999; an empty
// text converts to 0 and is accepted.
TNumberField guestsField()
{
    return {QStringLiteral("用餐人数"), 0, [](const QString &v) { return v.toInt() > 999 ? QStringLiteral("用餐人数必须是0到999之间的整数") : QString(); }, {}};
}

// One run of taps: the value shown at first, the keys by their labels, and the value expected
// afterwards. The name becomes part of the test name, so it must be unique and made of characters
// GoogleTest accepts there.
struct PadCase {
    const char *name;
    bool money;
    const char *start;
    std::vector<const char *> keys;
    const char *value;
};

class NumberPadKeys : public ::testing::TestWithParam<PadCase> {};

// Taps go in through press() with the key's label, so no widget has to be shown. Labels such as ⌫
// are not ASCII, hence the conversion from UTF-8.
TEST_P(NumberPadKeys, EachTapMakesTheValue)
{
    const PadCase &c = GetParam();
    TNumberPad pad(c.money ? moneyField() : guestsField(), QString::fromUtf8(c.start));
    for (const char *k : c.keys)
        pad.press(QString::fromUtf8(k));
    EXPECT_EQ(pad.value(), QString::fromUtf8(c.value));
}

// Taps that do not fit are ignored, not reported: in 12.345 the 5 is a third decimal and is
// dropped, and a second dot does nothing. The first digit replaces the value shown (62.30 then 5
// gives 5), but backspace edits it (12.3 becomes "12."). A quick amount replaces even what has
// just been typed, so 1 followed by 70.00 is 70.00.
INSTANTIATE_TEST_SUITE_P(Taps, NumberPadKeys,
                         ::testing::Values(PadCase{"TwoDecimalsAtMost", true, "0", {"1", "2", ".", "3", "4", "5"}, "12.34"},
                                           PadCase{"ADotFirstIsNought", true, "0", {".", "5"}, "0.5"},
                                           PadCase{"OneDotOnly", true, "0", {"3", ".", ".", "1"}, "3.1"},
                                           PadCase{"TheFirstDigitReplacesTheValueShown", true, "62.30", {"5"}, "5"},
                                           PadCase{"BackspaceKeepsTheRest", true, "12.3", {"⌫"}, "12."},
                                           PadCase{"ClearEmpties", true, "12.3", {"清除"}, ""},
                                           PadCase{"NoLeadingNought", false, "0", {"0", "7"}, "7"},
                                           PadCase{"WholeNumbersHaveNoDot", false, "4", {"1", ".", "2"}, "12"},
                                           PadCase{"AQuickAmountIsTheValue", true, "0", {"1", "70.00"}, "70.00"}),
                         [](const ::testing::TestParamInfo<PadCase> &i) { return std::string(i.param.name); });

TEST(NumberPad, ARefusedValueStaysToBeMendedAndKeysAreFingertipSized)
{
    QWidget window;
    auto *pad = new TNumberPad(guestsField(), QStringLiteral("4"), &window);
    QSignalSpy accepted(pad, &QDialog::accepted);
    // open() returns at once, unlike exec(), so the test can go on to press keys while the dialog
    // is up.
    pad->open();
    // The 1 replaces the starting 4, so the value reaches 1000, one above the limit. The
    // confirming tap must then leave the dialog open with its message and emit no accepted signal.
    for (const char *k : {"1", "0", "0", "0", "确定"})
        pad->press(QString::fromUtf8(k));
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(pad->refusalShown(), QStringLiteral("用餐人数必须是0到999之间的整数"));
    EXPECT_TRUE(pad->isVisible());
    // Removing one nought turns 1000 into 100, which passes when confirmed below. The refused
    // digits are kept for this instead of being cleared.
    pad->press(QStringLiteral("⌫"));
    EXPECT_TRUE(pad->refusalShown().isEmpty()); // a tap goes on from where it was
    for (QPushButton *b : pad->findChildren<QPushButton *>())
        EXPECT_TRUE(b->width() >= TNumberPad::kKeySize && b->height() >= TNumberPad::kKeySize) << b->objectName().toStdString() << " "
                                                                                                  << b->width() << "x" << b->height();
    pad->press(QStringLiteral("确定"));
    EXPECT_EQ(accepted.count(), 1);
    // The value is read after acceptance, so the keypad must still exist at this point.
    EXPECT_EQ(pad->value(), QStringLiteral("100"));
}

TEST(NumberPad, QuickCashAmountsAreTheDueAndTheNextRoundAmounts)
{
    // Joins the amounts into one string so that their order and the absence of duplicates are
    // compared too.
    auto texts = [](TMoney due) {
        QStringList out;
        for (const TMoney &m : quickCashAmounts(due))
            out << m.toString();
        return out.join(QLatin1Char(' '));
    };
    // The amounts fit the due followed by the next larger multiples of 10, 50 and 100 yuan, with
    // repeats dropped: for 62.30 these are 70, 100 and 100, shown as 70 and 100. An amount already
    // round moves on, so 70.00 is followed by 80.00.
    EXPECT_EQ(texts(TMoney::fromCents(6230)), QStringLiteral("62.30 70.00 100.00"));
    EXPECT_EQ(texts(TMoney::fromCents(7000)), QStringLiteral("70.00 80.00 100.00"));
    EXPECT_EQ(texts(TMoney::fromCents(15001)), QStringLiteral("150.01 160.00 200.00"));
    EXPECT_EQ(texts(TMoney()), QStringLiteral("0.00 10.00 50.00 100.00"));
}

// A tap on a number field opens the keypad in the touch layout only; what it accepts goes into
// the field as if typed.
TEST(NumberPad, OpensOnATapInTheTouchLayoutOnly)
{
    QWidget window;
    window.resize(400, 300);
    auto *edit = new QLineEdit(QStringLiteral("0"), &window);
    edit->setGeometry(10, 10, 120, 30);
    attachNumberPad(edit, moneyField());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The touch layout is a global switch. It is set explicitly before each click and turned off
    // again at the end, so that later tests do not inherit it.
    setTouchLayout(false);
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(window.findChild<TNumberPad *>(), nullptr);

    setTouchLayout(true);
    // Created before the tap, so an editingFinished caused by opening the keypad would be counted
    // as well; the whole visit may yield just one.
    QSignalSpy finished(edit, &QLineEdit::editingFinished);
    QTest::mouseClick(edit, Qt::LeftButton);
    auto *pad = window.findChild<TNumberPad *>();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->findChild<QObject *>(QStringLiteral("padName"))->property("text").toString(), QStringLiteral("实收金额"));
    for (const char *k : {"8", "8", ".", "5", "确定"})
        pad->press(QString::fromUtf8(k));
    // The first 8 replaces the "0" the field held, and the accepted text is copied as typed,
    // without being padded to 88.50.
    EXPECT_EQ(edit->text(), QStringLiteral("88.5"));
    EXPECT_EQ(finished.count(), 1);
    setTouchLayout(false);
}

} // namespace

namespace {

// A number asked for on the touch screen is typed on the keypad, refused as the field refuses.
TEST(NumberPad, ANumberAskedForOnTheTouchScreenIsTypedOnTheKeypad)
{
    setPromptAnswerer({}); // the real prompt
    setTouchLayout(true);
    QWidget window;
    QStringList refusals;
    // askNumber does not return until the prompt is answered, so the taps are queued first and run
    // from the prompt's own event loop, when the keypad is the active modal widget. The last tap
    // must be an accepted one, or the call would go on waiting.
    QTimer::singleShot(0, [&] {
        auto *pad = qobject_cast<TNumberPad *>(QApplication::activeModalWidget());
        ASSERT_NE(pad, nullptr);
        for (const char *k : {"0", "确定"}) // 0 is no split
            pad->press(QString::fromUtf8(k));
        // Kept at once, because the next taps clear the message and close the keypad.
        refusals << pad->refusalShown();
        // The refused 0 is still the value, so the dot and the 5 continue it to 0.5.
        for (const char *k : {".", "5", "确定"})
            pad->press(QString::fromUtf8(k));
    });
    // The prompt starts at 1 and allows three decimals; the check accepts anything above 0. The
    // answer comes back as the typed text, and an optional without a value would mean that no
    // number was given.
    const std::optional<QString> got = askNumber(&window, QStringLiteral("拆出的数量："), QStringLiteral("拆分数量"), QStringLiteral("1"),
                                                 {QString(), 3, [](const QString &v) { return v.toDouble() > 0 ? QString() : QStringLiteral("必须大于0"); }, {}});
    setTouchLayout(false);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, QStringLiteral("0.5"));
    EXPECT_EQ(refusals, QStringList{QStringLiteral("必须大于0")});
}

} // namespace
