#include "gauge/dial_480.h"
#include "gauge/gauge_geometry.h"
#include "gauge/painting/gauge_device_image.h"
#include "gauge/painting/speed_meter_painter.h"
#include "gauge/painting/speed_meter_text_shadow.h"
#include "gauge/speed_meter_style.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>

namespace kestrow::detail {
namespace {

QImage render(double value, double maxValue, QSizeF size = QSizeF(480, 480))
{
    QImage image(size.toSize(), QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const SpeedometerPainter gauge(value, maxValue, QStringLiteral("SPD km/h"));
    gauge.paint(painter, size);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32); // unpremultiplied, for probing
}

QRgb probe(const QImage &image, QPointF at)
{
    return image.pixel(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
}

bool isGrey(QRgb c)
{
    return std::abs(qRed(c) - qGreen(c)) <= 3 && std::abs(qGreen(c) - qBlue(c)) <= 3;
}

// The arc's violet over the grey ring: red and blue well above green.
bool isArcColour(QRgb c)
{
    return qAlpha(c) == 255 && qBlue(c) > qGreen(c) + 80 && qRed(c) > qGreen(c) + 60;
}

TEST(SpeedometerPainterHub, CentreIsTheRedDot)
{
    EXPECT_EQ(probe(render(0, 11000), kCentre), 0xFFFF3B30u);
}

TEST(SpeedometerPainterHub, HaloLightsOnlyOutsideTheHubCircle)
{
    const QImage image = render(0, 11000); // needle away to the lower left
    const QRgb outside = probe(image, kCentre + QPointF(40, 0));
    EXPECT_GT(qAlpha(outside), 8);
    EXPECT_EQ(qRed(outside), 255);
    EXPECT_EQ(qBlue(outside), 255);
    EXPECT_LT(qAlpha(probe(image, kCentre + QPointF(33, 0))), 8);    // between disc and halo edge
    EXPECT_EQ(probe(image, kCentre + QPointF(0, -10)), 0xFFE0E0E0u); // the disc's flat middle
}

struct RingCase {
    double angle; // degrees, clockwise
    int grey;     // the left-to-right gradient's level at that screen x
};

class SpeedometerPainterRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(SpeedometerPainterRing, ShadesFromLightLeftToDarkRight)
{
    const QRgb c = probe(render(0, 11000), gauge::pointAt(kCentre, kRadius + 5, GetParam().angle));
    EXPECT_EQ(qAlpha(c), 255);
    EXPECT_TRUE(isGrey(c)) << std::hex << c;
    EXPECT_NEAR(qGreen(c), GetParam().grey, 3);
}

INSTANTIATE_TEST_SUITE_P(Ends, SpeedometerPainterRing,
                         ::testing::Values(RingCase{138, 149}, RingCase{42, 75},
                                           RingCase{-90, 112}));

struct ArcCase {
    double value;
    double maxValue;
    double angle; // probed on the scale's circle
    bool covered;
    friend std::ostream &operator<<(std::ostream &os, const ArcCase &c)
    {
        return os << c.value << " of " << c.maxValue << " at " << c.angle;
    }
};

class SpeedometerPainterArc : public ::testing::TestWithParam<ArcCase> {};

TEST_P(SpeedometerPainterArc, ReachesFromTheStartToTheValue)
{
    const ArcCase c = GetParam();
    const QRgb pixel =
        probe(render(c.value, c.maxValue), gauge::pointAt(kCentre, kRadius, c.angle));
    EXPECT_EQ(isArcColour(pixel), c.covered) << std::hex << pixel;
    if (!c.covered) {
        EXPECT_TRUE(isGrey(pixel)) << std::hex << pixel;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpeedometerPainterArc,
    ::testing::Values(ArcCase{2750, 5500, -98, true},   // ends straight up...
                      ArcCase{2750, 5500, -88.5, true}, // ...with a round cap 10 beyond
                      ArcCase{2750, 5500, -82, false}, ArcCase{0, 11000, -222, false},
                      ArcCase{11000, 11000, 42, true}, ArcCase{11000, 11000, -222, true},
                      ArcCase{12000, 11000, 42, true}));

struct NeedleCase {
    const char *name;
    double value;
    double maxValue;
    QRgb body; // the horizontal gradient's colour at the probe's screen x
};

class SpeedometerPainterNeedle : public ::testing::TestWithParam<NeedleCase> {};

TEST_P(SpeedometerPainterNeedle, TipTakesTheColourOfItsScreenSide)
{
    const NeedleCase c = GetParam();
    const double angle = gauge::needleAngle(c.value, c.maxValue);
    const QRgb pixel =
        probe(render(c.value, c.maxValue), gauge::pointAt(kCentre, 0.7 * kRadius, angle));
    EXPECT_EQ(qAlpha(pixel), 255);
    // The shadow lies on top: black over the body, darkening every channel alike.
    const double darkening = qRed(pixel) / 255.0;
    EXPECT_GT(darkening, 0.6);
    EXPECT_LT(darkening, 0.95) << "the shadow must lie over the body, not under it";
    EXPECT_NEAR(qGreen(pixel), darkening * qGreen(c.body), 4) << std::hex << pixel;
    EXPECT_NEAR(qBlue(pixel), darkening * qBlue(c.body), 4) << std::hex << pixel;
}

INSTANTIATE_TEST_SUITE_P(Table, SpeedometerPainterNeedle,
                         ::testing::Values(NeedleCase{"Left", 11000.0 / 6, 11000, 0xFFFF3F2E},
                                           NeedleCase{"Right", 5 * 5500.0 / 6, 5500, 0xFFFF8802},
                                           NeedleCase{"Up", 2750, 5500, 0xFFFF6418}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(SpeedometerPainterArea, RadiusFollowsTheWidthOfAWideArea)
{
    const QImage image = render(0, 11000, QSizeF(600, 480));
    EXPECT_EQ(probe(image, QPointF(300, 240)), 0xFFFF3B30u);
    // R = 255: the ring's outer half at the far left, where a height-based radius has none.
    EXPECT_TRUE(isGrey(probe(image, QPointF(300 - 255 - 5, 240))));
    EXPECT_EQ(qAlpha(probe(image, QPointF(300 - 255 - 5, 240))), 255);
}

TEST(SpeedometerPainterRepaint, SameInputsGiveTheSamePicture)
{
    EXPECT_EQ(render(1234.5, 5500), render(1234.5, 5500));
}

int maxChannelDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Compare premultiplied, so faint pixels' colours count as little as they show.
            const QRgb pp = qPremultiply(p);
            const QRgb qq = qPremultiply(q);
            worst =
                std::max({worst, std::abs(qAlpha(pp) - qAlpha(qq)), std::abs(qRed(pp) - qRed(qq)),
                          std::abs(qGreen(pp) - qGreen(qq)), std::abs(qBlue(pp) - qBlue(qq))});
        }
    }
    return worst;
}

// The value's shadow as the scene draws it: the whole text blurred at once, or composed from
// glyph shadows blurred once each when a cache is given.
QImage valueShadow(const QString &text, QPointF topLeft, TextShadowCache *cache)
{
    QImage image(360, 120, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QFont font = textFont(48, QFont::Bold);
    const QFontMetricsF metrics(font);
    const QColor colour = QColor::fromRgba(palette::kDay.shadow);
    if (cache) {
        cache->draw(painter, text, font, topLeft, kTextShadowSigma, colour);
    } else {
        const QRectF bounds(topLeft, QSizeF(metrics.horizontalAdvance(text), metrics.height()));
        gauge::drawBlurred(painter, bounds, kTextShadowSigma, gauge::BlurStyle::Normal, colour,
                           [&](QPainter &mask) {
                               mask.setFont(font);
                               mask.setPen(Qt::black);
                               mask.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()),
                                             text);
                           });
    }
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The number changes every frame of a run; its digits' shadows are blurred once and reused, and
// the composed shadow still matches blurring the whole text.
TEST(SpeedometerTextShadow, DigitsAreBlurredOnceAndComposeLikeTheWholeText)
{
    TextShadowCache cache;
    const QPointF at(40.3, 20.7);
    valueShadow(QStringLiteral("1234"), at, &cache);
    const int afterFirst = cache.blurCount();
    EXPECT_GT(afterFirst, 0);
    valueShadow(QStringLiteral("1234"), at, &cache);
    EXPECT_EQ(cache.blurCount(), afterFirst);
    // A run's 48 frames of four-digit numbers need at most one blur per digit and place.
    for (int frame = 0; frame < 48; ++frame)
        valueShadow(QString::number(1000 + frame * 147), at, &cache);
    EXPECT_LE(cache.blurCount(), 40);
    for (const char *text : {"5000", "10987", "7"}) {
        const QImage composed = valueShadow(QString::fromLatin1(text), at, &cache);
        const QImage whole = valueShadow(QString::fromLatin1(text), at, nullptr);
        QImage nothing(whole.size(), whole.format());
        nothing.fill(Qt::transparent);
        EXPECT_GT(maxChannelDifference(whole, nothing), 20) << text; // a shadow to compare
        EXPECT_LE(maxChannelDifference(composed, whole), 2) << text;
    }
}

} // namespace
} // namespace kestrow::detail
