// The gauge's painting cost per display frame, 480 x 480 at device pixel ratio 1, into an image
// like the painted item's Image render target (premultiplied RGBA, cleared before each paint).
#include "core/ui/frame_clock.h"
#include "gauge/painting/speed_meter_painter.h"
#include "gauge/scenegraph/speed_meter.h"
#include "gauge/scenegraph/speed_meter_scene.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kSide = 480;

QImage target()
{
    return QImage(kSide, kSide, QImage::Format_RGBA8888_Premultiplied);
}

// One frame in the middle of a run from 0 to 8000 of 11000, all six layers drawn from scratch.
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

// One gauge's scene on a shown window (textures need the window's graphics set up), with the
// frame it was last brought up to.
struct SceneRig {
    SceneRig()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        window.resize(kSide, kSide);
        window.show();
        window.grabWindow();
        frame.maxValue = 11000;
        frame.label = QStringLiteral("SPD km/h");
        frame.size = QSizeF(kSide, kSide);
        scene.update(frame, window);
    }
    void update() { scene.update(frame, window); }

    QQuickWindow window;
    kestrow::detail::SpeedometerScene scene;
    kestrow::detail::SpeedometerFrame frame;
};

// The gauge's share of a frame's sync while only the value moves: the scene update that
// updatePaintNode runs (vertices, a transform, glyph quads), for one gauge.
void BM_GaugeSceneFrame(benchmark::State &state)
{
    SceneRig rig;
    int step = 0;
    for (auto _ : state) {
        rig.frame.value = 11000.0 * (step++ % 1000) / 999.0;
        rig.update();
    }
    state.counters["uploads"] = rig.scene.textureUploads();
}
BENCHMARK(BM_GaugeSceneFrame)->Unit(benchmark::kMicrosecond);

// The scene update on the frame an alarm turns the number red (and back): only the glyph
// quads' colours change; no picture is made again.
void BM_GaugeSceneColourChange(benchmark::State &state)
{
    SceneRig rig;
    rig.frame.value = 10500;
    rig.update();
    bool red = false;
    for (auto _ : state) {
        red = !red;
        rig.frame.look.valueColor = red ? QColor::fromRgba(0xFFD32F2F) : QColor(Qt::transparent);
        rig.update();
    }
    state.counters["uploads"] = rig.scene.textureUploads();
}
BENCHMARK(BM_GaugeSceneColourChange)->Unit(benchmark::kMicrosecond);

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
