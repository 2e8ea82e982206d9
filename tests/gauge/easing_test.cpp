/*
 * Pins easeOutCubic from three sides: a table of sample points, the behaviour at and beyond the
 * ends, and the shape over a thousand steps. Each table row holds two references, one for the
 * numeric method and one for the curve it approximates.
 */
#include "gauge/scenegraph/easing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrow::gauge {
namespace {

struct EasingCase {
    double progress;
    double expected;   // the bisection's own answer, computed independently
    double exactCurve; // the curve itself, solved to full precision
};

class EasingTest : public ::testing::TestWithParam<EasingCase> {};

TEST_P(EasingTest, FollowsTheBisectionOfTheEaseOutCurve)
{
    const EasingCase c = GetParam();
    // The tight bound pins the method, the loose one below its accuracy: at 0.25 the expected
    // value lies about 0.0011 from the true curve.
    EXPECT_NEAR(easeOutCubic(c.progress), c.expected, 1e-9);
    // The 0.001 tolerance on x keeps y within a few thousandths of the true curve.
    EXPECT_NEAR(easeOutCubic(c.progress), c.exactCurve, 0.003);
}

INSTANTIATE_TEST_SUITE_P(Table, EasingTest,
                         ::testing::Values(EasingCase{0.01, 0.028431968688964845, 0.028359966527},
                                           EasingCase{0.1, 0.27545855939388275, 0.275686872206},
                                           EasingCase{0.25, 0.5991595584154129, 0.600300053202},
                                           EasingCase{0.5, 0.8751163475867361, 0.875094116257},
                                           EasingCase{0.75, 0.9760727959871291, 0.976024023804},
                                           EasingCase{0.99, 0.9999721248168498, 0.999968520681}));

TEST(EasingEnds, AreExact)
{
    EXPECT_EQ(easeOutCubic(0.0), 0.0);
    EXPECT_EQ(easeOutCubic(1.0), 1.0);
}

TEST(EasingEnds, ProgressOutsideTheRunTakesTheNearestEnd)
{
    EXPECT_EQ(easeOutCubic(-0.5), 0.0);
    EXPECT_EQ(easeOutCubic(1.5), 1.0);
    // NaN is neither below 0 nor above 1, so it needs a rule of its own: it counts as the start.
    EXPECT_EQ(easeOutCubic(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(EasingShape, RisesMonotonicallyAndStaysWithinZeroToOne)
{
    double previous = 0.0;
    for (int i = 1; i <= 1000; ++i) {
        const double y = easeOutCubic(i / 1000.0);
        EXPECT_GE(y, previous - 1e-3) << "at " << i; // bisection noise only
        EXPECT_GE(y, 0.0);
        EXPECT_LE(y, 1.0);
        // Each sample is compared with its direct neighbour, not with the highest value so far.
        previous = y;
    }
}

} // namespace
} // namespace kestrow::gauge
