/*
 * Pins down the text conversions for times and numbers: dates in China time, money-like and
 * general number formats, lenient parsing, splitting, status names and whole-file reading. Most of
 * it is table-driven: a case struct, a parameterised test that makes one comparison per row, and
 * the rows themselves, so a new rule is usually a new row. The clock is the one piece of shared
 * state; a test that replaces it has to restore it before it ends.
 */
#include "common/time_and_numbers.h"
#include "common/number_text.h"
#include "testsupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

// In UTC+8 this is 13:05:09, and the rows below subtract from it to reach noon and midnight.
const qint64 k20240501_050509Z = 1714539909; // 2024-05-01 05:05:09 UTC

// Seconds since 1970 in UTC, a format in which certain letters stand for date parts, and the
// resulting text.
struct DateCase {
    qint64 seconds;
    const char *format;
    const char *expected;
};

class DateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTest, ShowsUnixSecondsInChinaTime)
{
    EXPECT_EQ(date(GetParam().seconds, QString::fromUtf8(GetParam().format)), QString::fromUtf8(GetParam().expected));
}

// Zero and negative seconds mean no date and give an empty text, so the earliest time shown is
// second 1, 08:00:01 in UTC+8. The letter g counts hours modulo 12, so half past twelve is 0:30
// and not 12:30; G keeps 0 to 23. Letters that stand for nothing pass through unchanged, as in
// "abc xyz".
INSTANTIATE_TEST_SUITE_P(
    Formats, DateTest,
    ::testing::Values(DateCase{0, "Y-m-d", ""}, DateCase{-86400, "Y-m-d", ""},
                      DateCase{1, "Y-m-d H:i:s", "1970-01-01 08:00:01"},
                      DateCase{k20240501_050509Z, "Y-m-d H:i", "2024-05-01 13:05"},
                      DateCase{k20240501_050509Z, "n/j G:i", "5/1 13:05"},
                      DateCase{k20240501_050509Z, "Y年m月d日 H时", "2024年05月01日 13时"},
                      DateCase{k20240501_050509Z - 35 * 60, "g:i G", "0:30 12"}, // 12:30 in UTC+8
                      DateCase{k20240501_050509Z - 13 * 3600 - 5 * 60, "g G", "0 0"},       // midnight
                      DateCase{1735084800, "n/j/Y", "12/25/2024"},                           // short forms after long ones
                      DateCase{k20240501_050509Z, "abc xyz", "abc xyz"}));

struct PnoCase {
    double value;
    const char *expected;
};

class FormatPnoTest : public ::testing::TestWithParam<PnoCase> {};

// The digit count is fixed at 2 here; the rows vary the value only.
TEST_P(FormatPnoTest, CutsAndPadsToTwoDigits)
{
    EXPECT_EQ(FormatPno(GetParam().value, 2), QString::fromUtf8(GetParam().expected));
}

// Digits are cut, not rounded: 2.999 gives 2.99. The cut matches the number's 15-digit text, not
// its binary value, so 0.1 + 0.2 gives 0.30. A text with an exponent has no dot to cut at and
// simply gets the noughts appended, which is how 1e-5 becomes "1E-5.00", while 0.0001 is still
// written out and cut to 0.00.
INSTANTIATE_TEST_SUITE_P(Values, FormatPnoTest,
                         ::testing::Values(PnoCase{12, "12.00"}, PnoCase{3.14159, "3.14"}, PnoCase{2.999, "2.99"},
                                           PnoCase{-0.5, "-0.50"}, PnoCase{0, "0.00"}, PnoCase{0.1 + 0.2, "0.30"},
                                           PnoCase{3.335 * 2, "6.67"}, PnoCase{6.66999, "6.66"}, PnoCase{1e-5, "1E-5.00"},
                                           PnoCase{0.0001, "0.00"}, PnoCase{1e20, "1E20.00"},
                                           PnoCase{123456789.125, "123456789.12"}));

struct GCase {
    double value;
    const char *expected;
};

class FloatToStrGTest : public ::testing::TestWithParam<GCase> {};

TEST_P(FloatToStrGTest, GeneralFormat)
{
    EXPECT_EQ(FloatToStrG(GetParam().value), QString::fromUtf8(GetParam().expected));
}

// At most 15 significant digits, so 2/3 ends in a rounded 7. The exponent form starts at 1e15 and
// below 0.0001, and its exponent has neither a plus sign nor leading noughts: 1E15, 1E-5.
INSTANTIATE_TEST_SUITE_P(Values, FloatToStrGTest,
                         ::testing::Values(GCase{0, "0"}, GCase{12, "12"}, GCase{-2.5, "-2.5"}, GCase{0.1, "0.1"},
                                           GCase{100, "100"}, GCase{123456789012345.0, "123456789012345"},
                                           GCase{1e15, "1E15"}, GCase{0.0001, "0.0001"}, GCase{0.00012, "0.00012"},
                                           GCase{0.00001, "1E-5"}, GCase{1.5e-7, "1.5E-7"}, GCase{2.0 / 3, "0.666666666666667"}));

// The same text is judged twice, since a text can be numeric without being an integer.
struct IntCase {
    const char *text;
    bool isInt;
    bool isNumeric;
};

class IsIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(IsIntTest, StandardConversion)
{
    const QString t = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(IsInt(t), GetParam().isInt);
    EXPECT_EQ(IsNumeric(t), GetParam().isNumeric);
}

// An integer may have leading but not trailing spaces, a sign, and a hexadecimal prefix of $, 0x
// or X. Decimals must fit 32 bits signed: 2147483648 is still numeric, but no integer.
// Hexadecimals may fill 32 bits, so $FFFFFFFF passes, and $100000000 is neither. A prefix or sign
// without digits fails both, as do digits from other scripts.
INSTANTIATE_TEST_SUITE_P(
    Texts, IsIntTest,
    ::testing::Values(IntCase{"12", true, true}, IntCase{" 12", true, true}, IntCase{"12 ", false, true},
                      IntCase{"1.0", false, true}, IntCase{"+5", true, true}, IntCase{"-0", true, true},
                      IntCase{"2147483647", true, true}, IntCase{"2147483648", false, true},
                      IntCase{"-2147483648", true, true}, IntCase{"-2147483649", false, true},
                      IntCase{"$FF", true, true}, IntCase{"0x1a", true, true}, IntCase{"X10", true, true},
                      IntCase{"-$10", true, true}, IntCase{"$FFFFFFFF", true, true}, IntCase{"$100000000", false, false},
                      IntCase{"0x", false, false}, IntCase{"$", false, false}, IntCase{"", false, false},
                      IntCase{"-", false, false}, IntCase{"abc", false, false}, IntCase{"1e5", false, true},
                      IntCase{"1,5", false, false}, IntCase{"inf", false, false}, IntCase{"١٢", false, false}));

TEST(SafeStrToFloat, LenientAndSilentToTheUser)
{
    // A single comma counts as the decimal point.
    EXPECT_DOUBLE_EQ(SafeStrToFloat(QStringLiteral("12,5")), 12.5);
    EXPECT_DOUBLE_EQ(SafeStrToFloat(QStringLiteral("  3.25 ")), 3.25);
    EXPECT_DOUBLE_EQ(SafeStrToFloat(QStringLiteral("   ")), 0);
    EXPECT_DOUBLE_EQ(SafeStrToFloat(QStringLiteral("-1e2")), -100);
    // Capturing starts just before the failing call, so the one line expected is that call's. A
    // comma together with a dot cannot be read: the result is 0 and the failure shows in the debug
    // output alone.
    TDebugCapture debug;
    EXPECT_DOUBLE_EQ(SafeStrToFloat(QStringLiteral("1,234.5")), 0);
    ASSERT_EQ(debug.lines().size(), 1);
    EXPECT_TRUE(debug.lines()[0].startsWith(QStringLiteral("SafeStrToFloat Error: ")));
    EXPECT_TRUE(debug.lines()[0].endsWith(QStringLiteral(" for value: \"1,234.5\"")));
}

struct SplitCase {
    const char *text;
    const char *delimiter;
    QStringList pieces;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, EveryPieceKept)
{
    EXPECT_EQ(SplitStrings(QString::fromUtf8(GetParam().text), QString::fromUtf8(GetParam().delimiter)), GetParam().pieces);
}

// A text with n delimiters gives n + 1 pieces, empty ones included: "a,,b," has three commas and
// four pieces. An empty text is one empty piece, not an empty list, and an empty delimiter leaves
// the text whole.
INSTANTIATE_TEST_SUITE_P(Texts, SplitTest,
                         ::testing::Values(SplitCase{"a,,b,", ",", {"a", "", "b", ""}}, SplitCase{"abc", ",", {"abc"}},
                                           SplitCase{"", ",", {""}}, SplitCase{"宫保<br>鸡丁<br>", "<br>", {"宫保", "鸡丁", ""}},
                                           SplitCase{"a,b", "", {"a,b"}}));

TEST(Getcaipinstat, NamesEveryCode)
{
    // Codes without a name of their own, here 1 and -1, share the text for an unknown state.
    const std::pair<int, const char *> cases[] = {{0, "待制作"}, {3, "已出菜"}, {7, "已退菜"}, {8, "已删除"}, {1, "未知状态"}, {-1, "未知状态"}};
    for (const auto &[code, name] : cases)
        EXPECT_EQ(getcaipinstat(code), QString::fromUtf8(name)) << code;
}

TEST(UnixTime, SecondsAndMillisecondsOfALocalTime)
{
    // The instant is fixed and only then shown as local time, so the results do not depend on the
    // machine's time zone. The 789 ms are dropped in whole seconds, kept in milliseconds, and
    // moved by the offset of 20 to 809.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(k20240501_050509Z * 1000 + 789).toLocalTime();
    EXPECT_EQ(getunittime(t), QStringLiteral("1714539909"));
    EXPECT_EQ(getunittimes(t), QStringLiteral("1714539909789"));
    EXPECT_EQ(getunittimess(t, 20), QStringLiteral("1714539909809"));
    // Before 1970 the distance still counts, as a positive number.
    EXPECT_EQ(getunittime(QDateTime::fromSecsSinceEpoch(-100).toLocalTime()), QStringLiteral("100"));
}

TEST(Clock, NowTextsAndOrderNumbers)
{
    // Fixes the time, so the texts can be compared exactly.
    setClock([] { return QDateTime(QDate(2024, 5, 1), QTime(9, 5, 7)); });
    EXPECT_EQ(getnowtime(), QStringLiteral("2024-05-01 09:05:07"));
    const QString id = getordid();
    // An order number is the 14 digits of the time followed by three more, which are matched by
    // pattern because their value is not fixed by the clock.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^20240501090507\\d{3}$")).match(id).hasMatch()) << id.toStdString();
    // An empty function brings the real clock back; the check after it proves that later tests do
    // not see the fixed time.
    setClock({});
    EXPECT_NE(getnowtime(), QStringLiteral("2024-05-01 09:05:07"));
}

class ReadFileTest : public TProgramFolderTest {};

TEST_F(ReadFileTest, WholeFileAsUtf8AndMissingFileRaises)
{
    QFile f(path(QStringLiteral("说明.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three bytes of a UTF-8 byte order mark come first and must not appear in the result, whereas
    // the CR LF has to survive unchanged. The file is opened without text mode, so these exact
    // bytes are written.
    f.write("\xEF\xBB\xBF" "第一行\r\n第二行");
    f.close();
    EXPECT_EQ(rfileutf8(f.fileName()), QStringLiteral("第一行\r\n第二行"));
    EXPECT_THROW(rfileutf8(path(QStringLiteral("none.txt"))), std::runtime_error);
}

} // namespace
