#pragma once

namespace kestrow::gauge {

/// The needle's ease-out cubic curve: the cubic Bezier timing curve through (0.215, 0.61) and
/// (0.355, 1.0), solved for the progress by bisection to within 0.001. E(0) = 0 and E(1) = 1
/// exactly; a progress outside 0 to 1 (or NaN) is taken as the nearest end.
double easeOutCubic(double progress);

} // namespace kestrow::gauge
