/*
 * Each test launches the app through the shared fixture, drives it by tapping items found by
 * object name or by sending gateway lines, and reads the outcome from item properties, the
 * provider registry, the captured console, the preferences file or grabbed pixels. Gateway lines
 * take effect later, so the tests poll the condition they need with processEventsUntil before
 * asserting. Pages come in a fixed cycle of home, log, parameters and listing, so the number of
 * "next" taps after launch decides which page a test works on. The home page has no title item,
 * which is how tests recognise it.
 */
#include "app_fixture.h"

#include "app/log_page.h"

#include "calibration/para_provider.h"
#include "calibration/user_provider.h"
#include "gateway/can_client.h"
#include "gateway/winch_provider.h"
#include "gauge/scenegraph/speed_meter.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>

namespace kestrow::testing {
namespace {

using UiTest = AppFixture;

TEST_F(UiTest, OpensOnTheHomePageWithBothGaugesAndNoTitle)
{
    launch();
    EXPECT_EQ(window()->title(), "kestrow");
    ASSERT_NE(find("speedGauge"), nullptr);
    ASSERT_NE(find("tensionGauge"), nullptr);
    EXPECT_EQ(find("speedGauge")->property("maxValue").toDouble(), 11000);
    EXPECT_EQ(find("tensionGauge")->property("label").toString(), "TEN kg");
    EXPECT_EQ(textOf("depth"), "0.0");
    EXPECT_EQ(textOf("version"), "ver:0-18-g8ac8541 build:2025-12-02");
    EXPECT_EQ(find("title"), nullptr);
    // Both gauges side by side with equal free space before, between and after them.
    const QRectF left = find("speedGauge")->mapRectToScene(find("speedGauge")->boundingRect());
    const QRectF right = find("tensionGauge")->mapRectToScene(find("tensionGauge")->boundingRect());
    EXPECT_EQ(left.top(), 64);
    EXPECT_EQ(left.width(), 480);
    // Two 480-wide gauges leave three gaps of (window width - 960) / 3 each. That need not be a
    // whole number, hence the tolerance of one pixel.
    EXPECT_NEAR(left.left(), right.left() - left.right(), 1.0);
    EXPECT_NEAR(window()->width() - right.right(), left.left(), 1.0);
}

TEST_F(UiTest, NextCyclesThroughTheFourPages)
{
    launch();
    // Three titles for four pages: the home page has none, so the fourth tap is checked by the
    // title's absence and the return of the gauge and version label.
    const QStringList expected{"实时数据", "参数设置", "info"};
    for (const QString &title : expected) {
        tap("next");
        EXPECT_EQ(textOf("title"), title);
        EXPECT_EQ(find("version"), nullptr);
        EXPECT_EQ(find("speedGauge"), nullptr);
    }
    tap("next");
    EXPECT_EQ(find("title"), nullptr);
    EXPECT_NE(find("version"), nullptr);
    EXPECT_NE(find("speedGauge"), nullptr);
}

TEST_F(UiTest, StartUpCreatesEntriesInOrderAndTheEditorOnlyWithItsPage)
{
    launch();
    const auto &log = registry().creationLog();
    const auto at = [&](const std::string &line) {
        // A line that is not in the log gets the log's size as its position, which is higher than
        // that of any recorded line.
        return std::find(log.begin(), log.end(), line) - log.begin();
    };
    EXPECT_LT(at("end userProvider"), at("begin winchDataProvider"));
    // Together with the next check this proves nesting: the client's creation begins and ends
    // while the winch data entry is still being created.
    EXPECT_LT(at("begin winchDataProvider"), at("begin canClientProvider"));
    EXPECT_LT(at("end canClientProvider"), at("end winchDataProvider"));
    // The editor's state is created on demand: neither start-up nor the log page may bring it into
    // being, only the parameters page does.
    EXPECT_FALSE(registry().isCreated(appStateProvider));
    tap("next");
    EXPECT_FALSE(registry().isCreated(appStateProvider));
    tap("next");
    EXPECT_TRUE(registry().isCreated(appStateProvider));
}

TEST_F(UiTest, LogPageFillsFromTheGatewayNewestFirst)
{
    launch();
    tap("next");
    // These three rows are there before the gateway has sent anything, so the two lines below must
    // bring the count to five.
    EXPECT_EQ(rowTitles(findAll("rowTitle")), (QStringList{"best", "better", "good"}));
    // Both lines go out in one send and are taken in order, so the tx line ends up on top. The
    // frame's data is the three numbers in hex: 100 is 0064, 50 is 0032 and 1234 is 000004D2.
    gatewaySend(statusFrame(100, 50, 1234).toUtf8() + "\n" +
                R"({"evt":"tx","note":"  spaced  "})"
                "\n");
    ASSERT_TRUE(processEventsUntil([&] { return findAll("rowTitle").size() == 5; }));
    settle();
    EXPECT_EQ(rowTitles(findAll("rowTitle")), (QStringList{"{evt: tx, note:   spaced  }",
                                                           "{evt: rx, id: 256, data: 0064003200000"
                                                           "4D2}",
                                                           "best", "better", "good"}));
    // Numbers count from the top of the list, so the newest row is number 1 and older rows move up
    // by one with each arrival.
    EXPECT_EQ(rowTitles(findAll("rowNumber")), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(find("placeholder"), nullptr);
}

// The program's log always has lines; its page shows the placeholder when they are all blank.
TEST_F(UiTest, BlankLogShowsThePlaceholder)
{
    launch();
    tap("next");
    const QList<LogFeed *> feeds = window()->findChildren<LogFeed *>();
    ASSERT_EQ(feeds.size(), 1);
    // The lines are handed straight to the page's feed, bypassing the log record. One is empty and
    // one holds only spaces, since both kinds have to count as blank.
    feeds.front()->applyLogs({"", "   "});
    ASSERT_NE(find("placeholder"), nullptr);
    EXPECT_EQ(textOf("emptyTitle"), "暂无日志");
    EXPECT_EQ(textOf("emptyHint"), "操作记录将显示在这里");
    EXPECT_TRUE(findAll("rowTitle").isEmpty());
}

// Pixels of the alarm red in an area of the window's picture, in logical coordinates.
int alarmRedPixels(const QImage &shot, const QRectF &area, qreal scale)
{
    int count = 0;
    // The area is in logical units and the picture in pixels: at a scale of 2, a 160 by 40 area is
    // scanned as 320 by 80 pixels.
    for (int y = int(area.top() * scale); y < int(area.bottom() * scale); ++y) {
        for (int x = int(area.left() * scale); x < int(area.right() * scale); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Adds 1 for a match and 0 otherwise. Red may run from 188 to 234, green and blue from
            // 8 to 86, so slightly blended edge pixels of the text still count.
            count += std::abs(c.red() - 0xD3) < 24 && std::abs(c.green() - 0x2F) < 40 &&
                     std::abs(c.blue() - 0x2F) < 40;
        }
    }
    return count;
}

// Values past the dials' ends: the needles rest at the ends, the numbers say the true values
// and "超量程" shows in red under each unit label; back within the scale it goes.
TEST_F(UiTest, ValuesPastTheDialsEndsShowTheirTrueNumbersMarkedOverRange)
{
    launch();
    auto *speed = qobject_cast<Speedometer *>(find("speedGauge"));
    auto *tension = qobject_cast<Speedometer *>(find("tensionGauge"));
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(tension, nullptr);
    // Under the unit label: the mark's place, clear of the number and the red scale band.
    const auto markArea = [](QQuickItem *gauge) {
        // Gauge-local coordinates: the middle third of the 480-wide dial.
        return gauge->mapRectToScene(QRectF(160, 352, 160, 40));
    };
    struct Case {
        int speed, tension;
        const char *speedNumber, *tensionNumber;
        bool speedOver, tensionOver;
    };
    // The dials end at 11000 and 5500. The second case puts speed exactly on its end, which is not
    // over range, and tension at the largest value four hex digits can carry. The last case shows
    // the marks going away again.
    for (const Case &c : {Case{12500, 7000, "12500", "7000", true, true},
                          Case{11000, 65535, "11000", "65535", false, true},
                          Case{3000, 2000, "3000", "2000", false, false}}) {
        SCOPED_TRACE(c.speedNumber);
        gatewaySend(statusFrame(c.speed, c.tension, 10).toUtf8() + "\n");
        // Waiting for the needles to rest is not enough, as they are also at rest before the frame
        // arrives; the new values must have reached the gauges too.
        ASSERT_TRUE(processEventsUntil([&] {
            return speed->property("speed").toDouble() == c.speed &&
                   tension->property("speed").toDouble() == c.tension && !speed->isRunning() &&
                   !tension->isRunning();
        }));
        EXPECT_EQ(speed->displayedValue(), std::min(c.speed, 11000)); // the needle stays clamped
        EXPECT_EQ(tension->displayedValue(), std::min(c.tension, 5500));
        EXPECT_EQ(speed->numberText(), QString::fromLatin1(c.speedNumber));
        EXPECT_EQ(tension->numberText(), QString::fromLatin1(c.tensionNumber));
        const QImage shot = window()->grabWindow();
        const qreal scale = shot.width() / window()->width();
        // Compared with the expected flag, so a missing mark and a leftover one both fail. Up to
        // 40 stray reddish pixels do not count as a mark.
        EXPECT_EQ(alarmRedPixels(shot, markArea(speed), scale) > 40, c.speedOver);
        EXPECT_EQ(alarmRedPixels(shot, markArea(tension), scale) > 40, c.tensionOver);
    }
}

TEST_F(UiTest, GaugesShowTheLatestValuesAfterOtherPages)
{
    launch();
    tap("next");
    tap("next");
    gatewaySend(statusFrame(8000, 2750, 125).toUtf8() + "\n");
    // No gauge exists on the parameters page, so the wait is on the provider's record. One frame
    // carries all three values, so once the depth is in, speed and tension are as well.
    ASSERT_TRUE(
        processEventsUntil([&] { return registry().read(winchDataProvider).depth == 125.0; }));
    tap("next");
    tap("next");
    ASSERT_NE(find("speedGauge"), nullptr);
    // New gauges start at their value, without a run from zero.
    EXPECT_EQ(find("speedGauge")->property("speed").toDouble(), 8000);
    EXPECT_EQ(find("tensionGauge")->property("speed").toDouble(), 2750);
    EXPECT_EQ(textOf("depth"), "125.0");
}

TEST_F(UiTest, ParameterEditByTapsReachesScreenListingAndDisk)
{
    launch();
    tap("next");
    tap("next");
    EXPECT_EQ(textOf("groupTitle"), "编码器");
    tap("increment");
    EXPECT_EQ(textOf("groupTitle"), "张力");
    tap("value1");
    EXPECT_EQ(find("value1")->findChild<QQuickItem *>("valueText")->property("text").toString(),
              "1");
    ASSERT_TRUE(waitForHeight("keypadPanel", 100)); // the keypad panel slides up
    ASSERT_NE(find("keypad"), nullptr);
    // The box holds the single character "1", so there is one backspace more than there are
    // characters; the result must still be exactly "-1.5".
    for (const char *key : {"⌫", "⌫", "-", "1", ".", "5"})
        tap(QStringLiteral("key_") + QString::fromUtf8(key));
    EXPECT_EQ(find("value1")->findChild<QQuickItem *>("valueText")->property("text").toString(),
              "-1.5");
    tap("key_OK");
    EXPECT_EQ(find("value1")->findChild<QQuickItem *>("valueText")->property("text").toString(),
              "-1.5");
    EXPECT_EQ(find("keypad"), nullptr);
    EXPECT_TRUE(console().lines().contains("in user_provider 1 -1.5"));

    tap("next");
    const QStringList listing = rowTitles(findAll("rowTitle"));
    ASSERT_GE(listing.size(), 2);
    // The listing has a row per parameter group in order, so the edited second group is at index
    // 1.
    EXPECT_EQ(listing[1], "-1.5     0.0");

    // The file may not exist or hold the new value yet; a failed open just means another try until
    // the wait runs out.
    ASSERT_TRUE(processEventsUntil([&] {
        QFile file(preferencesPath());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("-1.5");
    }));
}

TEST_F(UiTest, BackgroundTapCancelsAndArrowsWrap)
{
    launch();
    tap("next");
    tap("next");
    tap("value2");
    ASSERT_TRUE(waitForHeight("keypadPanel", 100));
    tap("key_7");
    EXPECT_EQ(find("value2")->findChild<QQuickItem *>("valueText")->property("text").toString(),
              "100007");
    // Unlike OK, a tap outside the keypad drops the typed digit: "100007" goes back to "10000".
    tapAt(QPointF(40, window()->height() / 2.0)); // empty space left of the controls
    EXPECT_EQ(find("value2")->findChild<QQuickItem *>("valueText")->property("text").toString(),
              "10000");
    EXPECT_TRUE(waitForHeight("keypadPanel", 0));

    // The first group is showing, so one step back wraps to the last group and one step forward
    // wraps to the first again.
    tap("decrement");
    EXPECT_EQ(textOf("groupTitle"), "张力2");
    tap("increment");
    EXPECT_EQ(textOf("groupTitle"), "编码器");
}

TEST_F(UiTest, LeavingMidEditAndComingBackKeepsTheEdit)
{
    launch();
    tap("next");
    tap("next");
    tap("value1");
    ASSERT_TRUE(waitForHeight("keypadPanel", 100)); // the keypad panel slides up
    tap("key_3");
    // Four taps go once round the cycle. The parameters page is built anew, so the unfinished
    // text, "1280" plus the typed 3, has to survive outside the page's items.
    for (int i = 0; i < 4; ++i)
        tap("next");
    // Built mid-edit: the panel is at full height at once.
    EXPECT_EQ(find("keypadPanel")->height(), 100);
    EXPECT_EQ(find("value1")->findChild<QQuickItem *>("valueText")->property("text").toString(),
              "12803");
}

TEST_F(UiTest, SendTestWritesTheTable)
{
    launch();
    // Drops what start-up printed, so that the count of 16 covers the button's output alone.
    console().clear();
    tap("sendTest1");
    ASSERT_EQ(console().lines().size(), 16);
    // The row's index, then the two values that the first group's boxes show on the parameters
    // page.
    EXPECT_EQ(console().lines().front(), "0 1280.0 10000.0");
}

TEST_F(UiTest, EditedBoxIsHighlightedOnScreen)
{
    launch();
    tap("next");
    tap("next");
    tap("value1");
    ASSERT_TRUE(waitForHeight("keypadPanel", 100));
    QQuickItem *box = find("value1");
    const QImage shot = window()->grabWindow();
    const QPointF inside = box->mapToScene(QPointF(12, box->height() / 2));
    EXPECT_EQ(shot.pixelColor(inside.toPoint()), QColor(0xE3, 0xF2, 0xFD));
    // The neighbouring box must keep its plain grey, which shows that the highlight marks the
    // edited box alone.
    QQuickItem *other = find("value2");
    const QPointF otherInside = other->mapToScene(QPointF(12, other->height() / 2));
    EXPECT_EQ(shot.pixelColor(otherInside.toPoint()), QColor(0xF5, 0xF5, 0xF5));
}

} // namespace
} // namespace kestrow::testing
