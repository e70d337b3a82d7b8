/*
 * Runs the sample data functions on a fresh program database and checks the message they return
 * and the rows they leave. The question to the user is replaced by a callback that gives a fixed
 * answer and counts how often it is asked, and the clock is fixed so that addtime can be compared
 * exactly. The tests go through acceptance, refusal, data already present and an insert that
 * fails.
 */
#include "data/query_builder.h"
#include "data/schema.h"
#include "common/time_and_numbers.h"
#include "common/paths.h"
#include "testsupport.h"

namespace {

class SampleDataTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        ASSERT_TRUE(AutoCreateTable(sqlitename));
        // The same number is expected in addtime below.
        setClock([] { return QDateTime::fromSecsSinceEpoch(1714539909); });
    }
    void TearDown() override { setClock({}); }
    QString col(const QString &sql)
    {
        // Each helper opens the file for one statement and closes it again, so the fixture holds
        // no connection while the sample data is written.
        TFileDatabase db(sqlitename);
        return db.GetTable(sql).FieldAsString(0);
    }
    void exec(const QString &sql)
    {
        TFileDatabase db(sqlitename);
        db.ExecSQL(sql);
    }
    int asks = 0;
    // Makes the user's answer. The callback counts in this fixture, so it must not outlive the
    // test.
    std::function<bool()> say(bool ok)
    {
        return [this, ok] {
            ++asks;
            return ok;
        };
    }
};

TEST_F(SampleDataTest, AcceptedOfferAddsTablesAndDishes)
{
    EXPECT_EQ(AddTestData(say(true)), QStringLiteral("测试数据添加完成！"));
    // One question covers both the tables and the dishes.
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_desk WHERE istest=1 AND stat=0 AND cid=0 AND nums=0")), QStringLiteral("20"));
    EXPECT_EQ(col(QStringLiteral("SELECT title || '|' || bh || '|' || sort || '|' || price || '|' || addtime FROM qor_desk ORDER BY id LIMIT 1")),
              QStringLiteral("桌位01|01|1|0.0|1714539909"));
    EXPECT_EQ(col(QStringLiteral("SELECT title || '|' || bh FROM qor_desk WHERE sort=20")), QStringLiteral("桌位20|20"));
    EXPECT_EQ(col(QStringLiteral("SELECT group_concat(title || ':' || price || ':' || cid, ',') FROM (SELECT * FROM qor_caipin WHERE sort IN (1, 6, 18) ORDER BY sort)")),
              QStringLiteral("乐山钵钵鸡:58.8:1,印象毛血旺(大份):56.0:1,香辣虾:46.0:3"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_caipin WHERE istest=1 AND iszk=1 AND stock=0 AND stat=0 AND titleen='' AND addtime=1714539909")),
              QStringLiteral("20"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_caipin_sku")), QStringLiteral("0"));
}

TEST_F(SampleDataTest, OutcomesWithoutAdding)
{
    EXPECT_EQ(AddTestData(say(false)), QStringLiteral("用户取消添加体验数据"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_desk")), QStringLiteral("0"));

    // The row is marked deleted yet still counts as existing data, so the offer is not made.
    exec(QStringLiteral("INSERT INTO qor_desk (title, deleted) VALUES ('旧', 1)"));
    EXPECT_EQ(AddTestData(say(true)), QStringLiteral("系统中已存在基础数据（当前有 1 个桌位）"));
    // Still 1, from the refused offer: the second call returned without asking.
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(AddTestDeskData(), QStringLiteral("数据库中已有 1 个桌位，无需添加"));
}

TEST_F(SampleDataTest, DishesAlreadyThereOnlyTablesAdded)
{
    // Dishes alone do not stop the offer; only an existing table does.
    exec(QStringLiteral("INSERT INTO qor_caipin (title) VALUES ('招牌菜')"));
    EXPECT_EQ(AddTestData(say(true)), QStringLiteral("测试数据添加完成！"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_desk")), QStringLiteral("20"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_caipin")), QStringLiteral("1"));
    EXPECT_EQ(AddTestCaipinData(), QStringLiteral("数据库中已有菜品数据，无需添加"));
}

TEST_F(SampleDataTest, FailedInsertIsTheResult)
{
    exec(QStringLiteral("DROP TABLE qor_caipin"));
    exec(QStringLiteral("CREATE TABLE qor_caipin (id INTEGER PRIMARY KEY, title VARCHAR(9))")); // an old table without the columns
    // The tables go in first, then the first dish fails and its title ends the message.
    EXPECT_EQ(AddTestData(say(true)), QStringLiteral("插入菜品数据失败: 乐山钵钵鸡"));
    EXPECT_EQ(col(QStringLiteral("SELECT count(*) FROM qor_desk")), QStringLiteral("20")); // the tables stay
}

} // namespace
