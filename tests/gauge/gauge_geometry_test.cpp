/*
 * Checks the arithmetic that turns a reading and a scale maximum into what the gauge shows: the
 * clamped value, the label and number texts, the needle and arc positions, the tick angles and
 * points on the screen. Tables of inputs feed the parameterised tests, while the ticks and the
 * dial are checked directly. Angles are in degrees and run clockwise from -225 to 45, so half
 * scale is -90, straight up.
 */
#include "gauge/gauge_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace kestrow::gauge {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct ClampCase {
    double value;
    double maxValue;
    double expected;
    // GoogleTest prints a parameter through this operator, so a failing row shows its input
    // instead of raw bytes.
    friend std::ostream &operator<<(std::ostream &os, const ClampCase &c)
    {
        return os << c.value << " of " << c.maxValue;
    }
};

class ClampTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampTest, MapsAnyInputOntoTheScale)
{
    const ClampCase c = GetParam();
    const double clamped = clampToScale(c.value, c.maxValue);
    EXPECT_EQ(clamped, c.expected);
    // EXPECT_EQ holds -0.0 equal to 0.0, so only the sign bit can tell them apart.
    EXPECT_FALSE(std::signbit(clamped)); // -0.0 becomes a plain 0
}

// NaN goes to the maximum, like positive infinity, while negative infinity goes to 0. Fractions
// within the scale are kept: 10.9 of 1000 stays 10.9.
INSTANTIATE_TEST_SUITE_P(Table, ClampTest,
                         ::testing::Values(ClampCase{5000, 11000, 5000}, ClampCase{0, 11000, 0},
                                           ClampCase{-0.0, 11000, 0}, ClampCase{-5, 11000, 0},
                                           ClampCase{12000, 11000, 11000},
                                           ClampCase{11000, 11000, 11000},
                                           ClampCase{kNaN, 5500, 5500}, ClampCase{kInf, 5500, 5500},
                                           ClampCase{-kInf, 5500, 0}, ClampCase{10.9, 1000, 10.9}));

struct TextCase {
    int tick;
    double maxValue;
    const char *text;
    friend std::ostream &operator<<(std::ostream &os, const TextCase &c)
    {
        return os << "tick " << c.tick << " of " << c.maxValue;
    }
};

class TickLabelTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TickLabelTest, UsesTheTruncatedStepAndIntegerDivision)
{
    EXPECT_EQ(tickLabelText(GetParam().tick, GetParam().maxValue).toStdString(), GetParam().text);
}

// The scale has eleven label steps of four ticks. For 1000 the step is 1000 / 11 = 90.9, cut to
// 90, so tick 4 reads 90 and tick 44 reads 11 * 90 = 990. A maximum of 10.9 or 5 cuts the step to
// 0, and so the label.
INSTANTIATE_TEST_SUITE_P(Table, TickLabelTest,
                         ::testing::Values(TextCase{0, 11000, "0"}, TextCase{4, 11000, "1000"},
                                           TextCase{44, 11000, "11000"}, TextCase{20, 5500, "2500"},
                                           TextCase{44, 5500, "5500"}, TextCase{4, 1000, "90"},
                                           TextCase{44, 1000, "990"}, TextCase{44, 10.9, "0"},
                                           TextCase{24, 5, "0"},
                                           // Absurd maxima saturate instead of overflowing.
                                           TextCase{44, 1e300, "9223372036854775807"}));

struct ValueTextCase {
    double value;
    const char *text;
};

class ValueTextTest : public ::testing::TestWithParam<ValueTextCase> {};

TEST_P(ValueTextTest, TruncatesTowardZero)
{
    EXPECT_EQ(valueText(GetParam().value).toStdString(), GetParam().text);
}

// NaN reads 0 here although clampToScale turns it into the maximum, so the text depends on whether
// the value was clamped first.
INSTANTIATE_TEST_SUITE_P(Table, ValueTextTest,
                         ::testing::Values(ValueTextCase{10.9, "10"}, ValueTextCase{1234.9, "1234"},
                                           ValueTextCase{2750, "2750"}, ValueTextCase{0, "0"},
                                           ValueTextCase{-0.0, "0"}, ValueTextCase{0.99, "0"},
                                           ValueTextCase{11000, "11000"},
                                           ValueTextCase{kNaN, "0"}));

struct AngleCase {
    double value;
    double maxValue;
    double needle;   // degrees, unclamped
    double fraction; // of the arc, clamped
};

class AngleTest : public ::testing::TestWithParam<AngleCase> {};

TEST_P(AngleTest, PlacesTheNeedleAndArcOnTheScale)
{
    const AngleCase c = GetParam();
    EXPECT_DOUBLE_EQ(needleAngle(c.value, c.maxValue), c.needle);
    EXPECT_DOUBLE_EQ(scaleFraction(c.value, c.maxValue), c.fraction);
}

// The needle stands at -225 + 270 * value / maxValue: 5000 of 4000 gives -225 + 337.5 = 112.5,
// past the end at 45, while the arc's fraction stops at 1.
INSTANTIATE_TEST_SUITE_P(Table, AngleTest,
                         ::testing::Values(AngleCase{0, 11000, -225, 0},
                                           AngleCase{2750, 5500, -90, 0.5},
                                           AngleCase{5500, 5500, 45, 1},
                                           AngleCase{5000, 4000, 112.5, 1},
                                           AngleCase{-1000, 4000, -292.5, 0}));

TEST(TickGeometry, FortyFiveTicksSpanTheScaleWithEveryFourthMajor)
{
    EXPECT_DOUBLE_EQ(tickAngle(0), -225.0);
    // 45 ticks leave 44 gaps, and 270 / 44 is 6.136 degrees.
    EXPECT_DOUBLE_EQ(tickAngle(1), -225.0 + 6.136363636363637);
    EXPECT_DOUBLE_EQ(tickAngle(22), -90.0);
    EXPECT_DOUBLE_EQ(tickAngle(44), 45.0);
    int majors = 0;
    for (int i = 0; i < kTickCount; ++i)
        majors += isMajorTick(i) ? 1 : 0;
    // Ticks 0, 4 and so on up to 44 make twelve, both ends included.
    EXPECT_EQ(majors, 12);
    EXPECT_TRUE(isMajorTick(44));
}

TEST(DialGeometry, FollowsTheWidthAndClockwiseScreenAngles)
{
    EXPECT_DOUBLE_EQ(dialRadius(480), 204.0);
    const QPointF centre(240, 240);
    const QPointF up = pointAt(centre, 204, -90);
    EXPECT_NEAR(up.x(), 240.0, 1e-9);
    // Screen y grows downwards, so pointing up subtracts the radius: 240 - 204 = 36.
    EXPECT_NEAR(up.y(), 36.0, 1e-9);
    const QPointF down = pointAt(centre, 10, 90); // clockwise: 90 degrees points down
    EXPECT_NEAR(down.y(), 250.0, 1e-9);
}

} // namespace
} // namespace kestrow::gauge
