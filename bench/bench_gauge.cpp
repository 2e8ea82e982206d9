// The gauge's painting cost per display frame, 480 x 480 at device pixel ratio 1, into an image
// like the painted item's Image render target (premultiplied RGBA, cleared before each paint).
#include "widgets/frame_clock.h"
#include "widgets/speed_meter.h"
#include "widgets/speed_meter_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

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
