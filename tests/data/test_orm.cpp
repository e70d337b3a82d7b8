/*
 * Runs the query builder against a real program database and checks the rows it leaves, the SQL it
 * records and the paging state it reports. The fixture makes the schema, opens one connection and
 * fills qor_desk with numbered rows, so expected titles, sums and page limits can be worked out
 * from the row number. Two parameterised suites take tables of cases for statements and pages; the
 * single tests cover quoting, failures, conditions that persist, and callbacks. A builder keeps
 * its condition, order and page between calls, so the order of calls within a test matters.
 */
#include "data/query_builder.h"
#include "data/schema.h"
#include "common/paths.h"
#include "testsupport.h"

#include <memory>

namespace {

class ORMTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        // The schema has to exist before the connection opens, since the tests use qor_desk at
        // once.
        ASSERT_TRUE(createProgramSchema());
        db = openProgramDb();
    }
    // Adds rows 1 to n in one transaction. Every %1 takes the same number, so i = 3 gives title
    // T3, sort 3 and price 3.5. Columns not named keep their defaults, and several cases count on
    // nums, stat and cid being 0.
    void addDesks(int n)
    {
        TUnitOfWork trans(*db);
        for (int i = 1; i <= n; ++i)
            db->ExecSQL(QStringLiteral("INSERT INTO qor_desk (title, sort, price) VALUES ('T%1', %1, %1.5)").arg(i));
        trans.commit();
    }
    // Counts on the connection directly, without the builder, so a check does not disturb LastSQL
    // or the builder's condition. The condition text is pasted in as it stands; the default 1=1
    // counts the whole table.
    qint64 rows(const QString &where = QStringLiteral("1=1"))
    {
        return db->GetTable(QStringLiteral("SELECT COUNT(*) FROM qor_desk WHERE ") + where).FieldAsInteger(0);
    }

    std::unique_ptr<TDatabase> db;
};

// --- what the builder's statements do ------------------------------------------------------------

struct StatementCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char *name;
    int rows; // T1…Tn with sort i and price i.5 before the case runs
    std::function<QString(TQueryBuilder &, TDatabase &)> run; // what the statement did, as text
    // The text that run must return, in UTF-8 because some cases hold Chinese titles.
    const char *did;
};

// The titles of a result's rows, in order.
QString titles(const TTablePtr &t)
{
    // A null result gets its own text, so it can't pass for a result without rows, which gives an
    // empty string.
    if (!t)
        return QStringLiteral("<failed>");
    QStringList out;
    // Reading moves the result's cursor to the end, so a result can be listed only once.
    for (; !t->Eof(); t->Next())
        out << TQueryBuilder::GetFieldAsString(t.get(), QStringLiteral("title"));
    return out.join(QLatin1Char(','));
}

QString col(TDatabase &db, const QString &sql)
{
    // Gives the first column of the first row, which is why callers join several values into one
    // with || in the SQL.
    return db.GetTable(sql).FieldAsString(0);
}

// Takes the database from ORMTest and the case from GetParam, so each case starts with its own
// freshly made schema.
class ORMStatementTest : public ORMTest, public ::testing::WithParamInterface<StatementCase> {};

TEST_P(ORMStatementTest, DoesWhatItSays)
{
    addDesks(GetParam().rows);
    TQueryBuilder orm(*db, QStringLiteral("qor_desk"));
    EXPECT_EQ(GetParam().run(orm, *db), QString::fromUtf8(GetParam().did));
}

// Month, day, minute and second are single digits, so the stored text shows whether they are
// padded: 2024-05-01 13:05:09.
const QDateTime kWhen(QDate(2024, 5, 1), QTime(13, 5, 9));

INSTANTIATE_TEST_SUITE_P(
    Statements, ORMStatementTest,
    ::testing::Values(
        StatementCase{"Select", 3, [](TQueryBuilder &o, TDatabase &) { return titles(o.Select()); }, "T1,T2,T3"},
        StatementCase{"WhereOrderSelect", 6,
                      [](TQueryBuilder &o, TDatabase &) { return titles(o.Where(QStringLiteral("sort>3")).Order(QStringLiteral("sort DESC")).Select()); },
                      "T6,T5,T4"},
        StatementCase{"FirstIsOneRow", 6, [](TQueryBuilder &o, TDatabase &) { return titles(o.Where(QStringLiteral("sort>=3")).First()); }, "T3"},
        StatementCase{"FindFollowsTheOrder", 6, [](TQueryBuilder &o, TDatabase &) { return titles(o.Order(QStringLiteral("id desc")).Find()); }, "T6"},
        StatementCase{"WhereFormat", 6,
                      [](TQueryBuilder &o, TDatabase &) { return titles(o.Where(QStringLiteral("cid=%d and title=%s"), 0, "'T2'").Select()); }, "T2"},
        StatementCase{"AddStoresEveryKind", 0,
                      [](TQueryBuilder &o, TDatabase &db) {
                          // One value of each kind: text with a quote, a whole number, a fraction,
                          // a bool stored as 1 and a date and time stored as text.
                          o.Add(TRecord{{"title", "O'Neil"}, {"nums", 4}, {"price", 12.5}, {"istest", true}, {"bh", kWhen}});
                          return col(db, QStringLiteral("SELECT title || '|' || nums || '|' || price || '|' || istest || '|' || bh FROM qor_desk"));
                      },
                      "O'Neil|4|12.5|1|2024-05-01 13:05:09"},
        StatementCase{"AddKeepsTheShortestNumber", 0,
                      [](TQueryBuilder &o, TDatabase &db) {
                          // In binary, 0.1 + 0.2 is 0.30000000000000004. The comparison with 0.3
                          // below holds only if the number is written in a shorter form, as 0.3.
                          o.Add(TRecord{{"price", 0.1 + 0.2}, {"yj", 0.00001}, {"nums", false}});
                          // The third argument separates rows and the fourth columns. With no
                          // column separator the two flags and nums, where false became 0, read as
                          // 110.
                          return joinRows(db, QStringLiteral("SELECT CASE WHEN price = 0.3 THEN 1 ELSE 0 END, CASE WHEN yj = 0.00001 THEN 1 ELSE 0 END, nums FROM qor_desk"), QStringLiteral(","), QString());
                      },
                      "110"},
        StatementCase{"SaveChangesTheRowsOfTheCondition", 3,
                      [](TQueryBuilder &o, TDatabase &db) {
                          o.Where(QStringLiteral("sort=2")).Save(TRecord{{"title", "二号"}, {"stat", 1}});
                          return joinRows(db, QStringLiteral("SELECT title, stat FROM qor_desk ORDER BY id"));
                      },
                      "T1:0,二号:1,T3:0"},
        StatementCase{"SetField", 2,
                      [](TQueryBuilder &o, TDatabase &db) {
                          o.Where(QStringLiteral("sort=2")).SetField(QStringLiteral("price"), 0.0);
                          return joinRows(db, QStringLiteral("SELECT price FROM qor_desk ORDER BY id"));
                      },
                      "1.5,0"},
        StatementCase{"SetInc", 2,
                      [](TQueryBuilder &o, TDatabase &db) {
                          // A negative step counts down: nums starts at 0 and ends at -3, while
                          // the row outside the condition stays 0.
                          o.Where(QStringLiteral("sort=2")).SetInc(QStringLiteral("nums"), -3);
                          return joinRows(db, QStringLiteral("SELECT nums FROM qor_desk ORDER BY id"));
                      },
                      "0,-3"},
        StatementCase{"Delete", 4,
                      [](TQueryBuilder &o, TDatabase &db) {
                          o.Where(QStringLiteral("sort IN (1, 3)")).Delete();
                          return joinRows(db, QStringLiteral("SELECT title FROM qor_desk ORDER BY id"));
                      },
                      "T2,T4"},
        StatementCase{"CountOfTheCondition", 6, [](TQueryBuilder &o, TDatabase &) { return QString::number(o.Where(QStringLiteral("sort>4")).Count()); }, "2"},
        StatementCase{"CountColumn", 6, [](TQueryBuilder &o, TDatabase &) { return QString::number(o.Count(QStringLiteral("id"))); }, "6"},
        StatementCase{"MaxAndMin", 6,
                      [](TQueryBuilder &o, TDatabase &) {
                          // The maximum is taken before Where is called, because a condition stays
                          // on the builder and would apply to this call too. Over all six rows it
                          // is 6; with sort>2 the minimum is 3.
                          const QString max = o.Max(QStringLiteral("sort")).toString();
                          return max + QLatin1Char('/') + o.Where(QStringLiteral("sort>2")).Min(QStringLiteral("sort")).toString();
                      },
                      "6/3"},
        StatementCase{"SumStripsBackticksAndSemicolons", 3,
                      [](TQueryBuilder &o, TDatabase &) { return QString::number(o.Sum(QStringLiteral("`price`;"))); }, "7.5"},
        StatementCase{"SecondPageOfTheCondition", 45,
                      [](TQueryBuilder &o, TDatabase &) {
                          // Of 45 rows, sorts 21 to 45 match, which is 25 records. Pages count
                          // from 0 and hold 20, so page 1 starts after sort 40 and shows T41 to
                          // T45.
                          o.Where(QStringLiteral("deleted=0 AND sort>20")).Order(QStringLiteral("sort ASC"));
                          // This statement has no condition of its own, yet the total is 25 and
                          // not 45: the builder adds its condition to it.
                          o.SetCountSQL(QStringLiteral("SELECT COUNT(*) FROM qor_desk"));
                          const QString page = titles(o.GoToPage(1));
                          return page + QStringLiteral(" of ") + QString::number(o.TotalRecords());
                      },
                      "T41,T42,T43,T44,T45 of 25"},
        StatementCase{"PageOfABaseStatement", 25,
                      [](TQueryBuilder &o, TDatabase &) {
                          // The base statement replaces SELECT * and brings its own condition.
                          // Five of the 25 sorts divide by 5, and only the two named columns come
                          // back.
                          o.SetBaseSQL(QStringLiteral("SELECT id, title FROM qor_desk WHERE sort % 5 = 0"));
                          TTablePtr t = o.LoadPage();
                          const QString rows = titles(t);
                          return rows + QStringLiteral(" in ") + QString::number(t ? t->ColCount() : -1) + QStringLiteral(" columns");
                      },
                      "T5,T10,T15,T20,T25 in 2 columns"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- results ---------------------------------------------------------------------------------

TEST_F(ORMTest, WritesStoreExactlyWhatWasTyped)
{
    TQueryBuilder orm(*db, QStringLiteral("qor_desk"));
    // Holds a quote followed by a whole statement. Stored correctly it is only text: the quote is
    // doubled in the SQL and comes back single.
    const QString hostile = QStringLiteral("x'); DROP TABLE qor_desk; --");
    const qint64 id = orm.AddAndGetID(TRecord{{"title", "O'Neil"}, {"bh", hostile}, {"price", 3.335}});
    ASSERT_GT(id, 0);
    EXPECT_EQ(orm.LastSQL(), QStringLiteral("INSERT INTO qor_desk (title, bh, price) VALUES ('O''Neil', 'x''); DROP TABLE qor_desk; --', 3.335)"));

    auto t = orm.Where(QStringLiteral("id=%d"), id).First();
    ASSERT_TRUE(t);
    EXPECT_EQ(TQueryBuilder::GetFieldAsString(t.get(), QStringLiteral("title")), QStringLiteral("O'Neil"));
    EXPECT_EQ(TQueryBuilder::GetFieldAsString(t.get(), QStringLiteral("bh")), hostile);
    EXPECT_DOUBLE_EQ(TQueryBuilder::GetFieldAsDouble(t.get(), QStringLiteral("price")), 3.335);

    // The same check for the two ways of changing a row, Save and SetField, whose texts also carry
    // quotes.
    EXPECT_TRUE(orm.Where(QStringLiteral("id=%d"), id).Save(TRecord{{"title", "a'; DELETE FROM qor_desk; --"}}));
    orm.Where(QStringLiteral("id=%d"), id).SetField(QStringLiteral("fwy"), QStringLiteral("小'王"));
    t = orm.Where(QStringLiteral("id=%d"), id).First();
    EXPECT_EQ(TQueryBuilder::GetFieldAsString(t.get(), QStringLiteral("title")), QStringLiteral("a'; DELETE FROM qor_desk; --"));
    EXPECT_EQ(TQueryBuilder::GetFieldAsString(t.get(), QStringLiteral("fwy")), QStringLiteral("小'王"));
    // One row shows that the table is still there and that no text ran as a statement.
    EXPECT_EQ(rows(), 1);
}

TEST_F(ORMTest, WritesReportFailure)
{
    TQueryBuilder orm(*db, QStringLiteral("qor_desk"));
    // Starts at a value no failure gives, so the -1 checked below must have been written by Add
    // before the exception left it.
    qint64 id = 99;
    // The database's refusal is raised, as from the connection; LastSQL keeps the statement.
    try {
        orm.Add(TRecord{{"nosuch", 1}}, id);
        ADD_FAILURE() << "a write the database refused was not raised";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.failure(), TDbFailure::Other);
        EXPECT_EQ(orm.LastFailure(), TDbFailure::Other);
    }
    EXPECT_EQ(id, -1);
    EXPECT_EQ(orm.LastSQL(), QStringLiteral("INSERT INTO qor_desk (nosuch) VALUES (1)"));
    // Unlike the unknown column above, this failure comes back as -1 and raises nothing, though
    // LastSQL still holds the statement.
    EXPECT_EQ(orm.AddAndGetID(TRecord{{"title", nullptr}}), -1); // a null renders as nothing: invalid
    EXPECT_EQ(orm.LastSQL(), QStringLiteral("INSERT INTO qor_desk (title) VALUES ()"));
    EXPECT_FALSE(orm.Add(TRecord{}));
    EXPECT_EQ(rows(), 0);

    // Reads of a table that does not exist raise as well, so a caller can't mistake the failure
    // for an empty table or a zero.
    TQueryBuilder missing(*db, QStringLiteral("qor_nosuch"));
    EXPECT_THROW(missing.Select(), EDatabaseError);
    EXPECT_THROW(missing.LoadPage(), EDatabaseError);
    EXPECT_THROW(missing.Count(), EDatabaseError);
    EXPECT_THROW(missing.Max(QStringLiteral("id")), EDatabaseError);
    EXPECT_THROW(missing.Sum(QStringLiteral("id")), EDatabaseError);
    // Delete needs a condition here: without one it would return false before reaching the
    // database.
    EXPECT_THROW(missing.Where(QStringLiteral("id=1")).Delete(), EDatabaseError);
}

// Writes without a condition never run, so a whole table can never be changed through the builder.
TEST_F(ORMTest, WritesWithoutConditionRunNothing)
{
    addDesks(3);
    TQueryBuilder orm(*db, QStringLiteral("qor_desk"));
    // Gives LastSQL a known text; the refused writes below must leave it as it is.
    orm.Select();
    const QString before = orm.LastSQL();
    EXPECT_FALSE(orm.Save(TRecord{{"title", "x"}}));
    orm.SetField(QStringLiteral("title"), QStringLiteral("x"));
    orm.SetInc(QStringLiteral("nums"), 1);
    EXPECT_FALSE(orm.Delete());
    EXPECT_EQ(orm.LastSQL(), before);
    // All three rows must still match: a Save or SetField that ran would have changed the titles,
    // a SetInc nums, and a Delete the count.
    EXPECT_EQ(rows(QStringLiteral("title LIKE 'T%' AND nums=0")), 3);

    // An empty record with a condition does not run either.
    EXPECT_FALSE(orm.Where(QStringLiteral("id=1")).Save(TRecord{}));
    // Delete succeeds even when no row matched.
    EXPECT_TRUE(orm.Where(QStringLiteral("istest=1")).Delete());
    EXPECT_EQ(rows(), 3);
}

TEST_F(ORMTest, ConditionStaysUntilReplaced)
{
    addDesks(6);
    TQueryBuilder orm(*db, QStringLiteral("qor_desk"));
    EXPECT_TRUE(orm.Where(QStringLiteral("id=5")).Delete());
    // Where is not called again, so the condition of the Delete still applies. Its row is gone,
    // which gives a valid result with no rows, not a null one.
    auto t = orm.Select();
    EXPECT_EQ(orm.LastSQL(), QStringLiteral("SELECT * FROM qor_desk WHERE id=5"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->RowCount(), 0);
    // An empty condition lifts the old one, so Count sees the five rows left of six.
    orm.SetSearchCondition(QString());
    EXPECT_EQ(orm.Count(), 5);
}

TEST_F(ORMTest, AggregatesOverEmptyAndFilledTables)
{
    TQueryBuilder orm(*db, QStringLiteral("qor_desk"));
    EXPECT_EQ(orm.Count(), 0);
    EXPECT_EQ(orm.Sum(QStringLiteral("price")), 0.0);
    // SQL's MAX over no rows is NULL; the builder hands back a whole-number 0 instead, so callers
    // need no check for an invalid value.
    const QVariant emptyMax = orm.Max(QStringLiteral("sort"));
    EXPECT_EQ(emptyMax.typeId(), QMetaType::LongLong);
    EXPECT_EQ(emptyMax.toLongLong(), 0);

    addDesks(4); // sort 1..4, price 1.5..4.5
    EXPECT_EQ(orm.Count(), 4);
    EXPECT_EQ(orm.Count(QStringLiteral("id")), 4);
    EXPECT_EQ(orm.Max(QStringLiteral("sort")).toLongLong(), 4);
    EXPECT_EQ(orm.Min(QStringLiteral("sort")).toLongLong(), 1);
    EXPECT_DOUBLE_EQ(orm.Sum(QStringLiteral("price")), 12.0);
    EXPECT_DOUBLE_EQ(orm.Sum(QStringLiteral("sort")), 10.0); // whole numbers still sum as floating
    // Text is compared character by character, so T4 is the largest only while the numbers have
    // one digit; T10 would sort before T4.
    EXPECT_EQ(orm.Max(QStringLiteral("title")).toString(), QStringLiteral("T4"));
}

// --- paging -----------------------------------------------------------------------------------

struct PageCase {
    int rows;
    // Counted from 0 and allowed to lie outside the pages; page below is where the builder ends
    // up.
    int goTo;
    // Rows divided by 20, rounded up: 20 rows make 1 page, 21 make 2 and none make 0.
    int pages;
    int page;
    int rowsOnPage;
    bool canPrev;
    bool canNext;
    // Shows the page counted from 1, so an empty table reads as page 1 of 0.
    const char *info;
};

class ORMPageTest : public ORMTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(ORMPageTest, PagesAreCountedAndClamped)
{
    const PageCase &c = GetParam();
    addDesks(c.rows);
    TQueryBuilder orm(*db, QStringLiteral("qor_desk"));
    orm.Order(QStringLiteral("sort ASC"));
    // The page is clamped after counting. With 45 rows there are pages 0 to 2, so asking for 7
    // gives page 2 with 5 rows, and -2 gives page 0.
    auto t = orm.GoToPage(c.goTo);
    ASSERT_TRUE(t);
    EXPECT_EQ(orm.TotalRecords(), c.rows);
    EXPECT_EQ(orm.TotalPages(), c.pages);
    EXPECT_EQ(orm.CurrentPage(), c.page);
    EXPECT_EQ(t->RowCount(), c.rowsOnPage);
    EXPECT_EQ(orm.CanPrevPage(), c.canPrev);
    EXPECT_EQ(orm.CanNextPage(), c.canNext);
    EXPECT_EQ(orm.GetPageInfo(), QString::fromUtf8(c.info));
    EXPECT_TRUE(orm.LastSQL().endsWith(QStringLiteral("LIMIT 20 OFFSET %1").arg(c.page * 20)));
    // An empty page has no row to read. Otherwise the first title follows from the offset: page 2
    // skips 40 rows and starts at T41.
    if (c.rowsOnPage > 0) {
        EXPECT_EQ(t->FieldAsString(t->FieldIndex(QStringLiteral("title"))), QStringLiteral("T%1").arg(c.page * 20 + 1));
    }
}

// The row counts sit around the page size: none, exactly one page, one row more, and a last page
// partly filled.
INSTANTIATE_TEST_SUITE_P(Pages, ORMPageTest,
                         ::testing::Values(PageCase{0, 0, 0, 0, 0, false, false, "第 1/0 页，共 0 条记录"},
                                           PageCase{0, 3, 0, 0, 0, false, false, "第 1/0 页，共 0 条记录"},
                                           PageCase{20, 0, 1, 0, 20, false, false, "第 1/1 页，共 20 条记录"},
                                           PageCase{21, 0, 2, 0, 20, false, true, "第 1/2 页，共 21 条记录"},
                                           PageCase{21, 1, 2, 1, 1, true, false, "第 2/2 页，共 21 条记录"},
                                           PageCase{45, 7, 3, 2, 5, true, false, "第 3/3 页，共 45 条记录"},
                                           PageCase{45, -2, 3, 0, 20, false, true, "第 1/3 页，共 45 条记录"}));

TEST_F(ORMTest, PageMovesAndEvents)
{
    addDesks(45);
    TQueryBuilder orm(*db, QStringLiteral("qor_desk"));
    QStringList calls;
    // The list is the builder's own, read later through DataList. Both handlers write to calls,
    // which records the order in which they run.
    orm.OnLoadData = [&](TQueryBuilder *, const QString &sql, QVariantList &list) {
        EXPECT_TRUE(list.isEmpty()); // cleared before each load
        list << sql;
        calls << QStringLiteral("load ") + sql;
    };
    orm.OnUpdateUI = [&](TQueryBuilder *, int records, int pages, int page) {
        calls << QStringLiteral("ui %1 %2 %3").arg(records).arg(pages).arg(page);
    };
    orm.Order(QStringLiteral("sort"));
    orm.SetCountSQL(QStringLiteral("SELECT COUNT(*) FROM qor_desk"));
    orm.SetSearchCondition(QStringLiteral("sort>5"));

    ASSERT_TRUE(orm.LastPage()); // with no load yet, the last page is -1: clamped to 0
    EXPECT_EQ(orm.CurrentPage(), 0);
    // The first load counted 40 rows with sort>5, which is two pages, so the last page is now 1.
    ASSERT_TRUE(orm.LastPage());
    EXPECT_EQ(orm.CurrentPage(), 1);
    EXPECT_EQ(orm.DataList().size(), 1);
    // At the end the move is refused without a load, so neither handler runs; PrevPage below does
    // the same on page 0.
    EXPECT_FALSE(orm.NextPage());
    const QString afterLast = orm.LastSQL();
    ASSERT_TRUE(orm.PrevPage());
    EXPECT_NE(orm.LastSQL(), afterLast);
    EXPECT_FALSE(orm.PrevPage());
    ASSERT_TRUE(orm.NextPage());
    ASSERT_TRUE(orm.FirstPage());
    EXPECT_EQ(calls.first(), QStringLiteral("load SELECT * FROM qor_desk WHERE sort>5 ORDER BY sort LIMIT 20 OFFSET 0"));
    EXPECT_EQ(calls.mid(1, 3), (QStringList{"ui 40 2 0", "load SELECT * FROM qor_desk WHERE sort>5 ORDER BY sort LIMIT 20 OFFSET 20", "ui 40 2 1"}));
    // Five moves loaded a page, two of LastPage and one each of PrevPage, NextPage and FirstPage,
    // and each made one load and one ui entry.
    EXPECT_EQ(calls.size(), 10);

    // A count handler answers instead of the count statement, given the condition.
    QString seen;
    orm.OnGetTotalCount = [&](TQueryBuilder *, const QString &condition) {
        seen = condition;
        return 3;
    };
    auto t = orm.LoadPage();
    EXPECT_EQ(seen, QStringLiteral("sort>5"));
    EXPECT_EQ(orm.TotalPages(), 1);

    orm.SetPerPage(10);
    EXPECT_EQ(orm.PerPage(), 10);
    // A page size of 0 is ignored and the 10 stays.
    orm.SetPerPage(0);
    EXPECT_EQ(orm.PerPage(), 10);
    orm.SetCurrentPage(9);
    EXPECT_EQ(orm.CurrentPage(), 0); // one page of 3 records
    // Page sets the page size, not the page number: 5 becomes the rows per page and the current
    // page stays 0.
    orm.Page(5);
    EXPECT_EQ(orm.PerPage(), 5);
    EXPECT_EQ(orm.CurrentPage(), 0);
}

} // namespace
