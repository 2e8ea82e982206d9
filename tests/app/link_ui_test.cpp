#include "app_fixture.h"

#include "core/banner_provider.h"
#include "gateway/can_client.h"
#include "gateway/link_provider.h"
#include "gateway/winch_feed.h"
#include "gateway/winch_provider.h"

#include <QFont>
#include <QImage>

#include <algorithm>

namespace kestrow::testing {
namespace {

// Pixels of the window inside an item's rectangle, as the screen shows them.
QImage grabItem(QQuickWindow *window, QQuickItem *item)
{
    const QRectF rect = item->mapRectToScene(item->boundingRect());
    const QImage shot = window->grabWindow();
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
            const int spread =
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            count += spread > 48 ? 1 : 0;
        }
    }
    return count;
}

class LinkUiTest : public AppFixture {
protected:
    void launchWithClock()
    {
        registry().overrideWith(linkClockProvider, [this](ProviderRef &) {
            return std::make_unique<LinkClock>([this] { return now; });
        });
        launch();
    }
    void advance(qint64 ms)
    {
        now += ms;
        registry().notifier(linkStateProvider).refresh(); // what the timer does when due
        settle(50);
    }
    void sendFrame()
    {
        gatewaySend(statusFrame(5500, 2750, 321).toUtf8() + "\n");
        ASSERT_TRUE(
            processEventsUntil([&] { return registry().read(linkStateProvider).isLive(); }));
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
        EXPECT_NEAR(rect.bottom(), window()->height() - 24 - lift, 0.5);
        EXPECT_GT(banner->property("radius").toReal(), 0);
        const QFont font = find("bannerText")->property("font").value<QFont>();
        EXPECT_EQ(font.pixelSize(), 28);
        EXPECT_EQ(font.weight(), QFont::Bold);
        const QImage pixels = grabItem(window(), banner);
        EXPECT_EQ(pixels.pixelColor(8, pixels.height() / 2), QColor(0xD3, 0x2F, 0x2F));
        int white = 0;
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

    qint64 now = 0;
};

TEST_F(LinkUiTest, SilenceShowsACountingBannerAndGreysTheHomePageUntilTheNextFrame)
{
    launchWithClock();
    sendFrame();
    EXPECT_TRUE(bannerTexts().isEmpty());
    expectLiveLook(true);

    advance(1999);
    EXPECT_TRUE(bannerTexts().isEmpty());
    advance(1);
    EXPECT_EQ(bannerTexts(), QStringList{"数据中断 2 秒"});
    expectBannerLook(0);
    expectLiveLook(false);
    EXPECT_EQ(textOf("depth"), "321.0"); // the last value stays, in grey
    advance(1000);
    EXPECT_EQ(bannerTexts(), QStringList{"数据中断 3 秒"});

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
    banners.show("test.alarm", "报警 A", bannerOrder::alarm, true, [&] {
        ++acknowledged;
        banners.hide("test.alarm");
    });
    banners.show("test.save", "参数未保存", bannerOrder::save);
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
    EXPECT_EQ(rowTitles(findAll("bannerText")),
              (QStringList{"报警 A", "参数未保存", "网关未连接"}));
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
