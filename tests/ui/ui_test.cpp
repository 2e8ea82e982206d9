/*
 * Runs the whole application window against a fake gateway and checks what a user sees and
 * touches: page order, gauges, log, parameter editing, saving and the banners. Gateway lines go in
 * through gatewaySend(), taps through the named items, and results are read from item properties,
 * provider state, the console, the preferences file or screenshots. Overrides come before
 * launch(), because providers are created from then on. Effects that arrive through the event loop
 * are awaited with processEventsUntil() or settle() before they are checked.
 */
#include "app_fixture.h"

#include "providers/banner_provider.h"
#include "providers/link_provider.h"
#include "providers/para_provider.h"
#include "providers/user_provider.h"
#include "providers/winch_provider.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>

namespace kestrow::testing {
namespace {

using UiTest = AppFixture;

// The data field is hexadecimal of fixed width: four digits of speed, four of tension, eight of
// depth. Values 100, 50 and 1234 give 0064, 0032 and 000004D2. The caller adds the newline that
// ends the message.
QString statusFrame(int speed, int tension, quint32 depth)
{
    return QStringLiteral(R"({"evt":"rx","id":256,"data":"%1"})")
        .arg(QString::asprintf("%04X%04X%08X", speed, tension, depth));
}

QStringList rowTitles(const QList<QQuickItem *> &titles)
{
    // Reads the items from top to bottom on the screen, since their order in the tree need not
    // match. It serves any item with a text property, so row numbers and banner texts go through
    // it too.
    QList<QQuickItem *> sorted = titles;
    std::sort(sorted.begin(), sorted.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    QStringList texts;
    for (QQuickItem *item : sorted)
        texts.append(item->property("text").toString());
    return texts;
}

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
    // The two gauges are compared through scene rectangles, because positions relative to their
    // own parents would not be comparable with the window's width.
    EXPECT_EQ(left.top(), 64);
    EXPECT_EQ(left.width(), 480);
    EXPECT_NEAR(left.left(), right.left() - left.right(), 1.0);
    EXPECT_NEAR(window()->width() - right.right(), left.left(), 1.0);
}

TEST_F(UiTest, NextCyclesThroughTheFourPages)
{
    launch();
    const QStringList expected{"实时数据", "参数设置", "info"};
    for (const QString &title : expected) {
        // Three taps walk through the titled pages and the fourth returns home. The home page's
        // version text and gauge must be gone in between, not merely covered.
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
    // Turns a log line into its position, so order can be compared with less-than. A line that was
    // not logged gets log.size(), a position after all the recorded ones.
    const auto at = [&](const std::string &line) {
        return std::find(log.begin(), log.end(), line) - log.begin();
    };
    EXPECT_LT(at("end userProvider"), at("begin winchDataProvider"));
    // The client's begin and end both lie inside the winch provider's, which shows it is created
    // as a dependency while that provider is being built.
    EXPECT_LT(at("begin winchDataProvider"), at("begin canClientProvider"));
    EXPECT_LT(at("end canClientProvider"), at("end winchDataProvider"));
    EXPECT_FALSE(registry().isCreated(appStateProvider));
    tap("next");
    // The log page must not create the editor's state; the second tap reaches the parameter page,
    // which does.
    EXPECT_FALSE(registry().isCreated(appStateProvider));
    tap("next");
    EXPECT_TRUE(registry().isCreated(appStateProvider));
}

TEST_F(UiTest, LogPageFillsFromTheGatewayNewestFirst)
{
    launch();
    tap("next");
    EXPECT_EQ(rowTitles(findAll("rowTitle")), (QStringList{"best", "better", "good"}));
    // Two messages go out in one write, so they have to be split at the newline. The spaces inside
    // the note must come through untouched.
    gatewaySend(statusFrame(100, 50, 1234).toUtf8() + "\n" +
                R"({"evt":"tx","note":"  spaced  "})"
                "\n");
    // Three entries are there from the start, so two messages make five rows.
    ASSERT_TRUE(processEventsUntil([&] { return findAll("rowTitle").size() == 5; }));
    settle();
    EXPECT_EQ(rowTitles(findAll("rowTitle")), (QStringList{"{evt: tx, note:   spaced  }",
                                                           "{evt: rx, id: 256, data: 0064003200000"
                                                           "4D2}",
                                                           "best", "better", "good"}));
    // Numbers follow the place on the screen and not the age of the entry: the newest row is 1.
    EXPECT_EQ(rowTitles(findAll("rowNumber")), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(find("placeholder"), nullptr);
}

// A holder whose log is blank, to show the placeholder the real log can't produce.
class BlankLogNotifier : public WinchDataNotifier {
public:
    explicit BlankLogNotifier(ProviderRef &ref)
        : WinchDataNotifier(ref)
    {
        // The base constructor has already set up its own state; this replaces it with entries
        // that hold nothing but white space.
        WinchData blank;
        blank.logs = QStringList{"", "   "};
        setState(blank);
    }
};

TEST_F(UiTest, BlankLogShowsThePlaceholder)
{
    // Set before launch(), so the window never gets the real notifier.
    registry().overrideWith(winchDataProvider, [](ProviderRef &ref) {
        return std::unique_ptr<WinchDataNotifier>(new BlankLogNotifier(ref));
    });
    launch();
    tap("next");
    ASSERT_NE(find("placeholder"), nullptr);
    EXPECT_EQ(textOf("emptyTitle"), "暂无日志");
    EXPECT_EQ(textOf("emptyHint"), "操作记录将显示在这里");
    EXPECT_TRUE(findAll("rowTitle").isEmpty());
}

TEST_F(UiTest, GaugesShowTheLatestValuesAfterOtherPages)
{
    launch();
    tap("next");
    tap("next");
    gatewaySend(statusFrame(8000, 2750, 125).toUtf8() + "\n");
    // The frame arrives while the parameter page is showing and no gauge exists. Waiting on the
    // provider's state proves the value was kept there before the home page is built again.
    ASSERT_TRUE(
        processEventsUntil([&] { return registry().read(winchDataProvider).depth == 125.0; }));
    tap("next");
    tap("next");
    ASSERT_NE(find("speedGauge"), nullptr);
    // New gauges start at their value, without a run from zero.
    EXPECT_EQ(find("speedGauge")->property("speed").toDouble(), 8000);
    // The tension gauge reports its value under the same property name, "speed", as the other one.
    EXPECT_EQ(find("tensionGauge")->property("speed").toDouble(), 2750);
    EXPECT_EQ(textOf("depth"), "125.0");
}

TEST_F(UiTest, ParameterEditByTapsReachesScreenListingAndDisk)
{
    launch();
    tap("next");
    tap("next");
    EXPECT_EQ(textOf("groupTitle"), "编码器");
    // Moves from the first parameter group to the second, so the edit below must land at index 1
    // of the table.
    tap("increment");
    EXPECT_EQ(textOf("groupTitle"), "张力");
    tap("value1");
    EXPECT_EQ(find("value1")->findChild<QQuickItem *>("valueText")->property("text").toString(),
              "1");
    ASSERT_TRUE(waitForHeight("keypadPanel", 100)); // the keypad panel slides up
    ASSERT_NE(find("keypad"), nullptr);
    // The field holds a single digit, so the second backspace is pressed when that digit is
    // already gone. The minus sign and the decimal point are then typed like digits.
    for (const char *key : {"⌫", "⌫", "-", "1", ".", "5"})
        tap(QStringLiteral("key_") + QString::fromUtf8(key));
    EXPECT_EQ(find("value1")->findChild<QQuickItem *>("valueText")->property("text").toString(),
              "-1.5");
    tap("key_OK");
    EXPECT_EQ(find("value1")->findChild<QQuickItem *>("valueText")->property("text").toString(),
              "-1.5");
    EXPECT_EQ(find("keypad"), nullptr);
    // The confirmed edit is reported with its index and new value, 1 and -1.5.
    EXPECT_TRUE(console().lines().contains("in user_provider 1 -1.5"));

    tap("next");
    const QStringList listing = rowTitles(findAll("rowTitle"));
    ASSERT_GE(listing.size(), 2);
    // The listing page is built after the edit and shows the confirmed number in row 1, beside the
    // untouched second value.
    EXPECT_EQ(listing[1], "-1.5     0.0");

    // Polls the file, since the save need not be finished when the tap returns. A file that can't
    // be opened yet counts as not ready and is tried again.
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
    // A key adds to the number already there, so 10000 becomes 100007. The tap on the background
    // must bring back the old number and close the keypad.
    tap("key_7");
    EXPECT_EQ(find("value2")->findChild<QQuickItem *>("valueText")->property("text").toString(),
              "100007");
    tapAt(QPointF(40, window()->height() / 2.0)); // empty space left of the controls
    EXPECT_EQ(find("value2")->findChild<QQuickItem *>("valueText")->property("text").toString(),
              "10000");
    EXPECT_TRUE(waitForHeight("keypadPanel", 0));

    // Starts at the first group: one step back wraps to the last, and one step forward wraps to
    // the first again.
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
    // Four taps are one full round of the pages, so the parameter page is taken down and built
    // anew. The unfinished edit, 1280 with a 3 added, must survive that.
    for (int i = 0; i < 4; ++i)
        tap("next");
    // Built mid-edit: the panel is at full height at once.
    EXPECT_EQ(find("keypadPanel")->height(), 100);
    EXPECT_EQ(find("value1")->findChild<QQuickItem *>("valueText")->property("text").toString(),
              "12803");
}

TEST_F(UiTest, SendTestWritesTheTableAndAddValueDoesNothing)
{
    launch();
    // Drops what start-up printed, so that only output caused by the taps is counted.
    console().clear();
    tap("addValue");
    EXPECT_TRUE(console().lines().isEmpty());
    tap("sendTest1");
    ASSERT_EQ(console().lines().size(), 16);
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
    // A point 12 units from the left edge at mid-height shows the box's fill. Comparing with the
    // box not being edited proves that only one is highlighted.
    const QPointF inside = box->mapToScene(QPointF(12, box->height() / 2));
    EXPECT_EQ(shot.pixelColor(inside.toPoint()), QColor(0xE3, 0xF2, 0xFD));
    QQuickItem *other = find("value2");
    const QPointF otherInside = other->mapToScene(QPointF(12, other->height() / 2));
    EXPECT_EQ(shot.pixelColor(otherInside.toPoint()), QColor(0xF5, 0xF5, 0xF5));
}

// Pixels of the window inside an item's rectangle, as the screen shows them.
QImage grabItem(QQuickWindow *window, QQuickItem *item)
{
    const QRectF rect = item->mapRectToScene(item->boundingRect());
    const QImage shot = window->grabWindow();
    // Item rectangles are in scene units but the screenshot is in device pixels, so position and
    // size are both multiplied by the pixel ratio. At a ratio of 2, an item at x = 10 starts at
    // pixel 20.
    const qreal dpr = shot.devicePixelRatio();
    return shot.copy(QRectF(rect.topLeft() * dpr, rect.size() * dpr).toAlignedRect());
}

// Pixels of clear colour (not white, grey or black), where a live value draws its accents.
int colouredPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The spread between the strongest and the weakest channel measures colour. Grey
            // F5F5F5 has 0, the pale blue E3F2FD has 26, and the banner's red D32F2F has 164, so
            // only the last of these counts.
            const int spread =
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            count += spread > 48 ? 1 : 0;
        }
    }
    return count;
}

// Replaces the clock of the link state with a number the test moves by hand, so silence of an
// exact length needs no real waiting. Tests start with launchWithClock(), since an override after
// the launch would come too late.
class LinkUiTest : public AppFixture {
protected:
    void launchWithClock()
    {
        registry().overrideWith(linkStateProvider, [this](ProviderRef &ref) {
            // The clock is read through the fixture each time it is called, so a later change of
            // now is seen without building the notifier again.
            return std::make_unique<LinkStateNotifier>(ref, [this] { return now; });
        });
        launch();
    }
    void advance(qint64 ms)
    {
        // Time moves first and the refresh follows, because the refresh judges the silence by the
        // clock's current value. The short settle lets the window take up the new state.
        now += ms;
        registry().notifier(linkStateProvider).refresh(); // what the timer does when due
        settle(50);
    }
    void sendFrame()
    {
        gatewaySend(statusFrame(5500, 2750, 321).toUtf8() + "\n");
        // A failed ASSERT leaves only this helper, not the test that called it. The test goes on
        // and its later checks fail as well.
        ASSERT_TRUE(
            processEventsUntil([&] { return registry().read(linkStateProvider).isLive(); }));
        // Real time passes here while now stands still, so the run of the needles adds nothing to
        // the measured silence.
        settle(900); // the needles' run
    }
    QStringList bannerTexts() const
    {
        QStringList texts;
        for (QQuickItem *item : findAll("bannerText"))
            texts.append(item->property("text").toString());
        return texts;
    }
    // The banner's place and look: centred, its bottom `lift` + 24 above the screen's bottom
    // edge, red fill, white bold text of size 28.
    void expectBannerLook(qreal lift)
    {
        QQuickItem *banner = find("banner");
        ASSERT_NE(banner, nullptr);
        const QRectF rect = banner->mapRectToScene(banner->boundingRect());
        EXPECT_NEAR(rect.center().x(), window()->width() / 2.0, 1.0);
        // The lift is the height the banners are pushed up by: 0 normally, 100 while the keypad
        // panel is open.
        EXPECT_NEAR(rect.bottom(), window()->height() - 24 - lift, 0.5);
        EXPECT_GT(banner->property("radius").toReal(), 0);
        const QFont font = find("bannerText")->property("font").value<QFont>();
        EXPECT_EQ(font.pixelSize(), 28);
        EXPECT_EQ(font.weight(), QFont::Bold);
        const QImage pixels = grabItem(window(), banner);
        // Close to the left edge and at mid-height there is only fill, as the text is centred
        // further in.
        EXPECT_EQ(pixels.pixelColor(8, pixels.height() / 2), QColor(0xD3, 0x2F, 0x2F));
        int white = 0;
        // Walks the middle row and counts only pure white, so at least one letter stroke must be
        // drawn at full strength.
        for (int x = 0; x < pixels.width(); ++x)
            white += pixels.pixelColor(x, pixels.height() / 2) == QColor(Qt::white) ? 1 : 0;
        EXPECT_GT(white, 0) << "no white text across the banner's middle";
    }
    // The live look: colour in both gauges and the depth readout; the stale look: none.
    void expectLiveLook(bool live)
    {
        for (const char *name : {"speedGauge", "tensionGauge", "depth"}) {
            QQuickItem *item = find(name);
            ASSERT_NE(item, nullptr);
            const int coloured = colouredPixels(grabItem(window(), item));
            if (live)
                EXPECT_GT(coloured, 0) << name;
            else
                EXPECT_EQ(coloured, 0) << name;
        }
    }

    // Milliseconds of the test's clock; advance() alone changes it.
    qint64 now = 0;
};

TEST_F(LinkUiTest, SilenceShowsACountingBannerAndGreysTheHomePageUntilTheNextFrame)
{
    launchWithClock();
    sendFrame();
    EXPECT_TRUE(bannerTexts().isEmpty());
    expectLiveLook(true);

    // Tests the limit from both sides: 1999 ms of silence shows nothing, and one more millisecond
    // makes 2000 and brings the banner. Another 1000 ms takes the count to 3.
    advance(1999);
    EXPECT_TRUE(bannerTexts().isEmpty());
    advance(1);
    EXPECT_EQ(bannerTexts(), QStringList{"数据中断 2 秒"});
    expectBannerLook(0);
    expectLiveLook(false);
    EXPECT_EQ(textOf("depth"), "321.0"); // the last value stays, in grey
    advance(1000);
    EXPECT_EQ(bannerTexts(), QStringList{"数据中断 3 秒"});

    // One frame is enough to recover: the banner goes and the colours return without a further
    // refresh.
    sendFrame();
    EXPECT_TRUE(bannerTexts().isEmpty());
    expectLiveLook(true);
}

TEST_F(LinkUiTest, ALostGatewayIsShownOnEveryPageAboveTheKeypad)
{
    launchWithClock();
    sendFrame();
    tap("next");
    tap("next");
    tap("value1");
    ASSERT_TRUE(waitForHeight("keypadPanel", 100));
    gatewayDrop();
    ASSERT_TRUE(processEventsUntil([&] { return !bannerTexts().isEmpty(); }));
    settle(50);
    EXPECT_EQ(bannerTexts(), QStringList{"网关未连接"});
    // The open keypad panel is 100 high, so the banner must sit that much higher and not cover the
    // keys.
    expectBannerLook(100);

    tapAt(QPointF(40, window()->height() / 2.0)); // the keypad closes; the banner follows it
    ASSERT_TRUE(waitForHeight("keypadPanel", 0));
    settle(50);
    expectBannerLook(0);
    tap("next");
    EXPECT_EQ(bannerTexts(), QStringList{"网关未连接"});
}

TEST_F(LinkUiTest, SeveralBannersStackUpwardsAndATapReachesItsSource)
{
    launchWithClock(); // no frame yet: the link banner shows only while not connected
    BannerNotifier &banners = registry().notifier(bannerProvider);
    int acknowledged = 0;
    // The handler hides its own banner, so the tap below must both run it once and leave the other
    // two showing.
    banners.show("test.alarm", "报警 A", bannerOrder::alarm, true, [&] {
        ++acknowledged;
        banners.hide("test.alarm");
    });
    banners.show("test.save", "参数未保存", bannerOrder::save);
    // The connection has to exist before it can be dropped. It also takes away the banner shown
    // while connecting, so the one counted below comes from the drop.
    ASSERT_TRUE(
        processEventsUntil([&] { return registry().read(canClientProvider).isConnected(); }));
    gatewayDrop();
    ASSERT_TRUE(processEventsUntil([&] { return bannerTexts().size() == 3; }));
    settle(50);
    const QList<QQuickItem *> shown = findAll("banner");
    ASSERT_EQ(shown.size(), 3);
    QList<QRectF> rects;
    for (QQuickItem *item : shown)
        rects.append(item->mapRectToScene(item->boundingRect()));
    std::sort(rects.begin(), rects.end(),
              [](const QRectF &a, const QRectF &b) { return a.top() < b.top(); });
    // From top to bottom: alarm, save, link. The link banner is nearest the screen's bottom edge
    // and the alarm is furthest up.
    EXPECT_EQ(rowTitles(findAll("bannerText")),
              (QStringList{"报警 A", "参数未保存", "网关未连接"}));
    // Compares each banner with the one below it. The strict less-than asks for a gap, as
    // rectangles that merely touch would fail.
    for (int i = 0; i + 1 < rects.size(); ++i) {
        EXPECT_LT(rects[i].bottom(), rects[i + 1].top()); // one above the other, apart
        EXPECT_NEAR(rects[i].center().x(), window()->width() / 2.0, 1.0);
    }
    EXPECT_NEAR(rects.last().bottom(), window()->height() - 24, 0.5);

    tap("banner"); // the first in tree order is the top one: the alarm
    EXPECT_EQ(acknowledged, 1);
    EXPECT_EQ(bannerTexts().size(), 2);
}

} // namespace
} // namespace kestrow::testing
