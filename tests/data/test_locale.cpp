/*
 * Checks that number texts written, parsed and stored in SQLite keep "." as the decimal mark while
 * the C library and Qt both default to German. The fixture switches both locales after the program
 * folder is set up and puts them back afterwards. The test first proves that the comma is in
 * force, then goes from the plain conversions to an insert, a filter and a sum.
 */
#include "data/query_builder.h"
#include "data/schema.h"
#include "common/time_and_numbers.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "testsupport.h"

#include <QLocale>

#include <clocale>
#include <cstdio>

namespace {

// Under a comma-decimal locale, both the C library's and Qt's default, every number text the
// program writes or reads still uses ".".
class CommaLocaleTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        const char *was = std::setlocale(LC_ALL, nullptr);
        // Copied into a string because the pointer from setlocale may point to storage that the
        // next call overwrites.
        FOldC = was ? was : "C";
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed here (scripts/deps generates it)";
        FOldQt = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // TearDown also runs after a skip, so the flag keeps it from restoring locales that were
        // not switched.
        FChanged = true;
    }
    void TearDown() override
    {
        if (FChanged) {
            std::setlocale(LC_ALL, FOldC.c_str());
            QLocale::setDefault(FOldQt);
        }
    }

    std::string FOldC;
    QLocale FOldQt;
    bool FChanged = false;
};

TEST_F(CommaLocaleTest, NumberTextsIgnoreTheLocale)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    ASSERT_STREQ(buf, "1,5"); // the locales really are in force
    ASSERT_EQ(QLocale().toString(1.5), QStringLiteral("1,5"));

    EXPECT_EQ(FloatToStrG(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(FormatPno(3.14159, 2), QStringLiteral("3.14"));
    EXPECT_DOUBLE_EQ(SafeStrToFloat(QStringLiteral("12.5")), 12.5);
    EXPECT_DOUBLE_EQ(SafeStrToFloat(QStringLiteral("12,5")), 12.5);
    EXPECT_TRUE(IsNumeric(QStringLiteral("1.0")));

    ASSERT_TRUE(AutoCreateTable(sqlitename));
    TFileDatabase db(sqlitename);
    TQueryBuilder orm(db, QStringLiteral("qor_desk"));
    ASSERT_TRUE(orm.Add(TRecord{{"price", 1234.5}, {"yj", 0.25}}));
    EXPECT_EQ(orm.LastSQL(), QStringLiteral("INSERT INTO qor_desk (price, yj) VALUES (1234.5, 0.25)"));
    // 1234.5 passes this bound only if both decimals reached SQLite as numbers.
    auto t = orm.Where(QStringLiteral("price > 1234.4")).First();
    EXPECT_EQ(TQueryBuilder::GetFieldAsString(t.get(), QStringLiteral("price")), QStringLiteral("1234.5"));
    EXPECT_DOUBLE_EQ(orm.Sum(QStringLiteral("yj")), 0.25);
}

} // namespace
