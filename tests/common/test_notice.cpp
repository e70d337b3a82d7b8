/*
 * Checks the timed notice panel, the scripted prompts and the helpers for text and column widths.
 * The notice tests call laymsg, read the panel and timer back through accessors, and call
 * TimermsgTimer themselves, so a countdown is stepped by hand instead of waited for. Panel and
 * timer are shared between tests, as are the prompt log and its answerer, so whatever one test
 * leaves behind reaches the next unless it is run out or reset.
 */
#include "common/notice.h"
#include "common/prompts.h"
#include "testsupport.h"
#include "common/widget_helpers.h"

#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <cmath>

namespace {

class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1293, 741);
        window.show();
    }
    // The cap of 20 ticks ends the loop even if the timer does not stop; the longest notice in
    // these tests, 5 seconds, needs 6.
    void TearDown() override
    {
        // Let any notice of this test run out so the next starts from a stopped timer.
        for (int i = 0; i < 20 && noticeTimer()->isActive(); ++i)
            TimermsgTimer();
    }
    QWidget window;
};

TEST_F(NoticeTest, PanelIsCentredWithTheDesignedLook)
{
    const QString text = QStringLiteral("加载失败: database is locked");
    laymsg(text, 0, &window);
    QLabel *pan = noticePanel();
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->objectName(), QStringLiteral("mypan"));
    EXPECT_EQ(pan->parentWidget(), &window);
    EXPECT_TRUE(pan->isVisible());
    EXPECT_EQ(pan->text(), text);
    EXPECT_EQ(laymsgLastText(), text);
    const QSize outer = window.frameGeometry().size();
    // The panel is the text width plus 40 px and is centred on the frame size, with odd remainders
    // rounded up: in an outer height of 741 the top is ceil(701 / 2.0) = 351.
    const int w = GetWidthText(text) + 40;
    EXPECT_EQ(pan->geometry(), QRect(static_cast<int>(std::ceil((outer.width() - w) / 2.0)),
                                     static_cast<int>(std::ceil((outer.height() - 40) / 2.0)), w, 40));
    EXPECT_EQ(pan->palette().color(QPalette::Window), QColor(18, 62, 26));
    EXPECT_EQ(pan->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(pan->alignment(), Qt::AlignCenter);
    EXPECT_EQ(noticeTimer()->interval(), 1000);
    EXPECT_EQ(noticeTimer()->objectName(), QStringLiteral("Timermsg"));
}

// A notice longer than its window wraps inside it: never wider than the window, the whole text
// still shown.
TEST_F(NoticeTest, ALongNoticeWrapsInsideItsWindow)
{
    window.resize(1020, 700);
    const QString text = QStringLiteral("订单结算成功！订单号：20270102131804050；小票未打印：打印机没有回应（小票可能没有打印）：192.168.1.200:9100；"
                                         "钱箱已打开，但打印机缺纸：192.168.1.200:9100");
    // Guards the premise: if the text fitted on one line with its 40 px of padding, the wrapping
    // checks below would prove nothing.
    ASSERT_GT(GetWidthText(text) + 40, window.width());
    laymsg(text, 0, &window);
    QLabel *pan = noticePanel();
    EXPECT_GE(pan->x(), 0);
    EXPECT_LE(pan->geometry().right(), window.width());
    EXPECT_TRUE(pan->wordWrap());
    EXPECT_GE(pan->height(), pan->heightForWidth(pan->width()));
}

// A notice stays for its seconds + 1 ticks; 0 seconds means 2.
TEST_F(NoticeTest, CountdownInTicks)
{
    // Pairs of seconds asked for and ticks until hidden. A negative time is treated like 0, so -4
    // gives 2 + 1 = 3 ticks, while 5 gives 6. The panel must stay visible through all but the last
    // tick, which hides it and stops the timer.
    for (const auto &[seconds, ticks] : {std::pair{0, 3}, std::pair{-4, 3}, std::pair{1, 2}, std::pair{5, 6}}) {
        laymsg(QStringLiteral("x"), seconds, &window);
        EXPECT_TRUE(noticeTimer()->isActive());
        for (int i = 1; i < ticks; ++i) {
            TimermsgTimer();
            EXPECT_TRUE(noticePanel()->isVisible()) << seconds << " after tick " << i;
        }
        TimermsgTimer();
        EXPECT_FALSE(noticePanel()->isVisible()) << seconds;
        EXPECT_FALSE(noticeTimer()->isActive());
    }
}

TEST_F(NoticeTest, NewNoticeReplacesTheShowingOneAndMovesWindows)
{
    laymsg(QStringLiteral("first"), 1, &window);
    TimermsgTimer();
    QWidget other;
    other.resize(400, 300);
    other.show();
    laymsg(QStringLiteral("second, and longer"), 3, &other);
    QLabel *pan = noticePanel();
    EXPECT_EQ(pan->parentWidget(), &other);
    EXPECT_EQ(pan->text(), QStringLiteral("second, and longer"));
    // The tick already spent on the first notice must not shorten the second: the count restarts
    // at 3, survives three ticks at 0 or above, and the fourth hides the panel.
    EXPECT_EQ(noticeTicksLeft(), 3);
    for (int i = 0; i < 3; ++i)
        TimermsgTimer();
    EXPECT_TRUE(pan->isVisible());
    TimermsgTimer();
    EXPECT_FALSE(pan->isVisible());
    laymsg(QStringLiteral("back"), 1, &window); // the panel outlives the window it was in
    EXPECT_EQ(noticePanel()->parentWidget(), &window);
}

TEST(Prompts, ScriptedAnswersAndWhatWasAsked)
{
    clearPromptLog();
    QList<bool> answers{false, true};
    // The message box is answered too: with the two answers used up it gets OK, never an empty take.
    setPromptAnswerer([&](const TPromptCall &) { return answers.isEmpty() ? true : answers.takeFirst(); });
    EXPECT_FALSE(askOkCancel(nullptr, QStringLiteral("确认要删除吗？")));
    EXPECT_TRUE(askOkCancel(nullptr, QStringLiteral("清台后已下订单将删除")));
    laybox(QStringLiteral("保存成功"), nullptr);
    // The answerer captures the local answers list by reference, so it has to be removed before
    // this test returns.
    setPromptAnswerer({});
    ASSERT_EQ(promptLog().size(), 3);
    EXPECT_EQ(promptLog()[0].kind, TPromptKind::OkCancel);
    EXPECT_EQ(promptLog()[0].caption, QStringLiteral("友情提示"));
    EXPECT_EQ(promptLog()[2].kind, TPromptKind::Message);
    EXPECT_EQ(promptLog()[2].text, QStringLiteral("保存成功"));
    EXPECT_EQ(promptLog()[2].caption, QStringLiteral("友情提示"));
}

TEST(ListViewWidth, LastColumnTakesWhatIsLeft)
{
    QTreeWidget view;
    view.setColumnCount(3);
    view.resize(500, 200);
    // With stretching left on, the header would size column 2 itself and hide what listviewwidth
    // does.
    view.header()->setStretchLastSection(false);
    view.setColumnWidth(0, 100);
    view.setColumnWidth(1, 150);
    listviewwidth(2, &view);
    EXPECT_EQ(view.columnWidth(2), 500 - 250 - 5);
    AdjustListViewColumnWidth(&view, 1);
    // Column 1 gets what the other two leave, less 4 px: 500 - 100 - 245 - 4 = 151. Column 2
    // counts with the 245 px it was given just above.
    EXPECT_EQ(view.columnWidth(1), 500 - 100 - 245 - 4);
}

TEST(GetWidthText, GrowsWithTheText)
{
    EXPECT_EQ(GetWidthText(QString()), 0);
    EXPECT_GT(GetWidthText(QStringLiteral("空闲空闲")), GetWidthText(QStringLiteral("空闲")));
}

} // namespace
