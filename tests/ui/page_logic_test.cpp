/*
 * Checks the text and list helpers of the pages by direct calls, with no window: the parameter
 * listing, the console table, the page titles and the order and blankness of the log. Small tables
 * are built in memory, and console output is captured for the one function that prints.
 */
#include "models/user_data.h"
#include "pages/home_page.h"
#include "pages/log_page.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrow {
namespace {

UserData table(std::vector<double> para1, std::vector<double> para2)
{
    UserData data;
    // The columns are held as shared pointers to const vectors, so a table is filled completely
    // before it is wrapped.
    data.para1 = std::make_shared<const std::vector<double>>(std::move(para1));
    data.para2 = std::make_shared<const std::vector<double>>(std::move(para2));
    return data;
}

TEST(PageLogicTest, ListingShowsBothValuesByTheNumberTextRule)
{
    std::vector<double> p1(16, 0.0), p2(16, 0.0);
    // Whole numbers keep a ".0", while 1e21 switches to exponent form.
    p1[0] = 1280, p2[0] = 10000, p1[1] = 1, p1[2] = -1.5, p2[15] = 1e21;
    const QStringList rows = buildInfo(table(p1, p2));
    ASSERT_EQ(rows.size(), 16);
    EXPECT_EQ(rows[0], "1280.0     10000.0");
    EXPECT_EQ(rows[1], "1.0     0.0");
    EXPECT_EQ(rows[2], "-1.5     0.0");
    EXPECT_EQ(rows[15], "0.0     1e+21");
}

TEST(PageLogicTest, SendTestWritesOneLinePerEntry)
{
    testing::ConsoleCapture console;
    std::vector<double> p1(16, 0.0), p2(16, 0.0);
    p1[0] = 1280, p2[0] = 10000, p1[3] = 2.5;
    sendTest(table(p1, p2));
    // The size is asserted first, since indexing a shorter list would be out of range.
    ASSERT_EQ(console.lines().size(), 16);
    EXPECT_EQ(console.lines()[0], "0 1280.0 10000.0");
    EXPECT_EQ(console.lines()[3], "3 2.5 0.0");
    EXPECT_EQ(console.lines()[15], "15 0.0 0.0");
}

TEST(PageLogicTest, PageTitlesOnlyForPagesOneToThree)
{
    EXPECT_EQ(pageTitle(0), "");
    EXPECT_EQ(pageTitle(1), "实时数据");
    EXPECT_EQ(pageTitle(2), "参数设置");
    EXPECT_EQ(pageTitle(3), "info");
}

TEST(PageLogicTest, LogIsListedNewestFirstAndBlankLogsAreEmpty)
{
    EXPECT_EQ(newestFirst({"good", "better", "best"}), (QStringList{"best", "better", "good"}));
    // Spaces and tabs don't count as content, but a single entry with other text, such as " x ",
    // makes the log not blank.
    const struct {
        QStringList logs;
        bool blank;
    } cases[] = {{{}, true},
                 {{"", " ", "\t"}, true},
                 {{"", " x "}, false},
                 {{"good", "better", "best"}, false}};
    for (const auto &c : cases)
        EXPECT_EQ(isBlankLog(c.logs), c.blank) << c.logs.join('|').toStdString();
}

} // namespace
} // namespace kestrow
