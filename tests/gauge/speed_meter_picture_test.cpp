// The gauge as the window shows it, compared with the reference painter's picture, and what a
// frame costs while only the value moves. Runs on a real window (Xvfb).
#include "core/ui/frame_clock.h"
#include "gauge/gauge_geometry.h"
#include "gauge/painting/speed_meter_painter.h"
#include "gauge/scenegraph/shadow_text.h"
#include "gauge/scenegraph/speed_meter.h"
#include "support/console_capture.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <ostream>

namespace kestrow {
namespace {

constexpr int kSide = 480;

struct Difference {
    double meanPerChannel = 0.0;
    double shareOver8 = 0.0; // of pixels with a channel more than 8 levels apart
};

Difference compare(const QImage &a, const QImage &b)
{
    long long sum = 0;
    long long over = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int dr = std::abs(qRed(p) - qRed(q));
            const int dg = std::abs(qGreen(p) - qGreen(q));
            const int db = std::abs(qBlue(p) - qBlue(q));
            sum += dr + dg + db;
            over += std::max({dr, dg, db}) > 8 ? 1 : 0;
        }
    }
    const double pixels = double(a.width()) * a.height();
    return {double(sum) / (3.0 * pixels), double(over) / pixels};
}

class SpeedometerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setColor(Qt::white);
        window.resize(kSide, kSide);
        gauge.setParentItem(window.contentItem());
        gauge.setGaugeSize(kSide);
        gauge.setMaxValue(11000);
        gauge.setLabel(QStringLiteral("SPD km/h"));
        gauge.setFrameClock(clock);
        window.show();
        ASSERT_TRUE(testing::processEventsUntil([&] { return gauge.paintCount() > 0; }));
    }

    // Moves the gauge to value and lets the run complete.
    void settleAt(double value)
    {
        gauge.setSpeed(value);
        clock->advance(0);
        clock->advance(801);
    }

    QImage reference(double value, const detail::SpeedometerLook &look = {}) const
    {
        QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        detail::SpeedometerPainter(value, 11000, QStringLiteral("SPD km/h"), gauge::kStartAngle,
                                   gauge::kSweepAngle, look)
            .paint(painter, QSizeF(kSide, kSide));
        return image;
    }

    QQuickWindow window;
    Speedometer gauge;
    std::shared_ptr<ManualFrameClock> clock = std::make_shared<ManualFrameClock>();
};

// Odd needle angles, every digit, both ends of the scale.
TEST_F(SpeedometerWindowTest, LooksLikeTheReferencePainter)
{
    for (const double value : {0.0, 1234.5, 5678.9, 9.0, 10987.6, 11000.0, 2750.25}) {
        settleAt(value);
        const QImage shown =
            window.grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(shown.size(), QSize(kSide, kSide));
        const Difference d = compare(shown, reference(value));
        EXPECT_LE(d.meanPerChannel, 1.0) << value;
        EXPECT_LE(d.shareOver8, 0.005) << value;
        std::cout << "value " << value << ": mean " << d.meanPerChannel << " levels, "
                  << d.shareOver8 * 100 << " % over 8\n";
    }
}

TEST_F(SpeedometerWindowTest, AddedMarksAndTheGreyLookMatchTheReferenceToo)
{
    detail::SpeedometerLook look;
    look.peakValue = 9500;
    look.warnLimit = 7000;
    look.alarmLimit = 9000;
    look.valueColor = QColor::fromRgba(0xFFD32F2F);
    gauge.setPeakValue(look.peakValue);
    gauge.setWarnLimit(look.warnLimit);
    gauge.setAlarmLimit(look.alarmLimit);
    gauge.setValueColor(look.valueColor);
    for (const bool stale : {false, true}) {
        look.stale = stale;
        gauge.setStale(stale);
        settleAt(stale ? 8123.0 : 6543.0);
        const QImage shown =
            window.grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const Difference d = compare(shown, reference(gauge.displayedValue(), look));
        EXPECT_LE(d.meanPerChannel, 1.0) << stale;
        EXPECT_LE(d.shareOver8, 0.005) << stale;
        std::cout << "stale " << stale << ": mean " << d.meanPerChannel << " levels, "
                  << d.shareOver8 * 100 << " % over 8\n";
    }
}

// Red ink (the alarm red, a little tolerance for anti-aliasing) in an area of the picture.
int redPixels(const QImage &image, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            count += std::abs(qRed(c) - 0xD3) < 24 && std::abs(qGreen(c) - 0x2F) < 40 &&
                     std::abs(qBlue(c) - 0x2F) < 40;
        }
    }
    return count;
}

// Past the scale's end the needle rests there, the number shows the true value and a red
// "超量程" shows under the unit label; the same picture as the reference painter draws.
TEST_F(SpeedometerWindowTest, PastTheEndTheNumberTellsTheTrueValueUnderARedMark)
{
    const QRect underLabel(150, 350, 180, 50);
    struct Case {
        double value;
        const char *number;
        bool mark;
    };
    for (const Case &c : {Case{12500, "12500", true}, Case{11000, "11000", false},
                          Case{65535, "65535", true}, Case{10999.9, "10999", false}}) {
        SCOPED_TRACE(c.value);
        settleAt(c.value);
        EXPECT_EQ(gauge.displayedValue(), std::min(c.value, 11000.0)); // the needle's value
        EXPECT_EQ(gauge.numberText(), QString::fromLatin1(c.number));
        EXPECT_EQ(gauge.overRange(), c.mark);
        const QImage shown =
            window.grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        detail::SpeedometerLook look;
        if (c.mark)
            look.overRangeValue = c.value;
        const Difference d = compare(shown, reference(gauge.displayedValue(), look));
        EXPECT_LE(d.meanPerChannel, 1.0);
        EXPECT_LE(d.shareOver8, 0.005);
        if (c.mark)
            EXPECT_GT(redPixels(shown, underLabel), 40);
        else
            EXPECT_EQ(redPixels(shown, underLabel), 0);
    }
}

// An alarm turning the number red (and the grey look of a silent link) recolours the glyph
// quads: no picture is made again at the moment the operator most needs a smooth display.
TEST_F(SpeedometerWindowTest, ANewValueColourMakesNoTexture)
{
    settleAt(6543);
    window.grabWindow();
    const int uploads = gauge.textureUploads();
    detail::SpeedometerLook look;
    look.valueColor = QColor::fromRgba(0xFFD32F2F);
    gauge.setValueColor(look.valueColor);
    const QImage shown = window.grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(gauge.textureUploads(), uploads);
    const Difference d = compare(shown, reference(gauge.displayedValue(), look));
    EXPECT_LE(d.meanPerChannel, 1.0);
    EXPECT_LE(d.shareOver8, 0.005);
}

// While only the value moves, frames make no textures; a steady gauge asks for no frames and
// paints nothing.
TEST_F(SpeedometerWindowTest, FramesOfARunUploadNothingAndASteadyGaugeAsksForNoFrames)
{
    settleAt(100);
    window.grabWindow();
    const int uploads = gauge.textureUploads();
    ASSERT_GT(uploads, 0);
    gauge.setSpeed(10000);
    for (int frame = 0; frame < 50; ++frame) {
        clock->advance(16);
        window.grabWindow();
    }
    EXPECT_EQ(gauge.textureUploads(), uploads);
    clock->advance(16); // the run completes
    ASSERT_FALSE(gauge.isRunning());
    window.grabWindow(); // shows the end of the run: nothing of the gauge is left to paint

    // The window's own clock from here. What the gauge asks of it, and what it paints, are
    // counted rather than the window's frames: a loaded machine may still be showing frames
    // asked for earlier, and the window system may ask for one of its own.
    auto windowClock = std::make_shared<WindowFrameClock>(&window);
    int asked = 0;
    const auto counting = windowClock->subscribe([&asked](qint64) { ++asked; });
    gauge.setFrameClock(windowClock);
    const int paints = gauge.paintCount();
    testing::processEventsUntil([] { return false; }, 500);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(gauge.paintCount(), paints);

    gauge.setStale(true);
    ASSERT_TRUE(testing::processEventsUntil([&] { return gauge.paintCount() > paints; }));
    EXPECT_GT(gauge.textureUploads(), uploads); // the grey dial is painted once
    // A run asks the window for frames until it ends: one to start and at least one to end on,
    // however few a loaded machine shows.
    gauge.setSpeed(5000);
    EXPECT_TRUE(testing::processEventsUntil([&] { return !gauge.isRunning(); }));
    EXPECT_GE(asked, 2);
}

// A value that comes between two frames is drawn in the clock's next frame and asks the window
// for none of its own.
TEST_F(SpeedometerWindowTest, ANewValueWaitsForTheClocksFrame)
{
    settleAt(100);
    gauge.setSpeed(5000);
    clock->advance(0);
    clock->advance(200); // mid-run
    window.grabWindow();
    const int paints = gauge.paintCount();
    clock->pass(10);
    gauge.setSpeed(6000); // the needle is past where the last frame drew it
    testing::processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(gauge.paintCount(), paints);
    ASSERT_TRUE(clock->isFrameRequested());
    clock->advance(16);
    EXPECT_TRUE(testing::processEventsUntil([&] { return gauge.paintCount() > paints; }));
}

// The depth readout's glyph quads against its own painted picture, as the number changes.
TEST(ShadowTextWindow, LooksLikeItsPaintedPicture)
{
    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(600, 200);
    ShadowText text;
    text.setParentItem(window.contentItem());
    text.setPixelSize(72);
    text.setBold(true);
    text.setColor(QColor::fromRgba(0xFF448AFF));
    window.show();
    const auto clock = WindowFrameClock::of(&window);
    for (const QString &depth : {QStringLiteral("0.0"), QStringLiteral("125.0"),
                                 QStringLiteral("9876.5"), QStringLiteral("-13.2")}) {
        text.setText(depth);
        // A new value is laid out in the window's next frame, with the gauges.
        const double before = text.implicitWidth();
        EXPECT_TRUE(clock->isFrameRequested());
        ASSERT_TRUE(testing::processEventsUntil([&] { return !clock->isFrameRequested(); }));
        EXPECT_NE(text.implicitWidth(), before) << depth.toStdString();
        text.setSize(QSizeF(text.implicitWidth(), text.implicitHeight()));
        for (const bool stale : {false, true}) {
            text.setStale(stale);
            const QImage shown = window.grabWindow()
                                     .copy(0, 0, int(text.width()), int(text.height()))
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QImage painted(shown.size(), QImage::Format_ARGB32_Premultiplied);
            painted.fill(Qt::white);
            QPainter painter(&painted);
            text.paint(&painter);
            painter.end();
            const Difference d = compare(shown, painted);
            EXPECT_LE(d.meanPerChannel, 1.0) << depth.toStdString() << stale;
            EXPECT_LE(d.shareOver8, 0.005) << depth.toStdString() << stale;
        }
    }
}

} // namespace
} // namespace kestrow
