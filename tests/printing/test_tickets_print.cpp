/*
 * Runs the print engine against a fake surface that notes its calls as text, so a test can check
 * both where each text lands and the order of the job. The engine first checks the printer name
 * and the basic settings, then selects the printer, checks the layout, and only then begins the
 * document; a refusal therefore shows as a call list that stops early. Expected places are worked
 * out in centimetres and turned into dots, which lets the same cases run at two resolutions. A
 * second fake adds page length, for long tickets on sheets and rolls.
 */
#include "printing/tickets_print.h"
#include "platform/print_surface.h"
#include "testsupport.h"

#include <cmath>

namespace {

// Records every call; a character is as many screen pixels wide as its point size.
class TRecordingSurface : public TPrintSurface {
public:
    TRecordingSurface(int dpi, double paperMm) : FDpi(dpi), FPaperMm(paperMm) {}
    QStringList calls;
    QStringList printers() override { return {QStringLiteral("Counter"), QStringLiteral("kitchen")}; }
    void selectPrinter(const QString &name) override { calls << QStringLiteral("select ") + name; }
    int dpiX() override { return FDpi; }
    int dpiY() override { return FDpi; }
    // Rounded to whole dots, as a device reports it: 58 mm at 203 dpi is 463.5, so 464. Expected
    // widths must start from this figure and not from 58 mm.
    int pageWidthDots() override { return static_cast<int>(std::lround(FPaperMm / 25.4 * FDpi)); }
    bool beginDoc() override
    {
        FPrinting = true;
        calls << QStringLiteral("begin");
        return true;
    }
    void endDoc() override
    {
        FPrinting = false;
        calls << QStringLiteral("end");
    }
    bool printing() override { return FPrinting; }
    // Makes no entry of its own; the font is remembered and written into the next drawn text, so
    // tests see which font was in force and not how often it was set.
    void setFont(const QString &face, int points, TStyle style) override
    {
        const char *s = style == TStyle::Bold ? "bold" : style == TStyle::StrikeOut ? "strike" : "regular";
        FFont = QStringLiteral("%1 %2 %3").arg(face).arg(points).arg(QString::fromUtf8(s));
    }
    // The two-argument arg fills font and text in one pass, so a percent sign followed by a digit
    // inside the ticket text is not taken for a placeholder. Tests pick these entries apart by the
    // comma, the first blank and "] ", so keep the format.
    void drawText(int x, int y, const QString &text) override { calls << QStringLiteral("%1,%2 [%3] %4").arg(x).arg(y).arg(FFont, text); }
    // A simple rule in place of real font metrics, so widths can be worked out by hand and are the
    // same on every machine. A Chinese character counts as one, like a Latin letter.
    double screenTextWidth(const QString &text, const QString &, int points) override { return text.size() * points; }
    double screenDpiX() override { return 96; }

private:
    int FDpi;
    double FPaperMm;
    bool FPrinting = false;
    QString FFont;
};

// The blanks in " 0.5 " are deliberate: the value must still be read as 0.5. With these settings
// the first row stands at 0.5 cm, each 12 point row takes 0.5 cm, and the three columns start at
// 0, 3.10 and 4.20 cm.
const TPrintSettings kSettings{QStringLiteral("Counter"), QStringLiteral(" 0.5 "), QStringLiteral("0.5"), QStringLiteral("12"),
                               QStringLiteral("0.00,3.10,4.20")};

// A drawn text at a place given in centimetres, as the surface must receive it at a dpi.
QString at(int dpi, double xCm, double yCm, const QString &font, const QString &text)
{
    // Places round up to the next dot. At 203 dpi, 0.5 cm is 39.96 dots and becomes 40; 4.2 cm is
    // 335.67 and becomes 336.
    return QStringLiteral("%1,%2 [宋体 %3] %4")
        .arg(static_cast<int>(std::ceil(dpi * xCm / 2.54)))
        .arg(static_cast<int>(std::ceil(dpi * yCm / 2.54)))
        .arg(font, text);
}

// Screen widths of the fake surface in millimetres: characters × points / 96 inch.
double mm(int chars, int points)
{
    // Two characters at 12 points are 24 pixels, or 6.35 mm. Callers divide by 10 where they need
    // centimetres.
    return chars * points / 96.0 * 25.4;
}

// The expected calls are a function and not a list, because dots depend on the resolution and
// centred or full-width rows also on the paper width.
struct EngineCase {
    const char *name;
    const char *layout;
    const char *status;
    std::function<QStringList(int dpi, double W)> expected; // W: usable width in mm
};

class EngineTest : public ::testing::TestWithParam<std::tuple<EngineCase, int>> {};

TEST_P(EngineTest, DrawsWhereTheRulesSay)
{
    const auto &[c, dpi] = GetParam();
    TRecordingSurface surface(dpi, 58);
    const QString status = addprint(QString::fromUtf8(c.layout), kSettings, surface);
    EXPECT_EQ(status, QString::fromUtf8(c.status));
    // The engine keeps 2 mm of the paper free. At 203 dpi the 464 dots are 58.06 mm, which leaves
    // W at about 56.06 mm.
    const double W = surface.pageWidthDots() * 25.4 / dpi - 2;
    EXPECT_EQ(surface.calls, c.expected(dpi, W)) << c.name;
}

const QString r12 = QStringLiteral("12 regular");

// Combine runs each of the eleven layouts at 203 and at 300 dpi. The last argument builds names
// such as Empty_203; googletest accepts only letters, digits and underscores there, so a case name
// must not contain blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(
    Layouts, EngineTest,
    ::testing::Combine(
        ::testing::Values(
            EngineCase{"Empty", "[]", "打印完成", [](int, double) { return QStringList{"select Counter", "begin", "end"}; }},
            EngineCase{"RowWithoutCellsIsABlankLine", "[[],[{\"title\":\"a\"}]]", "打印完成",
                       [](int dpi, double) { return QStringList{"select Counter", "begin", at(dpi, 0, 1.0, r12, "a"), "end"}; }},
            // A figure after the first cell stands right-aligned, 1 mm before the next column.
            EngineCase{"ThreeColumnsAndTrailingCommas", "[[{\"title\":\"a\"},{\"title\":12},{\"title\":\"c\"},],]", "打印完成",
                       [](int dpi, double) {
                           // The second column ends 1 mm before the third, at 4.1 cm. The figure
                           // 12 is 0.635 cm wide and so starts at 3.465 cm. The letters a and c
                           // are not figures and start at their columns' left edges. The number 12
                           // in the JSON prints like the text "12".
                           return QStringList{"select Counter", "begin", at(dpi, 0, 0.5, r12, "a"), at(dpi, 4.1 - mm(2, 12) / 10, 0.5, r12, "12"),
                                              at(dpi, 4.2, 0.5, r12, "c"), "end"};
                       }},
            // A row with more cells than columns refuses the whole ticket before anything prints.
            EngineCase{"TooManyCellsRefusesTheJob", "[[{\"title\":\"a\"}],[{},{},{},{}],[{\"title\":\"never\"}]]",
                       "列间距设置错误，请在软件设置中设置",
                       [](int, double) { return QStringList{"select Counter"}; }},
            EngineCase{"SizeScalesTheLine", "[[{\"title\":\"a\",\"size\":24}],[{\"title\":\"b\"}]]", "打印完成",
                       [](int dpi, double) {
                           // The row height grows with the font: 24 points against the configured
                           // 12 doubles 0.5 cm to 1.0, so the next row moves from 1.0 to 1.5 cm.
                           return QStringList{"select Counter", "begin", at(dpi, 0, 0.5, "24 regular", "a"), at(dpi, 0, 1.5, r12, "b"), "end"};
                       }},
            EngineCase{"HangingIndent", "[[{\"title\":\"x<br>y<br>z\",\"iskg\":1}],[{\"title\":\"n\"}]]", "打印完成",
                       [](int dpi, double) {
                           // Parts after the first <br> are set in by the width of two characters,
                           // 0.635 cm at 12 points. Each part takes a full line, so the row after
                           // three parts stands at 2.0 cm.
                           const double indent = mm(2, 12) / 10;
                           return QStringList{"select Counter",         "begin", at(dpi, 0, 0.5, r12, "x"), at(dpi, indent, 1.0, r12, "y"),
                                              at(dpi, indent, 1.5, r12, "z"), at(dpi, 0, 2.0, r12, "n"), "end"};
                       }},
            EngineCase{"CentredPartsEachByItsWidth", "[[{\"title\":\"ab<br>abcd\",\"iscenter\":1}]]", "打印完成",
                       [](int dpi, double W) {
                           // Half of the free width in millimetres, divided by 10 for centimetres,
                           // gives the divisor 20. Each part is measured alone, so the shorter
                           // "ab" starts further right than "abcd".
                           return QStringList{"select Counter", "begin", at(dpi, (W - mm(2, 12)) / 20, 0.5, r12, "ab"),
                                              at(dpi, (W - mm(4, 12)) / 20, 1.0, r12, "abcd"), "end"};
                       }},
            EngineCase{"StrikeOutAsTextOrNumberAndBoldWins",
                       "[[{\"title\":\"a\",\"isdel\":\"1\"}],[{\"title\":\"b\",\"isdel\":1}],[{\"title\":\"c\",\"isdel\":1,\"isbold\":1}],"
                       "[{\"title\":\"d\",\"isdel\":\"0\",\"isbold\":true}]]",
                       "打印完成",
                       [](int dpi, double) {
                           // Row d has isdel "0" and must not be struck out, although the key is
                           // present. Its isbold is the JSON value true, which counts like 1.
                           return QStringList{"select Counter",
                                              "begin",
                                              at(dpi, 0, 0.5, "12 strike", "a"),
                                              at(dpi, 0, 1.0, "12 strike", "b"),
                                              at(dpi, 0, 1.5, "12 bold", "c"),
                                              at(dpi, 0, 2.0, "12 bold", "d"),
                                              "end"};
                       }},
            EngineCase{"SeparatorAcrossThePaper", "[[{\"title\":\"---\",\"isline\":1}]]", "打印完成",
                       [](int dpi, double W) {
                           // The cell's own "---" is not printed as it stands; the row is filled
                           // with as many dashes as fit. One dash is 3.175 mm wide here, so 56.06
                           // mm holds 17.65 of them and 17 are drawn.
                           const int n = static_cast<int>(std::floor(W / (mm(20, 12) / 20))); // never past the edge
                           return QStringList{"select Counter", "begin", at(dpi, 0, 0.5, r12, QString(n, QLatin1Char('-'))), "end"};
                       }},
            EngineCase{"NotAnArrayOfRows", "[{\"title\":\"a\"}]", "小票格式错误",
                       [](int, double) { return QStringList{"select Counter"}; }},
            EngineCase{"BrokenText", "[[{\"title\":\"半只\"烤\"鸭\"}]]", "小票格式错误",
                       [](int, double) { return QStringList{"select Counter"}; }}),
        ::testing::Values(203, 300)),
    [](const auto &info) { return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param)); });

TEST(Engine, PrinterAndSettingsMustBeRight)
{
    TRecordingSurface surface(203, 58);
    TPrintSettings s = kSettings;
    // Names are compared exactly, so "counter" does not match the listed "Counter".
    s.printerName = QStringLiteral("counter"); // differs only in case
    EXPECT_EQ(addprint(QStringLiteral("[]"), s, surface), QStringLiteral("请先设置打印机"));
    // The text the settings window shows when no printer is chosen must be refused like any
    // unknown name.
    s.printerName = QStringLiteral("请选择打印机");
    EXPECT_EQ(addprint(QStringLiteral("[]"), s, surface), QStringLiteral("请先设置打印机"));
    EXPECT_TRUE(surface.calls.isEmpty());

    s = kSettings;
    // The size must be a whole number. The empty call list shows that this is checked before the
    // printer is even selected, and the empty layout does not get round it.
    s.size = QStringLiteral("12.5");
    EXPECT_EQ(addprint(QStringLiteral("[]"), s, surface), QStringLiteral("打印设置错误，请在软件设置中设置"));
    EXPECT_TRUE(surface.calls.isEmpty());

    s = kSettings;
    // A column that is not a number counts as 0 and does not stop the job: "x,2" gives columns at
    // 0 and 2 cm.
    s.lieju = QStringLiteral("x,2");
    EXPECT_EQ(addprint(QStringLiteral("[[{\"title\":\"a\"},{\"title\":\"b\"}]]"), s, surface), QStringLiteral("打印完成"));
    // Skips the select and begin entries to compare just the two drawn texts.
    EXPECT_EQ(surface.calls.mid(2, 2), (QStringList{at(203, 0, 0.5, r12, "a"), at(203, 2, 0.5, r12, "b")}));
}

TEST(Engine, LenientCellValues)
{
    const QJsonObject cell{{"a", 2.6}, {"b", true}, {"c", "7"}, {"d", "x"}, {"e", QJsonValue::Null}, {"f", 12.0}};
    // Fractions are rounded and not cut off: 2.6 gives 3.
    EXPECT_EQ(GetSafeInteger(cell, QStringLiteral("a"), 0), 3);
    EXPECT_EQ(GetSafeInteger(cell, QStringLiteral("b"), 0), 1);
    EXPECT_EQ(GetSafeInteger(cell, QStringLiteral("c"), 0), 7);
    // The given default stands in only for a missing key or null. Text that is present but is no
    // number gives 0, not the default 5.
    EXPECT_EQ(GetSafeInteger(cell, QStringLiteral("d"), 5), 0);
    EXPECT_EQ(GetSafeInteger(cell, QStringLiteral("e"), 5), 5);
    EXPECT_EQ(GetSafeInteger(cell, QStringLiteral("none"), 5), 5);
    // A whole number turns into text without decimals, 12.0 as "12", so quantities sent as JSON
    // numbers print cleanly.
    EXPECT_EQ(GetSafeString(cell, QStringLiteral("f"), QString()), QStringLiteral("12"));
    EXPECT_EQ(GetSafeString(cell, QStringLiteral("e"), QStringLiteral("x")), QStringLiteral("x"));
}

} // namespace

namespace {

struct BadSettingCase {
    const char *field;
    const char *value;
    const char *status;
};

// Each case replaces a single field of kSettings, so a refusal can only come from that value.
class EngineSettingsTest : public ::testing::TestWithParam<BadSettingCase> {};

// Layout values that cannot make a ticket are refused before anything prints; a full-width comma
// separates columns like a comma.
TEST_P(EngineSettingsTest, RefusedBeforeAnythingPrints)
{
    TRecordingSurface surface(203, 58);
    TPrintSettings s = kSettings;
    const QString v = QString::fromUtf8(GetParam().value);
    const QString field = QString::fromUtf8(GetParam().field);
    // Any name other than size, top or hg falls through to lieju, so a misspelt field in a case
    // would test the columns instead.
    if (field == QStringLiteral("size"))
        s.size = v;
    else if (field == QStringLiteral("top"))
        s.top = v;
    else if (field == QStringLiteral("hg"))
        s.hg = v;
    else
        s.lieju = v;
    // The row has two cells so that both columns of values such as "0，2" are needed; were the
    // full-width comma not a separator, there would be one column for two cells.
    EXPECT_EQ(addprint(QStringLiteral("[[{\"title\":\"a\"},{\"title\":\"b\"}]]"), s, surface), QString::fromUtf8(GetParam().status));
    // The successful case does begin a document, so only refusals are checked for its absence. A
    // select entry may still be there, since the paper width is needed to judge a column such as
    // 9.5 cm.
    if (QString::fromUtf8(GetParam().status) != kPrintDone) {
        EXPECT_FALSE(surface.calls.contains(QStringLiteral("begin")));
    }
}

INSTANTIATE_TEST_SUITE_P(Values, EngineSettingsTest,
                         ::testing::Values(BadSettingCase{"size", "0", "打印设置错误，请在软件设置中设置"},
                                           BadSettingCase{"size", "-3", "打印设置错误，请在软件设置中设置"},
                                           BadSettingCase{"top", "-0.5", "打印设置错误，请在软件设置中设置"},
                                           BadSettingCase{"top", "1e308", "打印设置错误，请在软件设置中设置"},
                                           BadSettingCase{"hg", "-1", "打印设置错误，请在软件设置中设置"},
                                           BadSettingCase{"lieju", "0,-2", "打印设置错误，请在软件设置中设置"},
                                           BadSettingCase{"lieju", "0,9.5", "打印设置错误，请在软件设置中设置"}, // past 58 mm paper
                                           BadSettingCase{"lieju", "0，2", "打印完成"}));

} // namespace

namespace {

// A paper with a length: a roll (cut to the ticket) or a sheet (further pages).
class TPagedSurface : public TRecordingSurface {
public:
    // Keeps its own copy of the resolution, because the one in TRecordingSurface is private.
    TPagedSurface(int dpi, double widthMm, double heightMm, bool roll) : TRecordingSurface(dpi, widthMm), FHeight(heightMm), FRoll(roll), FDpi(dpi) {}
    int pageHeightDots() override { return static_cast<int>(std::lround(FHeight / 25.4 * FDpi)); }
    bool isRoll() override { return FRoll; }
    // Only noted; pageHeightDots goes on returning the original length, so tests read the
    // requested cut from the call list.
    void setPageHeightDots(int dots) override { calls << QStringLiteral("length %1").arg(dots); }
    bool newPage() override
    {
        calls << QStringLiteral("page");
        return true;
    }

private:
    double FHeight;
    bool FRoll;
    int FDpi;
};

QString longTicket(int lines)
{
    // Each dish row ends with a comma and the total row closes the array, so the JSON is valid for
    // any count. Dishes cost 10.00 each: 70 of them give 700.00.
    QString rows = QStringLiteral("[");
    for (int i = 1; i <= lines; ++i)
        rows += QStringLiteral("[{\"title\":\"菜%1\"},{\"title\":\"1\"},{\"title\":\"10.00\"}],").arg(i);
    rows += QStringLiteral("[{\"title\":\"合计：￥%1.00\"}]]").arg(lines * 10);
    return rows;
}

TEST(EnginePages, ALongTicketContinuesOnTheNextSheetAndARollIsCutToIt)
{
    // Seventy dishes at 0.5 cm need 35 cm, more than the 29.7 cm sheet, so at least one further
    // page is required.
    TPagedSurface sheet(203, 210, 297, false);
    ASSERT_EQ(addprint(longTicket(70), kSettings, sheet), kPrintDone);
    EXPECT_GE(sheet.calls.count(QStringLiteral("page")), 1);
    EXPECT_EQ(sheet.calls.filter(QStringLiteral("] 菜")).size(), 70); // every line
    EXPECT_EQ(sheet.calls.filter(QStringLiteral("合计：￥700.00")).size(), 1);
    for (const QString &c : sheet.calls) {
        // Only drawn texts contain a comma here. The y value stands between the first comma and
        // the next blank, so "0,40 [...]" gives 40. It must lie above the sheet's end on whichever
        // page it is drawn.
        if (c.contains(QLatin1Char(',')) && !c.startsWith(QStringLiteral("select"))) {
            EXPECT_LT(c.section(QLatin1Char(','), 1).section(QLatin1Char(' '), 0, 0).toInt(), sheet.pageHeightDots()) << c.toStdString();
        }
    }

    TPagedSurface roll(203, 80, 3000, true);
    ASSERT_EQ(addprint(longTicket(70), kSettings, roll), kPrintDone);
    EXPECT_EQ(roll.calls.count(QStringLiteral("page")), 0);
    const int at = static_cast<int>(roll.calls.indexOf(QStringLiteral("begin")));
    ASSERT_GT(at, 0);
    ASSERT_TRUE(roll.calls[at - 1].startsWith(QStringLiteral("length "))); // set before the page begins
    // Drops the seven characters of "length " to leave the number of dots.
    const int length = roll.calls[at - 1].mid(7).toInt();
    // The total is the last row of the ticket, so its y is the lowest one drawn.
    const int lastY = roll.calls.filter(QStringLiteral("合计")).first().section(QLatin1Char(','), 1).section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_GT(length, lastY); // the whole ticket is on the roll
}

TEST(EnginePages, ALongNameWrapsInsideItsColumn)
{
    TRecordingSurface surface(203, 80);
    // At 12 points the name is 127 mm wide, far more than its column of 31 mm.
    const QString name(40, QChar(0x83DC)); // 40 × 菜
    ASSERT_EQ(addprint(QStringLiteral("[[{\"title\":\"%1\"},{\"title\":\"2\"},{\"title\":\"59.60\"}]]").arg(name), kSettings, surface), kPrintDone);
    const QStringList drawn = surface.calls.filter(QStringLiteral("] 菜"));
    ASSERT_GT(drawn.size(), 1);
    QString joined;
    for (const QString &d : drawn) {
        joined += d.section(QStringLiteral("] "), 1);
        // The limit is the 31 mm up to the second column less a gap of 1 mm; the 0.01 absorbs
        // rounding in the floating-point sums. Nine characters take 28.6 mm and fit, ten would
        // take 31.75 mm.
        EXPECT_LE(mm(static_cast<int>(d.section(QStringLiteral("] "), 1).size()), 12), 31.0 - 1.0 + 0.01) << d.toStdString();
    }
    // Joined again, the pieces must give the whole name, so wrapping neither loses nor repeats a
    // character.
    EXPECT_EQ(joined, name);
    // The other cells of a wrapped row are drawn once, not again beside each piece of the name.
    EXPECT_EQ(surface.calls.filter(QStringLiteral("] 59.60")).size(), 1);
    EXPECT_EQ(surface.calls.filter(QStringLiteral("] 2")).size(), 1);
}

} // namespace
