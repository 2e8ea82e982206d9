/*
 * Draws the gauge and the shadowed text into images and judges them by their pixels, to check the
 * optional parts of a SpeedometerLook: limit bands, peak mark, value colour and the stale state.
 * render paints a 480-pixel gauge with a maximum of 11000. probeAt then reads one pixel by radius
 * and scale fraction, while colouredPixels and pixelsOf count over an area. The limit bands are
 * also checked as plain numbers, without drawing.
 */
#include "gauge/dial_480.h"
#include "gauge/gauge_geometry.h"
#include "gauge/painting/speed_meter_painter.h"
#include "gauge/scenegraph/shadow_text.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace kestrow::detail {
namespace {

constexpr double kBandRadius = kRadius + 9 + 2 + 2.5; // outside the ring, as drawn
constexpr QRgb kAmber = 0xFFFFA000;
constexpr QRgb kRed = 0xFFD32F2F;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The picture is converted to unpremultiplied ARGB32 at the end, so that pixel() can be compared
// directly with colour constants, even where the picture is translucent.
QImage render(double value, const SpeedometerLook &look)
{
    QImage image(480, 480, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const SpeedometerPainter gauge(value, 11000, QStringLiteral("SPD km/h"), gauge::kStartAngle,
                                   gauge::kSweepAngle, look);
    gauge.paint(painter, QSizeF(480, 480));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QRgb probeAt(const QImage &image, double radius, double fraction)
{
    // The fraction runs from 0 to 1 along the 270-degree scale: 0.75 lies 202.5 degrees past the
    // start, the place of 8250 on a scale to 11000.
    const QPointF at = gauge::pointAt(kCentre, radius, gauge::kStartAngle + fraction * 270.0);
    return image.pixel(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
}

// Saturated pixels: what the grey look must not have.
int colouredPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // Nearly transparent pixels are skipped because premultiplied storage leaves them few
            // levels: at alpha 8, one step of rounding becomes about 32 after conversion and would
            // make a grey look coloured.
            if (qAlpha(c) > 8 &&
                (std::abs(qRed(c) - qGreen(c)) > 6 || std::abs(qGreen(c) - qBlue(c)) > 6))
                ++count;
        }
    }
    return count;
}

int pixelsOf(const QImage &image, QRgb colour, QRect area)
{
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence the inclusive
    // bounds. The area must lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixel(x, y) == colour ? 1 : 0;
    return count;
}

// Peak mark, both bands and a value colour together, with limits that fit the 11000 scale of
// render. The stale flag is left for the test to set.
SpeedometerLook everything()
{
    SpeedometerLook look;
    look.peakValue = 9000;
    look.warnLimit = 6000;
    look.alarmLimit = 8000;
    look.valueColor = QColor::fromRgba(kRed);
    return look;
}

struct BandCase {
    const char *name;
    double warn;
    double alarm;
    // Expected bands as fractions of the scale, while warn and alarm are readings.
    std::vector<ScaleBand> bands;
};

void PrintTo(const BandCase &c, std::ostream *os)
{
    *os << c.name;
}

class SpeedometerLimitBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(SpeedometerLimitBands, CoverTheScaleFromEachLimit)
{
    SpeedometerLook look;
    look.warnLimit = GetParam().warn;
    look.alarmLimit = GetParam().alarm;
    const std::vector<ScaleBand> bands = limitBands(look, 11000);
    // The sizes must match before the loop indexes both lists, so a mismatch ends the test here.
    ASSERT_EQ(bands.size(), GetParam().bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i) {
        EXPECT_DOUBLE_EQ(bands[i].from, GetParam().bands[i].from) << i;
        EXPECT_DOUBLE_EQ(bands[i].to, GetParam().bands[i].to) << i;
        EXPECT_EQ(bands[i].color, GetParam().bands[i].color) << i;
    }
}

// A limit of 0 means no band. With a maximum of 11000, 5500 becomes 0.5 and 8250 becomes 0.75, and
// amber ends where red begins. An alarm at 20000 lies off the scale, so red vanishes and amber
// runs to 1.0.
INSTANTIATE_TEST_SUITE_P(
    Table, SpeedometerLimitBands,
    ::testing::Values(BandCase{"None", 0, 0, {}},
                      BandCase{"Both", 5500, 8250, {{0.5, 0.75, kAmber}, {0.75, 1.0, kRed}}},
                      BandCase{"WarnOnlyRunsToTheEnd", 5500, 0, {{0.5, 1.0, kAmber}}},
                      BandCase{"AlarmOnly", 0, 8250, {{0.75, 1.0, kRed}}},
                      BandCase{"WarnAboveAlarmGivesNoAmber", 9000, 8250, {{0.75, 1.0, kRed}}},
                      BandCase{"BeyondTheScaleIsClipped", 5500, 20000, {{0.5, 1.0, kAmber}}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(SpeedometerLook, BandsLieOutsideTheRingInTheirColours)
{
    SpeedometerLook look;
    look.warnLimit = 5500;
    look.alarmLimit = 8250;
    const QImage image = render(0, look);
    EXPECT_EQ(qAlpha(probeAt(image, kBandRadius, 0.3)), 0); // below the warning: no band
    // Fraction 0.6 is a reading of 6600, between the limits of 5500 and 8250, and 0.9 is 9900,
    // above both.
    EXPECT_EQ(probeAt(image, kBandRadius, 0.6), kAmber);
    EXPECT_EQ(probeAt(image, kBandRadius, 0.9), kRed);
    EXPECT_EQ(colouredPixels(render(0, {})), colouredPixels(render(0, SpeedometerLook{})));
    EXPECT_EQ(qAlpha(probeAt(render(0, {}), kBandRadius, 0.9)), 0);
}

TEST(SpeedometerLook, PeakMarkPointsAtThePeakJustOutsideTheRing)
{
    SpeedometerLook look;
    look.peakValue = 8250;
    const QImage image = render(1000, look);
    // The peak of 8250 is 0.75 of the scale. The probe sits 222 pixels from the centre, and the
    // value of 1000 keeps the needle pointing elsewhere.
    const QRgb mark = probeAt(image, kRadius + 9 + 1 + 8, 0.75);
    EXPECT_EQ(qAlpha(mark), 255);
    EXPECT_GT(qRed(mark), 200); // the needle's red to orange
    EXPECT_LT(qBlue(mark), 80);
    EXPECT_EQ(qAlpha(probeAt(image, kRadius + 9 + 1 + 8, 0.5)), 0);
    EXPECT_EQ(qAlpha(probeAt(render(1000, {}), kRadius + 9 + 1 + 8, 0.75)), 0);
}

TEST(SpeedometerLook, ValueColourTintsOnlyTheNumber)
{
    const QImage image = render(4321, everything());
    const QRect number(150, 270, 180, 60);
    const QRect unit(150, 335, 180, 30);
    // The alarm band shares this red, but the rectangle stays within 128 pixels of the centre, far
    // inside the band. Only exact matches count, so the blended edges of the digits are left out.
    EXPECT_GT(pixelsOf(image, kRed, number), 50);
    EXPECT_EQ(pixelsOf(image, 0xFF448AFF, number), 0);
    EXPECT_GT(pixelsOf(image, 0xFF448AFF, unit), 10); // the unit label keeps its blue
    // Without a value colour the number is blue, which gives the zero count above its meaning.
    EXPECT_GT(pixelsOf(render(4321, {}), 0xFF448AFF, number), 50);
}

// Stale wins over every colour, the value colour and the bands included.
TEST(SpeedometerLook, StaleGaugeHasNoColourLeft)
{
    SpeedometerLook stale = everything();
    stale.stale = true;
    // The same look must be colourful when it is not stale, or finding no colour below would prove
    // nothing.
    ASSERT_GT(colouredPixels(render(7000, everything())), 1000);
    const QImage grey = render(7000, stale);
    EXPECT_EQ(colouredPixels(grey), 0);
    // A blank picture would have no colour either, so the grey parts must really be there.
    EXPECT_GT(pixelsOf(grey, 0xFF9E9E9E, grey.rect()), 1000);
}

TEST(ShadowTextLook, StaleTextIsGrey)
{
    ShadowText text;
    text.setText(QStringLiteral("123.4"));
    text.setPixelSize(72);
    text.setColor(QColor::fromRgba(0xFF448AFF));
    // The lambda holds the text by reference, so the second call draws it with the stale flag set
    // in between. The image takes its size from the implicit size, which is why text and pixel
    // size are set first.
    const auto draw = [&text] {
        QImage image(static_cast<int>(text.implicitWidth()),
                     static_cast<int>(text.implicitHeight()), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        text.setSize(image.size());
        QPainter painter(&image);
        text.paint(&painter);
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_GT(colouredPixels(draw()), 100);
    text.setStale(true);
    const QImage grey = draw();
    EXPECT_EQ(colouredPixels(grey), 0);
    EXPECT_GT(pixelsOf(grey, 0xFF9E9E9E, grey.rect()), 100);
}

} // namespace
} // namespace kestrow::detail
