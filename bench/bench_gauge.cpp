// The gauge's painting cost per display frame, 480 x 480 at device pixel ratio 1, into an image
// like the painted item's Image render target (premultiplied RGBA, cleared before each paint).
#include "widgets/frame_clock.h"
#include "widgets/speed_meter.h"
#include "widgets/speed_meter_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kSide = 480;

QImage target()
{
    return QImage(kSide, kSide, QImage::Format_RGBA8888_Premultiplied);
}

// One frame in the middle of a run from 0 to 8000 of 11000: the item's own paint path, with
// the layers it caches.
void BM_GaugePaint(benchmark::State &state)
{
    auto clock = std::make_shared<kestrow::ManualFrameClock>();
    kestrow::Speedometer gauge;
    gauge.setGaugeSize(kSide);
    gauge.setMaxValue(11000);
    gauge.setLabel(QStringLiteral("SPD km/h"));
    gauge.setFrameClock(clock);
    clock->advance(16);
    gauge.setSpeed(8000);
    clock->advance(0);
    clock->advance(300);
    QImage image = target();
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        gauge.paint(&painter);
    }
    state.counters["value"] = gauge.displayedValue();
}
BENCHMARK(BM_GaugePaint)->Unit(benchmark::kMicrosecond);

// The same frame with all six layers drawn from scratch.
void BM_GaugePaintFull(benchmark::State &state)
{
    auto clock = std::make_shared<kestrow::ManualFrameClock>();
    kestrow::Speedometer gauge;
    gauge.setMaxValue(11000);
    gauge.setFrameClock(clock);
    clock->advance(16);
    gauge.setSpeed(8000);
    clock->advance(0);
    clock->advance(300);
    const kestrow::detail::SpeedometerPainter painterOfFrame(gauge.displayedValue(), 11000,
                                                             QStringLiteral("SPD km/h"));
    QImage image = target();
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painterOfFrame.paint(painter, QSizeF(kSide, kSide));
    }
    state.counters["value"] = gauge.displayedValue();
}
BENCHMARK(BM_GaugePaintFull)->Unit(benchmark::kMicrosecond);

// Not a speed figure: how far the needle trails a live feed. A ramp across the whole scale in
// 5 s, fed at 50 Hz, shown at 60 frames/s; the counters give the largest gap between the last
// value fed and the value shown, in ms of ramp and in % of the scale.
void BM_GaugeFollowsLiveRamp(benchmark::State &state)
{
    constexpr double kMax = 11000;
    constexpr qint64 kRampMs = 5000;
    constexpr qint64 kFeedMs = 20;
    const auto ramp = [](qint64 ms) { return kMax * static_cast<double>(ms) / kRampMs; };
    double maxGap = 0;
    for (auto _ : state) {
        auto clock = std::make_shared<kestrow::ManualFrameClock>();
        kestrow::Speedometer gauge;
        gauge.setMaxValue(kMax);
        gauge.setFrameClock(clock);
        clock->advance(0); // placed at 0
        double fed = 0;
        qint64 nextFeed = 0;
        for (int frame = 1; frame * 1000 / 60 <= kRampMs; ++frame) {
            const qint64 frameAt = frame * 1000 / 60;
            for (; nextFeed <= frameAt; nextFeed += kFeedMs) {
                clock->pass(nextFeed - clock->nowMs());
                fed = ramp(nextFeed);
                gauge.setSpeed(fed);
            }
            clock->advance(frameAt - clock->nowMs());
            maxGap = std::max(maxGap, fed - gauge.displayedValue());
        }
        benchmark::DoNotOptimize(maxGap);
    }
    state.counters["lag_ms_of_ramp"] = maxGap / kMax * kRampMs;
    state.counters["lag_pct_of_scale"] = maxGap / kMax * 100;
}
BENCHMARK(BM_GaugeFollowsLiveRamp)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts need it
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
