/*
 * Checks the shadow blur from the inside out: the kernel's weights, the blur of a float grid, the
 * blur of an 8-bit coverage mask, the colouring of a mask, and the whole chain through
 * blurredShadow. Simple shapes, an impulse or a solid square, make the blurred results predictable
 * from the Gaussian alone. They sit further from the image border than the blur reaches, so the
 * edges disturb neither sums nor symmetry.
 */
#include "gauge/painting/gaussian_blur.h"

#include <gtest/gtest.h>

#include <numeric>

namespace kestrow::gauge {
namespace {

class BlurSigmaTest : public ::testing::TestWithParam<double> {};

TEST_P(BlurSigmaTest, KernelIsNormalisedAndSymmetric)
{
    const std::vector<float> kernel = gaussianKernel(GetParam());
    // One weight for the centre and blurRadius of them on each side, hence an odd length.
    ASSERT_EQ(kernel.size(), static_cast<std::size_t>(2 * blurRadius(GetParam()) + 1));
    EXPECT_NEAR(std::accumulate(kernel.begin(), kernel.end(), 0.0), 1.0, 1e-6);
    for (std::size_t i = 0; i < kernel.size() / 2; ++i)
        EXPECT_FLOAT_EQ(kernel[i], kernel[kernel.size() - 1 - i]);
}

TEST_P(BlurSigmaTest, SpreadsAnImpulseWithTheGivenSigmaKeepingItsSum)
{
    const double sigma = GetParam();
    // The side is odd, so the impulse sits in the exact middle, ten cells further from the border
    // than the kernel reaches. With a radius of 36 the side is 93 and the middle 46.
    const int side = 2 * blurRadius(sigma) + 21;
    const int mid = side / 2;
    std::vector<float> grid(static_cast<std::size_t>(side * side), 0.0f);
    grid[static_cast<std::size_t>(mid * side + mid)] = 1000.0f;
    gaussianBlur(grid, side, side, sigma);

    double sum = 0.0;
    double varianceX = 0.0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double v = grid[static_cast<std::size_t>(y * side + x)];
            sum += v;
            varianceX += v * (x - mid) * (x - mid);
            // Mirror images across both axes are equal.
            EXPECT_NEAR(v, grid[static_cast<std::size_t>(y * side + (side - 1 - x))], 1e-3);
            // Swapping x and y compares across the diagonal. The spread is thus alike in both
            // directions, and measuring the variance along x is enough.
            EXPECT_NEAR(v, grid[static_cast<std::size_t>(x * side + y)], 1e-3);
        }
    }
    EXPECT_NEAR(sum, 1000.0, 1e-2);
    // Cutting the kernel at 3 sigma trims the variance by under 3 per cent.
    EXPECT_NEAR(std::sqrt(varianceX / sum), sigma, 0.03 * sigma);
}

INSTANTIATE_TEST_SUITE_P(Sigmas, BlurSigmaTest, ::testing::Values(1.0, 3.0, 3.9641, 12.0));

TEST(BlurAlphaMask, NormalStyleKeepsTheCoverageOfABlock)
{
    QImage mask(60, 60, QImage::Format_Alpha8);
    // A new QImage has uninitialised pixels, so the mask must be cleared before the square is
    // drawn.
    mask.fill(0);
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 40; ++x)
            mask.scanLine(y)[x] = 255;
    blurAlphaMask(mask, 3.0, BlurStyle::Normal);
    long sum = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            sum += mask.constScanLine(y)[x];
    // Blurring moves coverage without losing it: 400 pixels of 255 sum to 102000, and the half per
    // cent, 510, leaves room for rounding to bytes.
    EXPECT_NEAR(static_cast<double>(sum), 400.0 * 255.0, 0.005 * 400.0 * 255.0);
    EXPECT_EQ(mask.constScanLine(30)[30], 255);       // deep inside stays solid
    // The pixel's centre lies 0.5 / 3 = 0.17 sigma inside the edge, where a Gaussian gathers about
    // 0.566 of full coverage: 0.566 * 255 = 144.
    EXPECT_NEAR(mask.constScanLine(30)[20], 144, 10); // just inside the edge: a little over half
    EXPECT_EQ(mask.constScanLine(30)[5], 0);          // beyond 3 sigma nothing arrives
}

TEST(BlurAlphaMask, OuterStyleKeepsOnlyTheFringeOutsideTheShape)
{
    QImage mask(100, 100, QImage::Format_Alpha8);
    mask.fill(0);
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x)
            mask.scanLine(y)[x] = 255;
    blurAlphaMask(mask, 6.0, BlurStyle::Outer);
    EXPECT_EQ(mask.constScanLine(50)[50], 0); // nothing inside
    EXPECT_EQ(mask.constScanLine(50)[45], 0);
    // Column 38 is centred 1.5 pixels outside the edge, a quarter of a sigma, where a Gaussian
    // leaves about 92. Column 30 lies 9.5 pixels out and gets about 13.
    EXPECT_GT(mask.constScanLine(50)[38], 60); // a soft fringe just outside
    EXPECT_LT(mask.constScanLine(50)[30], mask.constScanLine(50)[38]);
    EXPECT_EQ(mask.constScanLine(50)[0], 0);
}

TEST(BlurAlphaMask, ZeroSigmaLeavesTheMaskAlone)
{
    QImage mask(8, 8, QImage::Format_Alpha8);
    mask.fill(0);
    mask.scanLine(3)[3] = 200;
    blurAlphaMask(mask, 0.0, BlurStyle::Normal);
    EXPECT_EQ(mask.constScanLine(3)[3], 200);
    EXPECT_EQ(mask.constScanLine(3)[4], 0);
}

TEST(ColorizeMask, ScalesTheColoursAlphaByCoverage)
{
    QImage mask(3, 1, QImage::Format_Alpha8);
    mask.scanLine(0)[0] = 255;
    mask.scanLine(0)[1] = 0;
    mask.scanLine(0)[2] = 128;
    const QImage out = colorizeMask(mask, QColor::fromRgba(0x42000000));
    EXPECT_EQ(out.pixel(0, 0), 0x42000000u);
    EXPECT_EQ(qAlpha(out.pixel(1, 0)), 0);
    // 0x42 is 66, and 66 * 128 / 255 = 33.1, stored as 33 or 0x21.
    EXPECT_EQ(qAlpha(out.pixel(2, 0)), 0x21);
    const QImage white = colorizeMask(mask, QColor::fromRgba(0x33FFFFFF));
    // At alpha 0x33 premultiplied white is 0x33333333. The black above cannot show this, since its
    // channels are 0 either way.
    EXPECT_EQ(white.pixel(0, 0), qPremultiply(0x33FFFFFFu)); // stored premultiplied
}

TEST(ColorizeMask, GivesTheSamePixelsInEitherByteOrder)
{
    QImage mask(2, 1, QImage::Format_Alpha8);
    mask.scanLine(0)[0] = 255;
    mask.scanLine(0)[1] = 100;
    const QColor colour = QColor::fromRgba(0xB3E040FB);
    const QImage argb = colorizeMask(mask, colour, QImage::Format_ARGB32_Premultiplied);
    const QImage rgba = colorizeMask(mask, colour, QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(rgba.format(), QImage::Format_RGBA8888_Premultiplied);
    // QImage::pixel returns 0xAARRGGBB for both formats, so this compares colours and not the
    // order of bytes in memory.
    EXPECT_EQ(rgba.pixel(0, 0), argb.pixel(0, 0));
    EXPECT_EQ(rgba.pixel(1, 0), argb.pixel(1, 0));
    EXPECT_EQ(argb.pixel(0, 0), qPremultiply(0xB3E040FBu));
}

TEST(BlurredShadow, ReadsCoverageFromAlphaOnlyAndFillsWithTheColour)
{
    // Two shapes with the same coverage in different colours give the same shadow.
    QImage red(50, 50, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::transparent);
    QImage mask(50, 50, QImage::Format_Alpha8);
    mask.fill(0);
    for (int y = 15; y < 35; ++y) {
        for (int x = 15; x < 35; ++x) {
            red.setPixel(x, y, 0xFFFF0000u);
            mask.scanLine(y)[x] = 255;
        }
    }
    const QColor shadow = QColor::fromRgba(0x42000000);
    const QImage fromColour = blurredShadow(red, 3.0, BlurStyle::Normal, shadow);
    const QImage fromMask = blurredShadow(mask, 3.0, BlurStyle::Normal, shadow);
    EXPECT_EQ(fromColour, fromMask);
    // The middle of the square keeps full coverage, so the shadow there is the colour itself.
    EXPECT_EQ(fromColour.pixel(25, 25), 0x42000000u);
    EXPECT_EQ(qAlpha(fromColour.pixel(2, 25)), 0);

    const QImage outer =
        blurredShadow(mask, 3.0, BlurStyle::Outer, shadow, QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(outer.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(qAlpha(outer.pixel(25, 25)), 0);
    // Two columns outside the square, well within the 9 pixels that 3 sigma reach.
    EXPECT_GT(qAlpha(outer.pixel(13, 25)), 0);
}

} // namespace
} // namespace kestrow::gauge
