/*
 * Checks the text and list rules behind the pages without opening a window: number formatting,
 * titles, log order and the banner rows. Most tests call a plain function on a small input. The
 * banner test instead drives a BannerNotifier through a registry set as the root, and watches
 * which signals BannerModel sends as the stack changes.
 */
#include "app/banner_model.h"
#include "app/home_page.h"
#include "app/log_page.h"
#include "calibration/user_data.h"
#include "core/banner_provider.h"
#include "core/provider_scope.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrow {
namespace {

// Each vector is moved into a shared pointer to const, so the finished table's values cannot be
// changed through the UserData.
UserData table(std::vector<double> para1, std::vector<double> para2)
{
    UserData data;
    data.para1 = std::make_shared<const std::vector<double>>(std::move(para1));
    data.para2 = std::make_shared<const std::vector<double>>(std::move(para2));
    return data;
}

// Entry i of both lists shares row i, para1 first. Whole numbers keep one decimal (1280 becomes
// "1280.0"), while 1e21 switches to exponent form without one.
TEST(PageLogicTest, ListingShowsBothValuesByTheNumberTextRule)
{
    std::vector<double> p1(16, 0.0), p2(16, 0.0);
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
    // The capture has to exist before sendTest runs, since the lines are read back from it.
    testing::ConsoleCapture console;
    std::vector<double> p1(16, 0.0), p2(16, 0.0);
    p1[0] = 1280, p2[0] = 10000, p1[3] = 2.5;
    sendTest(table(p1, p2));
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
    // A list is blank when no line has anything but white space, so no lines at all count as
    // blank, and one " x " is enough to make it not blank.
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

// The screen's rows follow the stack; a text that changes in place must not recreate its row
// (a flashing banner would restart its flash every second, and taps would miss).
TEST(PageLogicTest, BannerRowsFollowTheStackAndUpdateTextInPlace)
{
    Registry registry;
    ProviderScope::setRoot(&registry);
    BannerNotifier &banners = registry.notifier(bannerProvider);
    // Shown before the model is made, so the count of 1 below proves that a new model takes over
    // the banners already in the stack.
    banners.show("link", "网关未连接", bannerOrder::link);
    BannerModel model;
    int resets = 0, changedRows = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &to) {
                         // Both ends of the range are changed rows, hence the + 1: a signal from
                         // row 1 to row 1 counts one.
                         changedRows += to.row() - from.row() + 1;
                     });
    const auto text = [&](int row) {
        return model.data(model.index(row), BannerModel::TextRole).toString();
    };
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(text(0), "网关未连接");

    int acknowledged = 0;
    // The alarm's order puts it above the link banner, which moves to row 1. A change in the set
    // of rows is expected as one reset.
    banners.show("alarm", "A", bannerOrder::alarm, true, [&] { ++acknowledged; });
    ASSERT_EQ(model.count(), 2);
    EXPECT_EQ(text(0), "A");
    EXPECT_TRUE(model.data(model.index(0), BannerModel::FlashingRole).toBool());
    EXPECT_EQ(model.data(model.index(0), BannerModel::IdRole).toString(), "alarm");
    EXPECT_EQ(resets, 1);

    // Showing a known id again replaces its text. The reset count stays at 1 and exactly one row
    // reports a change.
    banners.show("link", "数据中断 2 秒", bannerOrder::link);
    EXPECT_EQ(text(1), "数据中断 2 秒");
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(changedRows, 1);

    model.tap("alarm");
    // The link banner was shown without a callback, so tapping it must leave the count at 1.
    model.tap("link");
    EXPECT_EQ(acknowledged, 1);
    banners.hide("alarm");
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(text(0), "数据中断 2 秒");
    ProviderScope::setRoot(nullptr);
}

} // namespace
} // namespace kestrow
