#include "core/ui/frame_clock.h"
#include "gauge/scenegraph/speed_meter.h"
#include "support/console_capture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// Registers the gauge's QML module, which a static library's linker would otherwise drop.
void qml_register_types_Kestrow_Gauge();

namespace kestrow {
namespace {

constexpr qint64 kFrameMs = 16;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The ease-out curve at progress 0.375, 0.5 and 0.625 (its bisection's answers).
constexpr double kE375 = 0.769957771524787;
constexpr double kE500 = 0.8751163475867361;
constexpr double kE625 = 0.9389311044663191;
constexpr double kAt300 = 100 * kE375;
constexpr double kRun1 = 100 * kE625;
constexpr double kRun2 = kRun1 + (200 - kRun1) * kE625;

std::unique_ptr<Speedometer> makeGauge(double speed, double maxValue)
{
    auto gauge = std::make_unique<Speedometer>();
    gauge->setGaugeSize(480);
    gauge->setMaxValue(maxValue);
    gauge->setLabel(QStringLiteral("SPD km/h"));
    gauge->setSpeed(speed);
    return gauge;
}

class SpeedometerTest : public ::testing::Test {
protected:
    // A gauge given its inputs and then its first frame: placed and settled.
    std::unique_ptr<Speedometer> place(double speed, double maxValue = 11000)
    {
        auto gauge = makeGauge(speed, maxValue);
        gauge->setFrameClock(clock);
        clock->advance(kFrameMs);
        return gauge;
    }

    std::shared_ptr<ManualFrameClock> clock = std::make_shared<ManualFrameClock>();
};

// One step of a scenario: set the value (if any), move the clock on by advanceMs (delivering a
// frame if one is due), then expect what the gauge shows and its settled value.
struct Step {
    std::optional<double> speed;
    qint64 advanceMs;
    double shown;
    double settled;
    bool running;
};

struct Scenario {
    const char *name;
    double initial;
    std::vector<Step> steps;
};

class SpeedometerScenarioTest : public SpeedometerTest,
                                public ::testing::WithParamInterface<Scenario> {};

TEST_P(SpeedometerScenarioTest, MovesAndSettlesAsTheClockSays)
{
    auto gauge = place(GetParam().initial);
    int index = 0;
    for (const Step &step : GetParam().steps) {
        SCOPED_TRACE(::testing::Message() << "step " << index++);
        if (step.speed)
            gauge->setSpeed(*step.speed);
        clock->advance(step.advanceMs);
        EXPECT_NEAR(gauge->displayedValue(), step.shown, 1e-9);
        EXPECT_EQ(gauge->displaySpeed(), step.settled);
        EXPECT_EQ(gauge->isRunning(), step.running);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpeedometerScenarioTest,
    ::testing::Values(
        Scenario{"FromZeroTo100FastThenSlow",
                 0,
                 {{100, 0, 0, 0, true},
                  {{}, 400, 100 * kE500, 0, true},
                  {{}, 400, 100, 0, true}, // at exactly 800 ms the run has not completed
                  {{}, 16, 100, 100, false}}},
        // A change during a run continues from where the needle is: no jump back.
        Scenario{"ChangeDuringARunContinuesFromTheShownValue",
                 0,
                 {{100, 0, 0, 0, true},
                  {{}, 300, kAt300, 0, true},
                  {200, 0, kAt300, 0, true},
                  {{}, 400, kAt300 + (200 - kAt300) * kE500, 0, true},
                  {{}, 401, 200, 200, false}}},
        Scenario{"ChangesEvery500MsMoveOnFromEachOther",
                 0,
                 {{100, 0, 0, 0, true},
                  {{}, 500, kRun1, 0, true},
                  {200, 0, kRun1, 0, true},
                  {{}, 500, kRun2, 0, true},
                  {300, 0, kRun2, 0, true},
                  {{}, 500, kRun2 + (300 - kRun2) * kE625, 0, true}}},
        Scenario{"TheSameValueAgainLeavesTheRunAlone",
                 0,
                 {{100, 0, 0, 0, true},
                  {{}, 400, 100 * kE500, 0, true},
                  {100, 0, 100 * kE500, 0, true},
                  {{}, 401, 100, 100, false}}},
        Scenario{"AboveTheScaleStopsAtTheMaximum",
                 0,
                 {{12000, 0, 0, 0, true}, {{}, 801, 11000, 11000, false}}},
        Scenario{"NotANumberShowsTheMaximum",
                 0,
                 {{kNaN, 0, 0, 0, true}, {{}, 801, 11000, 11000, false}}},
        Scenario{"NegativeGoesToZero",
                 5000,
                 {{-50, 0, 5000, 5000, true},
                  {{}, 400, 5000 - 5000 * kE500, 5000, true},
                  {{}, 401, 0, 0, false}}},
        // Frames may pause (animations muted); the run's time keeps counting meanwhile.
        Scenario{"ALateFrameCompletesAnOverdueRun",
                 0,
                 {{100, 0, 0, 0, true}, {{}, 5000, 100, 100, false}}}),
    [](const auto &param) { return std::string(param.param.name); });

// A 50 Hz feed of a ramp across the whole scale in 5 s, shown at 60 frames/s: values arrive
// between frames, so most frames see a run that began since the last one.
class SpeedometerLiveFeedTest : public SpeedometerTest {
protected:
    static constexpr qint64 kFeedMs = 20;
    static constexpr qint64 kRampMs = 5000;
    static constexpr double kMax = 11000;

    static double ramp(qint64 ms) { return kMax * static_cast<double>(ms) / kRampMs; }

    // Runs the feed and the frames until rampEndMs, checking after every frame.
    void feedRamp(Speedometer &gauge, qint64 rampEndMs)
    {
        const qint64 origin = clock->nowMs();
        qint64 nextFeed = 0;
        for (int frame = 1;; ++frame) {
            const qint64 frameAt = frame * 1000 / 60;
            if (frameAt > rampEndMs)
                break;
            while (nextFeed <= frameAt && nextFeed <= rampEndMs) {
                clock->pass(origin + nextFeed - clock->nowMs());
                gauge.setSpeed(ramp(nextFeed));
                lastFed = ramp(nextFeed);
                lastFedAtMs = clock->nowMs();
                nextFeed += kFeedMs;
            }
            const double before = gauge.displayedValue();
            clock->advance(origin + frameAt - clock->nowMs());
            const double shown = gauge.displayedValue();
            EXPECT_GE(shown, before) << "the needle fell back at " << frameAt << " ms";
            EXPECT_LE(shown, lastFed) << "the needle overshot at " << frameAt << " ms";
            maxGap = std::max(maxGap, lastFed - shown);
        }
    }

    double lastFed = 0;
    qint64 lastFedAtMs = 0;
    double maxGap = 0;
};

TEST_F(SpeedometerLiveFeedTest, FollowsARampWithABoundedLag)
{
    auto gauge = place(0, kMax);
    feedRamp(*gauge, kRampMs);
    // Each run covers ~7 % of its distance in one feed period, so the lag settles near
    // 20 ms / 0.07 of ramp; a gauge restarting from a stale value falls behind without bound.
    EXPECT_LT(maxGap, ramp(350));
    EXPECT_GT(gauge->displayedValue(), kMax - ramp(350));
    EXPECT_EQ(gauge->displaySpeed(), 0); // no run ever completed, yet the needle kept up
}

TEST_F(SpeedometerLiveFeedTest, SettlesOnTheLastValueWithin800MsOfTheLastFeed)
{
    auto gauge = place(0, kMax);
    feedRamp(*gauge, kRampMs / 2);
    const double last = lastFed;
    ASSERT_LT(gauge->displayedValue(), last);
    clock->advance(lastFedAtMs + 800 - clock->nowMs());
    EXPECT_EQ(gauge->displayedValue(), last);
    clock->advance(1);
    EXPECT_EQ(gauge->displaySpeed(), last);
    EXPECT_FALSE(gauge->isRunning());
}

TEST_F(SpeedometerTest, NewGaugeShowsItsValueAtOnce)
{
    auto gauge = makeGauge(5000, 11000);
    EXPECT_EQ(gauge->displayedValue(), 5000); // before its first frame too
    gauge->setFrameClock(clock);
    clock->advance(kFrameMs);
    EXPECT_EQ(gauge->displayedValue(), 5000);
    EXPECT_EQ(gauge->displaySpeed(), 5000);
    EXPECT_FALSE(gauge->isRunning());
    EXPECT_FALSE(clock->isFrameRequested()); // a settled gauge asks for no frames
}

TEST_F(SpeedometerTest, InputsGivenBeforeTheFirstFrameAreTheSetUpInAnyOrder)
{
    Speedometer gauge;
    gauge.setFrameClock(clock);
    gauge.setSpeed(5000); // the maximum is still the default here
    gauge.setSpeed(6000);
    gauge.setMaxValue(11000);
    clock->advance(kFrameMs);
    EXPECT_EQ(gauge.displaySpeed(), 6000);
    EXPECT_FALSE(gauge.isRunning());
}

TEST_F(SpeedometerTest, OnlyTheMaximumChangingStartsNoRun)
{
    auto gauge = place(5000);
    gauge->setMaxValue(4000);
    clock->advance(kFrameMs);
    EXPECT_FALSE(gauge->isRunning());
    EXPECT_EQ(gauge->displaySpeed(), 5000); // clamped to the old maximum until the next value
    EXPECT_EQ(gauge->displayedValue(), 5000);

    gauge->setSpeed(3000);
    clock->advance(0);
    clock->advance(801);
    EXPECT_EQ(gauge->displaySpeed(), 3000);
}

TEST_F(SpeedometerTest, LabelAndSizeChangesStartNoRun)
{
    auto gauge = place(5000);
    gauge->setLabel(QStringLiteral("TEN kg"));
    gauge->setGaugeSize(300);
    EXPECT_FALSE(gauge->isRunning());
    EXPECT_FALSE(clock->isFrameRequested());
    EXPECT_EQ(gauge->implicitWidth(), 300);
    EXPECT_EQ(gauge->implicitHeight(), 300);
}

TEST_F(SpeedometerTest, RemovedDuringARunItStopsListening)
{
    auto gauge = place(0);
    gauge->setSpeed(100);
    clock->advance(0);
    clock->advance(300);
    ASSERT_TRUE(gauge->isRunning());
    gauge.reset();
    // Had the run's completion outlived the gauge, the sanitizer build would catch it here.
    clock->advance(900);
    clock->advance(kFrameMs);
    EXPECT_FALSE(clock->isFrameRequested());
}

TEST_F(SpeedometerTest, AGaugeRemovedByAnotherFramesListenerIsNotCalled)
{
    auto survivor = place(0);
    std::unique_ptr<Speedometer> removed;
    // Subscribed before the removed gauge: runs first in each frame, like a rebuild would.
    auto remover = clock->subscribe([&removed](qint64) { removed.reset(); });
    removed = place(0);
    removed->setSpeed(100);
    survivor->setSpeed(100);
    clock->advance(0);
    EXPECT_EQ(removed, nullptr);
    clock->advance(801);
    EXPECT_EQ(survivor->displaySpeed(), 100);
}

TEST(SpeedometerQml, FirstValuesFromQmlAreTheSetUpNotARun)
{
    qml_register_types_Kestrow_Gauge();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Kestrow.Gauge\n"
                      "Speedometer { speed: 5000; maxValue: 11000; size: 480; label: \"TEN kg\" }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    auto *gauge = qobject_cast<Speedometer *>(object.get());
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->displaySpeed(), 5000);
    EXPECT_FALSE(gauge->isRunning());
    EXPECT_EQ(gauge->width(), 480);

    auto clock = std::make_shared<ManualFrameClock>();
    gauge->setFrameClock(clock);
    gauge->setSpeed(100); // placed: a later value runs
    EXPECT_TRUE(gauge->isRunning());
    clock->advance(0);
    clock->advance(801);
    EXPECT_EQ(gauge->displaySpeed(), 100);
}

TEST(SpeedometerQml, EveryPropertyIsRequired)
{
    qml_register_types_Kestrow_Gauge();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Kestrow.Gauge\nSpeedometer { speed: 1; maxValue: 2; size: 480 }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(component.errorString().contains(QStringLiteral("label")));
}

// The window's own frames drive the run, and an idle gauge does no painting work.
TEST(SpeedometerWindow, RunsOnWindowFramesAndPaintsOnlyWhenThePictureChanges)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickWindow window;
    window.resize(480, 480);
    auto gauge = makeGauge(0, 11000);
    gauge->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(testing::processEventsUntil([&] { return gauge->paintCount() > 0; }));

    const int beforeRun = gauge->paintCount();
    gauge->setSpeed(5000);
    ASSERT_TRUE(testing::processEventsUntil([&] { return gauge->displaySpeed() == 5000; }));
    EXPECT_GT(gauge->paintCount(), beforeRun + 5); // one paint per frame of the run

    ASSERT_TRUE(testing::processEventsUntilQuiet([&] { return gauge->paintCount(); }));
    const int idle = gauge->paintCount();
    gauge->setSpeed(5000);
    gauge->setMaxValue(11000);
    gauge->setLabel(QStringLiteral("SPD km/h"));
    gauge->setGaugeSize(480);
    testing::processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(gauge->paintCount(), idle);

    gauge->setLabel(QStringLiteral("TEN kg"));
    EXPECT_TRUE(testing::processEventsUntil([&] { return gauge->paintCount() > idle; }));

    // The grey look is shown at once, with no value change behind it.
    ASSERT_TRUE(testing::processEventsUntilQuiet([&] { return gauge->paintCount(); }));
    const int live = gauge->paintCount();
    gauge->setStale(true);
    EXPECT_TRUE(testing::processEventsUntil([&] { return gauge->paintCount() > live; }));
}

} // namespace
} // namespace kestrow
