/*
 * Pure arithmetic behind the gauge: readings become angles, fractions and digits, and angles
 * become points. No state is kept, so calls can come in any order. Out-of-range input is treated
 * differently by use: scaleFraction limits its result to 0 to 1, while needleAngle lets the excess
 * through. Numbers shown as text pass through truncateToInteger first, so NaN or huge input never
 * reaches a bare cast.
 */
#include "gauge/gauge_geometry.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace kestrow::gauge {
namespace {

constexpr double kDegreesToRadians = std::numbers::pi / 180.0;
constexpr double kRadiusOfHalfWidth = 0.85;
constexpr double kLabelsOnScale = 11.0;

// Truncates toward zero, saturating instead of overflowing; NaN gives 0.
std::int64_t truncateToInteger(double value)
{
    if (std::isnan(value))
        return 0;
    // Just under 2^63 (about 9.223e18), so what passes both checks fits the cast below.
    constexpr double kLimit = 9.2e18;
    if (value >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

} // namespace

double clampToScale(double value, double maxValue)
{
    // NaN needs its own test: comparisons with it are false, so it would otherwise be returned.
    if (std::isnan(value) || value > maxValue)
        return maxValue;
    if (value <= 0.0)
        return 0.0; // also turns -0.0 into 0
    return value;
}

double scaleFraction(double value, double maxValue)
{
    const double f = value / maxValue;
    // Written negated so that NaN from 0 / 0 also gives 0.
    if (!(f > 0.0))
        return 0.0;
    return f > 1.0 ? 1.0 : f;
}

double needleAngle(double value, double maxValue, double startAngle, double sweepAngle)
{
    return startAngle + value / maxValue * sweepAngle;
}

double tickAngle(int tick)
{
    // 45 ticks leave 44 gaps: tick 0 is at -225, tick 22 at -90 (straight up), tick 44 at 45.
    return -225.0 + tick * (270.0 / (kTickCount - 1));
}

bool isMajorTick(int tick)
{
    return tick % kMajorTickEvery == 0;
}

double dialRadius(double width)
{
    return width / 2.0 * kRadiusOfHalfWidth;
}

QPointF pointAt(QPointF centre, double distance, double angleDegrees)
{
    const double a = angleDegrees * kDegreesToRadians;
    return {centre.x() + distance * std::cos(a), centre.y() + distance * std::sin(a)};
}

QString tickLabelText(int tick, double maxValue)
{
    // Truncated before multiplying: a maxValue of 100 gives step 9, so tick 44 (index 11) reads
    // 99.
    const std::int64_t step = truncateToInteger(maxValue / kLabelsOnScale);
    const std::int64_t index = tick / kMajorTickEvery;
    // Saturate rather than overflow for absurd maxima; the scale only ever sees sane ones.
    if (index != 0 && std::abs(step) > std::numeric_limits<std::int64_t>::max() / index)
        return QString::number(step < 0 ? std::numeric_limits<std::int64_t>::min()
                                        : std::numeric_limits<std::int64_t>::max());
    return QString::number(index * step);
}

QRectF squareAround(QPointF centre, double r)
{
    return {centre.x() - r, centre.y() - r, 2.0 * r, 2.0 * r};
}

QString valueText(double value)
{
    return QString::number(truncateToInteger(value));
}

} // namespace kestrow::gauge
