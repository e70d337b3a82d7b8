/*
 * Checks the money type, the pricing rules and the widgets and geometry helpers that fit content
 * into limited space. Money is parsed or converted to whole cents once, and the pricing tests then
 * compare cents, so no assertion depends on comparing fractions in binary. The category strip
 * tests share a fixture that builds a strip wider than its view and records the labels clicked.
 * The pricing tests go from one unit price to a line, a split and finally a discounted bill, each
 * relying on the cents of the step before.
 */
#include "common/category_strip.h"
#include "common/elided_label.h"
#include "common/money.h"
#include "common/number_text.h"
#include "common/pricing.h"
#include "common/screen_fit.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// cents matters for accepted texts only; refused ones carry a 0 that is not compared.
struct MoneyCase {
    const char *text;
    bool ok;
    qint64 cents;
};

class MoneyParseTest : public ::testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyParseTest, WhatAPersonTyped)
{
    const MoneyCase &c = GetParam();
    const std::optional<TMoney> m = TMoney::parse(QString::fromUtf8(c.text));
    // Has to stop the test on a mismatch, because the value is dereferenced below when a result is
    // expected.
    ASSERT_EQ(m.has_value(), c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(m->cents(), c.cents) << c.text;
    }
}

// Spaces around the number and a missing leading nought are accepted, so ".5" is 50 cents. More
// than two decimals are refused instead of rounded, and so are exponents, hexadecimal, thousands
// separators, a lone dot and a number of 14 digits.
INSTANTIATE_TEST_SUITE_P(Texts, MoneyParseTest,
                         ::testing::Values(MoneyCase{"50", true, 5000}, MoneyCase{" 50.5 ", true, 5050}, MoneyCase{"0.05", true, 5},
                                           MoneyCase{".5", true, 50}, MoneyCase{"-3.10", true, -310}, MoneyCase{"", false, 0},
                                           MoneyCase{"abc", false, 0}, MoneyCase{"1e3", false, 0}, MoneyCase{"0x10", false, 0},
                                           MoneyCase{"1,000", false, 0}, MoneyCase{"50.555", false, 0}, MoneyCase{".", false, 0},
                                           MoneyCase{"12345678901234", false, 0}));

TEST(MoneyTest, RoundsStoredYuanToTheCentAndFormats)
{
    EXPECT_EQ(TMoney::fromYuan(0.285).cents(), 29); // 0.285 is stored as 0.28499…
    EXPECT_EQ(TMoney::fromYuan(66.935).cents(), 6694);
    // Halves round away from zero, for negative amounts too: -1.005 becomes -101 cents although
    // its stored value lies slightly nearer to zero.
    EXPECT_EQ(TMoney::fromYuan(-1.005).cents(), -101);
    // The sign must survive although the whole-yuan part is 0.
    EXPECT_EQ(TMoney::fromCents(-5).toString(), QStringLiteral("-0.05"));
    EXPECT_EQ(TMoney::fromCents(123456).toString(), QStringLiteral("1234.56"));
    EXPECT_EQ((TMoney::fromCents(1000) - TMoney::fromCents(1)).toString(), QStringLiteral("9.99"));
}

TEST(ElideTest, LongNamesEndInAnEllipsisAndKeepTheirWholeTextInTheTooltip)
{
    QFont f = QApplication::font();
    f.setPointSize(9);
    const QString name = QStringLiteral("秘制招牌红烧肉配特色手工面条加卤蛋和时令青菜双人套餐再加一份米饭和例汤");
    // The lines come back joined by a line break: at most two here, none wider than 188 px in the
    // given font. The font passed in has to be the one used for drawing, or the measured widths
    // would not hold.
    const QString two = elideLines(name, f, 188, 2);
    const QStringList lines = two.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    for (const QString &l : lines)
        EXPECT_LE(QFontMetrics(f).horizontalAdvance(l), 188);
    EXPECT_EQ(elideLines(QStringLiteral("宫保鸡丁"), f, 188, 2), QStringLiteral("宫保鸡丁"));

    QLabel label;
    label.setFont(f);
    label.resize(120, 30);
    setElidedText(&label, name);
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026)));
    EXPECT_EQ(label.toolTip(), name);
    EXPECT_EQ(label.property("fullText").toString(), name);
    // Reusing the label with a text that fits must also remove the earlier tooltip, or it would go
    // on showing the old name.
    setElidedText(&label, QStringLiteral("桌A"));
    EXPECT_EQ(label.text(), QStringLiteral("桌A"));
    EXPECT_TRUE(label.toolTip().isEmpty());
}

// A strip of 15 labels, each 80 px wide and starting 90 px after the one before. The panel is 10 +
// 90 * 15 = 1360 px wide in a view of 400, so there is something to scroll in each test. The
// labels are children of the strip's panel and are deleted with it; the lists hold plain pointers.
class CategoryStripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        strip = std::make_unique<TCategoryStrip>(30);
        strip->resize(400, 30);
        for (int i = 0; i < 15; ++i) {
            auto *l = new QLabel(QStringLiteral("分类%1").arg(i), strip->labelPanel());
            l->setGeometry(10 + 90 * i, 2, 80, 25);
            labels << l;
        }
        // The strip is told its content width once the labels are placed; this is the range that
        // can be scrolled.
        strip->setPanelWidth(10 + 90 * 15);
        strip->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.get()));
        QObject::connect(strip.get(), &TCategoryStrip::labelClicked, [this](QLabel *l) { clicked << l; });
    }
    QScrollBar *bar() const { return strip->horizontalScrollBar(); }

    std::unique_ptr<TCategoryStrip> strip;
    QList<QLabel *> labels;
    QList<QLabel *> clicked;
};

TEST_F(CategoryStripTest, TheBarSitsBelowTheLabels)
{
    ASSERT_TRUE(bar()->isVisible());
    EXPECT_GT(bar()->maximum(), 0);
    EXPECT_EQ(strip->viewport()->height(), 30); // the labels keep their 30 px
    EXPECT_GE(bar()->mapTo(strip.get(), QPoint(0, 0)).y(), 30);
    // SetUp asked for a height of 30, so the strip has grown by the height of the bar instead of
    // taking that space from the labels.
    EXPECT_EQ(strip->height(), 30 + bar()->height());
}

TEST_F(CategoryStripTest, WheelAndDragScrollAndAClickPicksTheLabel)
{
    // One notch of an ordinary vertical wheel, turned down, has to move the strip sideways.
    QWheelEvent down(QPointF(50, 15), strip->mapToGlobal(QPointF(50, 15)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &down);
    EXPECT_GT(bar()->value(), 0);

    // Back to the start, so that the next check measures the drag alone.
    bar()->setValue(0);
    QWidget *panel = strip->labelPanel();
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(300, 15));
    QTest::mouseMove(panel, QPoint(200, 15));
    QTest::mouseMove(panel, QPoint(100, 15));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(100, 15));
    // The pointer travels 200 px to the left. The check asks for more than 150, which leaves room
    // for some travel before the drag takes hold.
    EXPECT_GT(bar()->value(), 150);
    EXPECT_TRUE(clicked.isEmpty()); // a drag is not a click

    QTest::mouseClick(labels[3], Qt::LeftButton);
    // Exactly one entry also confirms that the drag before it added nothing late.
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0], labels[3]);

    // Label 14 starts at 10 + 90 * 14 = 1270 px, far outside a 400 px view, so it can be seen
    // whole only if showLabel scrolls to it.
    strip->showLabel(labels[14]);
    // The label lives in the panel's coordinates, so its corner goes through global ones to be
    // compared with the viewport.
    const QRect seen(strip->viewport()->mapFromGlobal(labels[14]->mapToGlobal(QPoint(0, 0))), labels[14]->size());
    EXPECT_TRUE(strip->viewport()->rect().contains(seen));
}

TEST(ScreenFitTest, SizeAndPlaceOnASmallerScreen)
{
    // The frame takes 8 px of the width and 36 px of the height, which leaves a client area of at
    // most 1016 x 732. Only the dimension that is too large shrinks: 1384 x 691 becomes 1016 x
    // 691.
    const QRect screen(0, 0, 1024, 768);
    const QMargins frame(4, 32, 4, 4);
    EXPECT_EQ(fittedClientSize(QSize(1020, 623), frame, screen), QSize(1016, 623));
    EXPECT_EQ(fittedClientSize(QSize(1384, 691), frame, screen), QSize(1016, 691));
    EXPECT_EQ(fittedClientSize(QSize(400, 300), frame, screen), QSize(400, 300));
    // Centred on a wider window the ordering window would start at x = -10: it moves on screen.
    EXPECT_EQ(fittedFramePos(QPoint(-10, 40), QSize(1016, 691), frame, screen), QPoint(0, 40));
    // Position and size are those of frame and client respectively: 691 + 36 = 727, so the lowest
    // top edge that fits is 768 - 727 = 41, and the full width forces x to 0.
    EXPECT_EQ(fittedFramePos(QPoint(300, 200), QSize(1016, 691), frame, screen), QPoint(0, 41));
    EXPECT_EQ(fittedFramePos(QPoint(10, 10), QSize(400, 300), frame, screen), QPoint(10, 10));
}

} // namespace

namespace {

// The quick way to a whole cent gives what cutting the stored value's 15-digit text gives, for
// prices of up to four decimals and for every cent up to 10,000 yuan.
TEST(PricingTest, WholeCentsAreTheCutOfTheStoredText)
{
    // The slow reference: write the value with 15 digits, keep two places after the dot, and parse
    // that. For 3.335 the dot is at index 1, so four characters remain and "3.33" gives 333 cents.
    // A text that does not parse counts as 0.
    auto byText = [](double v) {
        QString t = FloatToStrG(v);
        const qsizetype dot = t.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            t.truncate(std::min<qsizetype>(t.size(), dot + 3));
        return TMoney::parse(t).value_or(TMoney()).cents();
    };
    // A step of 7 shares no factor with 100, so the run meets every cent ending while trying one
    // value in seven. The first mismatch ends the test, which keeps a broken rule from printing
    // thousands of failures.
    for (qint64 c = -1000; c <= 1000000; c += 7)
        ASSERT_EQ(pricing::unitPrice(static_cast<double>(c) / 100.0).cents(), byText(static_cast<double>(c) / 100.0)) << c;
    // Prices with four decimals, from 0 to just under 20 yuan, where the cut really has digits to
    // remove.
    for (qint64 c = 0; c < 200000; c += 3)
        ASSERT_EQ(pricing::unitPrice(static_cast<double>(c) / 10000.0).cents(), byText(static_cast<double>(c) / 10000.0)) << c;
    // Sums and products whose binary value lies just beside the decimal one, and an amount that
    // uses all 15 digits.
    for (double v : {0.07 * 3, 0.1 + 0.2, 1.15 * 100 / 100, 4.35 * 100 / 100, 1.005, 2.675, 1e12 + 0.01})
        EXPECT_EQ(pricing::unitPrice(v).cents(), byText(v)) << v;
}

TEST(PricingTest, OneRuleForLinesBillsAndSplits)
{
    EXPECT_EQ(pricing::unitPrice(3.335).cents(), 333);  // cut, not rounded
    EXPECT_EQ(pricing::unitPrice(19.99).cents(), 1999); // 19.98999… in binary is still 19.99
    EXPECT_EQ(pricing::unitPrice(0.1).cents(), 10);
    EXPECT_EQ(pricing::unitPrice(-19.99).cents(), -1999);
    EXPECT_EQ(pricing::unitPrice(0.0099999999999999).cents(), 0); // its text is 0.0099…, cut to 0.00
    EXPECT_EQ(pricing::unitPrice(1e-5).cents(), 0);
    // The unit price is cut before it is multiplied: 333 * 2 = 666, whereas multiplying first
    // would give 667.
    EXPECT_EQ(pricing::lineAmount(3.335, 2).cents(), 666);
    EXPECT_EQ(pricing::lineAmount(0.1, 3).cents(), 30);
    EXPECT_EQ(pricing::lineAmount(0.25, 0.5).cents(), 13); // 12.5 cents, half up
    // The line itself is rounded half up: 2599 * 1.5 = 3898.5 cents becomes 3899.
    EXPECT_EQ(pricing::lineAmount(25.99, 1.5).cents(), 3899);

    EXPECT_EQ(TMoney::fromCents(6693).display(), QStringLiteral("￥66.93"));
    // Rounding down clears the last digit for the jiao and the last two for the yuan.
    EXPECT_EQ(TMoney::fromCents(6693).roundedDownToJiao().cents(), 6690);
    EXPECT_EQ(TMoney::fromCents(6693).roundedDownToYuan().cents(), 6600);

    // 10000 / 3 leaves 1 cent over, and the first share takes it.
    const QList<TMoney> three = pricing::split(TMoney::fromCents(10000), 3);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0].cents(), 3334);
    EXPECT_EQ(three[1].cents(), 3333);
    EXPECT_EQ(three[2].cents(), 3333);
    // Whatever the number of parts, the shares must add up to the original amount, with no cent
    // lost or gained.
    for (int parts : {1, 2, 3, 7, 9}) {
        TMoney sum;
        for (TMoney m : pricing::split(TMoney::fromCents(6693), parts))
            sum += m;
        EXPECT_EQ(sum.cents(), 6693) << parts;
    }
    // Zero parts give an empty list, so callers have to expect no shares at all.
    EXPECT_TRUE(pricing::split(TMoney::fromCents(100), 0).isEmpty());
}


// 折扣, 减免 and 抹零 in that order, to the cent: the percentage takes only the discountable part,
// half up; the amount off comes next; the rounding drops what is below the jiao or the yuan.
TEST(PricingTest, DiscountsToTheCent)
{
    using pricing::TRounding;
    // Amounts are in cents, and percent is the share still paid, so 88 takes 12 percent off and
    // 100 takes nothing. With the 8.00 fee: 12 percent of 5997 is 719.64, rounded to 720; 6797 -
    // 720 = 6077; to the jiao 7 more is dropped, to the yuan 77. The amount off comes before the
    // rounding: 10000 - 555 = 9445, and the yuan then drops 45.
    const struct {
        const char *what;
        qint64 gross, discountable;
        int percent;
        qint64 amountOff;
        TRounding rounding;
        qint64 percentOff, roundingOff, due;
    } cases[] = {
        {"88 off a whole bill", 10000, 10000, 88, 0, TRounding::None, 1200, 0, 8800},
        {"19.99 x 3 with a fee of 8.00 kept whole", 5997 + 800, 5997, 88, 0, TRounding::None, 720, 0, 6077},
        {"the same to the jiao", 5997 + 800, 5997, 88, 0, TRounding::Jiao, 720, 7, 6070},
        {"the same to the yuan", 5997 + 800, 5997, 88, 0, TRounding::Yuan, 720, 77, 6000},
        {"0.1 + 0.2 at half", 30, 30, 50, 0, TRounding::None, 15, 0, 15},
        {"a dish not discounted", 5000, 3000, 90, 0, TRounding::None, 300, 0, 4700},
        {"amount off, then the yuan", 10000, 10000, 100, 555, TRounding::Yuan, 0, 45, 9400},
        {"nothing discountable", 5000, 0, 50, 0, TRounding::None, 0, 0, 5000},
        {"0 percent pays the rest", 5000, 3000, 0, 0, TRounding::None, 3000, 0, 2000},
        {"2.5 cents off rounds up", 25, 25, 90, 0, TRounding::None, 3, 0, 22},
        {"0.6 cents off rounds up", 5, 5, 88, 0, TRounding::None, 1, 0, 4},
        {"rounding a whole yuan drops nothing", 6000, 6000, 100, 0, TRounding::Yuan, 0, 0, 6000},
        {"amount off the whole bill", 2000, 2000, 100, 2000, TRounding::Jiao, 0, 0, 0},
    };
    for (const auto &c : cases) {
        pricing::TDiscount d;
        d.percent = c.percent;
        d.amountOff = TMoney::fromCents(c.amountOff);
        d.rounding = c.rounding;
        // gross is the whole bill and discountable the part of it the percentage may touch; the
        // difference is charged in full even at 0 percent.
        const pricing::TDiscountedBill b = pricing::discounted(TMoney::fromCents(c.gross), TMoney::fromCents(c.discountable), d);
        EXPECT_EQ(b.gross.cents(), c.gross) << c.what;
        EXPECT_EQ(b.percentOff.cents(), c.percentOff) << c.what;
        EXPECT_EQ(b.amountOff.cents(), c.amountOff) << c.what;
        EXPECT_EQ(b.roundingOff.cents(), c.roundingOff) << c.what;
        EXPECT_EQ(b.due.cents(), c.due) << c.what;
        // The parts must account for the whole difference between gross and due, so a bill that
        // prints them adds up to the cent.
        EXPECT_EQ((b.gross - b.percentOff - b.amountOff - b.roundingOff).cents(), b.due.cents()) << c.what;
    }
}

} // namespace
