/*
 * Exercises the banner stack through its notifier and reads the result back from the registry.
 * Showing, updating and hiding work by key, the order number places a banner among the others, and
 * a tap runs the callback stored with it.
 */
#include "core/banner_provider.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kestrow {
namespace {

// Reduces the list to its texts, top banner first, so a whole stack is compared at once.
QStringList texts(const BannerList &list)
{
    QStringList out;
    for (const Banner &banner : list.banners())
        out.append(banner.text);
    return out;
}

TEST(BannerStackTest, StacksByOrderWithTheNewestOfAnOrderOnTop)
{
    Registry registry;
    BannerNotifier &banners = registry.notifier(bannerProvider);
    // Shown out of order on purpose: the order number decides first, and within the alarms the
    // later B goes above A.
    banners.show("link", "网关未连接", bannerOrder::link);
    banners.show("alarm.a", "A", bannerOrder::alarm, true);
    banners.show("save", "参数未保存", bannerOrder::save);
    banners.show("alarm.b", "B", bannerOrder::alarm, true);
    EXPECT_EQ(texts(registry.read(bannerProvider)),
              QStringList({"B", "A", "参数未保存", "网关未连接"}));

    // An update keeps its place among banners of its order, however often it changes.
    banners.show("alarm.a", "A2", bannerOrder::alarm, true);
    EXPECT_EQ(texts(registry.read(bannerProvider)),
              QStringList({"B", "A2", "参数未保存", "网关未连接"}));

    banners.hide("alarm.b");
    // Hiding an unknown key is allowed and changes nothing.
    banners.hide("never shown");
    EXPECT_EQ(texts(registry.read(bannerProvider)),
              QStringList({"A2", "参数未保存", "网关未连接"}));
}

TEST(BannerStackTest, NotifiesOnlyWhenTheScreenWouldChange)
{
    Registry registry;
    BannerNotifier &banners = registry.notifier(bannerProvider);
    int notifications = 0;
    auto watch = registry.watch(bannerProvider, [&](const BannerList &) { ++notifications; });

    banners.show("link", "数据中断 2 秒", 0);
    banners.show("link", "数据中断 2 秒", 0); // same look
    banners.hide("other");
    EXPECT_EQ(notifications, 1);
    banners.show("link", "数据中断 3 秒", 0);
    // Only the flag differs from the line before, and that alone is a visible change.
    banners.show("link", "数据中断 3 秒", 0, true);
    banners.hide("link");
    banners.hide("link");
    // One for the first show, then one each for the new text, the flag and the first hide; the
    // second hide finds nothing.
    EXPECT_EQ(notifications, 4);
}

TEST(BannerStackTest, TapRunsTheShownBannersCallbackWhichMayHideIt)
{
    testing::ConsoleCapture console;
    Registry registry;
    BannerNotifier &banners = registry.notifier(bannerProvider);
    int acknowledged = 0;
    banners.show("alarm", "A", 0, false, [&] {
        ++acknowledged;
        // Removes the banner while its own callback is still running, so tap() must not depend on
        // the entry staying in the list.
        banners.hide("alarm");
    });
    banners.show("plain", "P", 0);
    banners.show("broken", "X", 0, false, [] { throw std::runtime_error("boom"); });

    banners.tap("plain"); // no callback: nothing happens
    banners.tap("alarm");
    banners.tap("alarm"); // gone now
    EXPECT_EQ(acknowledged, 1);
    EXPECT_EQ(texts(registry.read(bannerProvider)), QStringList({"X", "P"}));

    banners.tap("broken"); // reported, never thrown into the event loop
    ASSERT_FALSE(console.lines().isEmpty());
    EXPECT_TRUE(console.lines().last().contains("boom"));
}

} // namespace
} // namespace kestrow
