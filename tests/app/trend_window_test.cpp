#include "app_fixture.h"

#include "core/clock.h"
#include "gateway/winch_provider.h"
#include "gauge/scenegraph/speed_meter.h"
#include "history/history_service.h"
#include "trend/trend_buffer.h"
#include "trend/trend_provider.h"
#include "trend/trend_strip.h"

#include <QImage>
#include <QQuickWindow>
#include <QTimer>

namespace kestrow::testing {
namespace {

using TrendWindowTest = AppFixture;

QByteArray statusLine(int speed, int tension)
{
    return QStringLiteral(R"({"evt":"rx","id":256,"data":"%1"})")
               .arg(QString::asprintf("%04X%04X%08X", speed, tension, 20))
               .toUtf8() +
           "\n";
}

// Whether a pixel of about this colour lies in the strip's newest 40 pixels, within 3 pixels
// of the height that level (0 bottom, 1 top) is drawn at.
bool lineAt(const QImage &shot, QQuickItem *strip, double level, QColor color)
{
    const QRectF r = strip->mapRectToScene(strip->boundingRect());
    const int y = qRound(r.bottom() - level * r.height());
    for (int x = qRound(r.right()) - 40; x < qRound(r.right()) - 2; ++x) {
        for (int dy = -3; dy <= 3; ++dy) {
            const QColor p = shot.pixelColor(x, y + dy);
            if (std::abs(p.red() - color.red()) < 40 && std::abs(p.green() - color.green()) < 40 &&
                std::abs(p.blue() - color.blue()) < 40)
                return true;
        }
    }
    return false;
}

TEST_F(TrendWindowTest, HomePageStripDrawsBothLinesOnTheGaugesScales)
{
    // The strip's time is the test's: frames are placed and scrolled by whole seconds.
    auto now = std::make_shared<qint64>(1000);
    registry().overrideWith(trendClockProvider, [now](ProviderRef &) {
        return std::make_unique<TrendRecorder::Clock>([now] { return *now; });
    });
    launch();
    QQuickItem *strip = find("trendStrip");
    ASSERT_NE(strip, nullptr);
    const QRectF r = strip->mapRectToScene(strip->boundingRect());
    // Under the gauges, above the version label, across most of the width.
    EXPECT_GE(r.top(), 544);
    EXPECT_LE(r.bottom(), window()->height() - 24);
    EXPECT_GE(r.width(), 1000);
    const QColor speed = strip->property("speedColor").value<QColor>();
    const QColor tension = strip->property("tensionColor").value<QColor>();
    QImage shot = window()->grabWindow();
    EXPECT_FALSE(lineAt(shot, strip, 0.5, speed));
    EXPECT_FALSE(lineAt(shot, strip, 0.75, tension));

    // Frames every half second of the strip's time, up to `to`.
    const auto feed = [&](int speedValue, int tensionValue, qint64 to) {
        const TrendBuffer &buffer = registry().read(trendProvider).buffer();
        for (; *now <= to; *now += 500) {
            gatewaySend(statusLine(speedValue, tensionValue));
            ASSERT_TRUE(processEventsUntil(
                [&] { return buffer.newestSlot() == TrendBuffer::slotOf(*now); }));
        }
        *now = to;
    };
    // Half of 11000 and three quarters of 5500, for five seconds.
    feed(5500, 4125, 6000);
    // The strip looks at its buffer once a slot; a loaded machine may take a few.
    const auto shows = [&](double speedLevel, double tensionLevel) {
        return processEventsUntil([&] {
            const QImage grab = window()->grabWindow();
            return lineAt(grab, strip, speedLevel, speed) &&
                   lineAt(grab, strip, tensionLevel, tension);
        });
    };
    EXPECT_TRUE(shows(0.5, 0.75));

    // Away from the home page and back: the strip keeps what was recorded meanwhile.
    tap("next");
    *now = 7000;
    feed(11000, 0, 12000);
    for (int i = 0; i < 3; ++i)
        tap("next");
    strip = find("trendStrip");
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(shows(1.0, 0.0));
}

// The gateway goes silent, then sends only lines that do not decode: after 2 s without a status
// frame the strip draws nothing, where it used to draw the last values on as if they held.
TEST_F(TrendWindowTest, StripShowsAGapWhereNoStatusFrameCame)
{
    auto now = std::make_shared<qint64>(1000);
    registry().overrideWith(trendClockProvider, [now](ProviderRef &) {
        return std::make_unique<TrendRecorder::Clock>([now] { return *now; });
    });
    launch();
    auto *strip = qobject_cast<TrendStrip *>(find("trendStrip"));
    ASSERT_NE(strip, nullptr);
    const QColor speed = strip->property("speedColor").value<QColor>();
    const QColor tension = strip->property("tensionColor").value<QColor>();
    const TrendBuffer &buffer = registry().read(trendProvider).buffer();
    for (; *now <= 11000; *now += 500) {
        gatewaySend(statusLine(5500, 4125));
        ASSERT_TRUE(
            processEventsUntil([&] { return buffer.newestSlot() == TrendBuffer::slotOf(*now); }));
    }
    const auto showsLines = [&] {
        const QImage grab = window()->grabWindow();
        return lineAt(grab, strip, 0.5, speed) || lineAt(grab, strip, 0.75, tension);
    };
    *now = 11500;
    EXPECT_TRUE(processEventsUntil(showsLines));

    *now = 20000; // eight seconds of silence: the newest part of the strip is empty
    const int paints = strip->paintCount();
    ASSERT_TRUE(processEventsUntil([&] { return strip->paintCount() > paints; }));
    EXPECT_TRUE(processEventsUntil([&] { return !showsLines(); }));

    for (int i = 0; i < 3; ++i) {
        *now += 500;
        gatewaySend("{\"evt\":\"rx\",\"id\":256,\"data\":\"zz\"}\nnot json\n");
    }
    ASSERT_TRUE(processEventsUntil(
        [&] { return registry().read(winchDataProvider).logs.constLast().contains("zz"); }));
    settle(300); // several of the strip's looks at its buffer
    EXPECT_FALSE(showsLines());
}

// A stopped winch on a live link: the same frame again and again. Once the last change has
// scrolled off the strip, nothing on the home page asks for a frame.
TEST_F(TrendWindowTest, SteadyValuesRenderNoFramesOnceTheStripIsLevel)
{
    auto now = std::make_shared<qint64>(1000);
    registry().overrideWith(trendClockProvider, [now](ProviderRef &) {
        return std::make_unique<TrendRecorder::Clock>([now] { return *now; });
    });
    launch();
    gatewaySend(statusLine(5500, 2000));
    ASSERT_TRUE(
        processEventsUntil([&] { return registry().read(winchDataProvider).speed == 5500; }));
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] { gatewaySend(statusLine(5500, 2000)); });
    feed.start(50);
    int swapped = 0;
    // Counted on this thread, and only while the count lives: the window outlives this test's
    // body and signals from its render thread.
    QObject counter;
    QObject::connect(
        window(), &QQuickWindow::frameSwapped, &counter, [&swapped] { ++swapped; },
        Qt::QueuedConnection);
    *now += 130'000; // the step has left the strip
    // The needles' runs end first, however late a loaded machine shows their frames.
    auto *speedGauge = qobject_cast<Speedometer *>(find("speedGauge"));
    auto *tensionGauge = qobject_cast<Speedometer *>(find("tensionGauge"));
    ASSERT_NE(speedGauge, nullptr);
    ASSERT_NE(tensionGauge, nullptr);
    ASSERT_TRUE(processEventsUntil([&] {
        return speedGauge->displayedValue() == 5500 && tensionGauge->displayedValue() == 2000 &&
               !speedGauge->isRunning() && !tensionGauge->isRunning();
    }));
    ASSERT_TRUE(processEventsUntilQuiet([&] { return swapped; }, 500, 10000)) << swapped;
    auto *strip = qobject_cast<TrendStrip *>(find("trendStrip"));
    ASSERT_NE(strip, nullptr);
    window()->grabWindow(); // whatever a late frame would still bring is shown now
    const int steady = swapped;
    const int stripPaints = strip->paintCount();
    const int gaugePaints = speedGauge->paintCount() + tensionGauge->paintCount();
    settle(1000);
    // What the page's moving items paint is counted exactly; the window's frames only roughly.
    // A strip that asks for every frame gives about sixty of them here, and a single frame has
    // been seen once in many runs on a loaded machine, from a source this test does not see.
    EXPECT_EQ(strip->paintCount(), stripPaints);
    EXPECT_EQ(speedGauge->paintCount() + tensionGauge->paintCount(), gaugePaints);
    EXPECT_LE(swapped, steady + 1);

    *now += 100; // a change shows at once
    gatewaySend(statusLine(6000, 2000));
    EXPECT_TRUE(processEventsUntil([&] { return strip->paintCount() > stripPaints; }));
}

TEST_F(TrendWindowTest, DialsMarkThePeaksSinceStartUpThenSinceTheCastBegan)
{
    launch();
    HistoryService &history = registry().notifier(historyProvider);
    bool flushed = false;
    history.flush([&flushed] { flushed = true; }); // the running cast is taken up first
    ASSERT_TRUE(processEventsUntil([&] { return flushed; }));
    const auto peaks = [&] {
        return std::pair{find("speedGauge")->property("peakValue").toDouble(),
                         find("tensionGauge")->property("peakValue").toDouble()};
    };
    const std::int64_t t = clock::utcMs();
    history.recordFrame(t, 3000, 1200, 0);
    history.recordFrame(t + 20, 2000, 1500, 0);
    ASSERT_TRUE(processEventsUntil([&] {
        return peaks() == std::pair{3000.0, 1500.0};
    })) << peaks().first
        << " " << peaks().second;
    history.recordFrame(t + 40, 400, 300, 50); // the depth leaves the surface: a cast begins
    ASSERT_TRUE(processEventsUntil([&] {
        return peaks() == std::pair{400.0, 300.0};
    })) << peaks().first
        << " " << peaks().second;
}

} // namespace
} // namespace kestrow::testing
