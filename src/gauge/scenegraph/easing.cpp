/*
 * Eases a linear progress by bisecting for the curve parameter whose x matches it, then returning
 * the curve's y there.
 */
#include "gauge/scenegraph/easing.h"

#include <cmath>

namespace kestrow::gauge {
namespace {

constexpr double kX1 = 0.215;
constexpr double kY1 = 0.61;
constexpr double kX2 = 0.355;
constexpr double kY2 = 1.0;
constexpr double kTolerance = 0.001;
// Bisection halves the interval each time; 64 steps exhaust a double long before that.
constexpr int kMaxSteps = 64;

double bezier(double s, double c1, double c2)
{
    const double r = 1.0 - s;
    return 3.0 * c1 * r * r * s + 3.0 * c2 * r * s * s + s * s * s;
}

} // namespace

double easeOutCubic(double progress)
{
    // Negated so that NaN, which fails every comparison, also ends here.
    if (!(progress > 0.0))
        return 0.0;
    if (progress >= 1.0)
        return 1.0;
    double lo = 0.0;
    double hi = 1.0;
    double s = 0.5;
    for (int step = 0; step < kMaxSteps; ++step) {
        s = (lo + hi) / 2.0;
        const double x = bezier(s, kX1, kX2);
        if (std::abs(progress - x) < kTolerance)
            break;
        // Both x control values lie within 0 to 1, so x rises with s and the half to keep is
        // certain.
        if (x < progress)
            lo = s;
        else
            hi = s;
    }
    return bezier(s, kY1, kY2);
}

} // namespace kestrow::gauge
