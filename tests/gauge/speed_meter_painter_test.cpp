#include "gauge/dial_480.h"
#include "gauge/gauge_geometry.h"
#include "gauge/painting/speed_meter_layer_cache.h"
#include "gauge/painting/speed_meter_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>

namespace kestrow::detail {
namespace {

// How a canvas reaches device pixels: 1:1, a 2x image, or a 1x image under a 2x painter scale
// (what a painted item does at device pixel ratio 2).
enum class Scale { One, ImageRatio2, PainterScale2 };

QImage render(double value, double maxValue, SpeedometerLayerCache *cache = nullptr,
              Scale scale = Scale::One, QSizeF size = QSizeF(480, 480))
{
    const int factor = scale == Scale::One ? 1 : 2;
    QImage image((size * factor).toSize(), QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    if (scale == Scale::ImageRatio2)
        image.setDevicePixelRatio(2);
    QPainter painter(&image);
    if (scale == Scale::PainterScale2)
        painter.scale(2, 2);
    const SpeedometerPainter gauge(value, maxValue, QStringLiteral("SPD km/h"));
    if (cache)
        gauge.paint(painter, size, *cache);
    else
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
    const QImage image = render(0, 11000, nullptr, Scale::One, QSizeF(600, 480));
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

struct CacheCase {
    const char *name;
    double value;
    double maxValue;
    Scale scale;
};

class SpeedometerPainterCache : public ::testing::TestWithParam<CacheCase> {};

TEST_P(SpeedometerPainterCache, CachedLayersLookLikeDrawingFromScratch)
{
    const CacheCase c = GetParam();
    SpeedometerLayerCache cache;
    render(c.maxValue / 3, c.maxValue, &cache, c.scale); // fills the cache at another value
    const QImage cached = render(c.value, c.maxValue, &cache, c.scale);
    const QImage full = render(c.value, c.maxValue, nullptr, c.scale);
    ASSERT_EQ(cached.size(), full.size());
    EXPECT_LE(maxChannelDifference(cached, full), 2);
    EXPECT_EQ(cache.renderCount(), 4); // dial, hub, needle shadow and unit label, once each
}

// The number changes every frame of a run; its digits' shadows are blurred once and reused, and
// the composed shadow still matches blurring the whole text.
TEST(SpeedometerTextShadow, DigitsAreBlurredOnceAndComposeLikeTheWholeText)
{
    SpeedometerLayerCache cache;
    render(1234, 11000, &cache, Scale::One);
    const int afterFirst = cache.textShadow().blurCount();
    EXPECT_GT(afterFirst, 0);
    render(1234, 11000, &cache, Scale::One);
    EXPECT_EQ(cache.textShadow().blurCount(), afterFirst);
    // A run's 48 frames of four-digit numbers need at most one blur per digit and place.
    for (int frame = 0; frame < 48; ++frame)
        render(1000 + frame * 147, 11000, &cache, Scale::One);
    EXPECT_LE(cache.textShadow().blurCount(), 40);
    for (double value : {5000.0, 10987.0, 7.0}) {
        const QImage cached = render(value, 11000, &cache, Scale::One);
        const QImage full = render(value, 11000, nullptr, Scale::One);
        EXPECT_LE(maxChannelDifference(cached, full), 2) << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SpeedometerPainterCache,
                         ::testing::Values(CacheCase{"Speed", 8000, 11000, Scale::One},
                                           CacheCase{"Tension", 2750, 5500, Scale::One},
                                           CacheCase{"ImageRatio2", 10.9, 1000, Scale::ImageRatio2},
                                           CacheCase{"PainterScale2", 5500, 5500,
                                                     Scale::PainterScale2}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(SpeedometerPainterCacheKey, RedrawsTheDialWhenTheMaximumChanges)
{
    SpeedometerLayerCache cache;
    render(100, 11000, &cache);
    render(200, 11000, &cache);
    EXPECT_EQ(cache.renderCount(), 4);
    const QImage cached = render(200, 5500, &cache);
    EXPECT_EQ(cache.renderCount(), 5); // the dial again; the others stay
    EXPECT_LE(maxChannelDifference(cached, render(200, 5500)), 2);
}

} // namespace
} // namespace kestrow::detail
