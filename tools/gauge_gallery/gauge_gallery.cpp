// kestrow-gauge-gallery OUTDIR: renders the dial gauge with its reference painter at the values
// its animation shows at a few moments (settled, and in the middle of a run), to PNG files.
#include "core/ui/frame_clock.h"
#include "gauge/painting/speed_meter_painter.h"
#include "gauge/scenegraph/speed_meter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <memory>

namespace {

struct Shot {
    const char *name;
    double maxValue;
    const char *label;
    double from; // the gauge's first value
    double to;   // a later value; equal to from for a settled gauge
    int afterMs; // time into the run from `from` to `to`
};

constexpr Shot kShots[] = {
    {"gauge_0_of_11000", 11000, "SPD km/h", 0, 0, 0},
    {"gauge_2750_of_5500", 5500, "TEN kg", 2750, 2750, 0},
    {"gauge_5500_of_5500", 5500, "TEN kg", 5500, 5500, 0},
    {"gauge_8000_of_11000", 11000, "SPD km/h", 8000, 8000, 0},
    {"gauge_10.9_of_1000", 1000, "SPD km/h", 10.9, 10.9, 0},
    {"gauge_run_0_to_8000_at_200ms", 11000, "SPD km/h", 0, 8000, 200},
};

constexpr int kFrameMs = 16;

QImage render(const Shot &shot)
{
    auto clock = std::make_shared<kestrow::ManualFrameClock>();
    kestrow::Speedometer gauge;
    gauge.setGaugeSize(480);
    gauge.setMaxValue(shot.maxValue);
    gauge.setLabel(QString::fromUtf8(shot.label));
    gauge.setSpeed(shot.from);
    gauge.setFrameClock(clock);
    clock->advance(kFrameMs); // the first frame places the gauge
    gauge.setSpeed(shot.to);
    for (int t = 0; t <= shot.afterMs; t += kFrameMs)
        clock->advance(t == 0 ? 0 : kFrameMs);

    // On a light backdrop so the grey text and halo are visible.
    QImage image(480, 480, QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(0xF2, 0xF2, 0xF2));
    QPainter painter(&image);
    kestrow::detail::SpeedometerPainter(gauge.displayedValue(), gauge.maxValue(), gauge.label())
        .paint(painter, QSizeF(480, 480));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        out << "usage: kestrow-gauge-gallery OUTDIR\n";
        return 2;
    }
    const QDir dir(args.at(1));
    if (!QDir().mkpath(dir.path())) {
        out << "cannot create " << dir.path() << "\n";
        return 1;
    }
    for (const Shot &shot : kShots) {
        const QString path = dir.filePath(QString::fromUtf8(shot.name) + QStringLiteral(".png"));
        if (!render(shot).save(path)) {
            out << "cannot write " << path << "\n";
            return 1;
        }
        out << path << "\n";
    }
    return 0;
}
