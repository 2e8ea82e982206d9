/*
 * Compares two looks and turns a look's limits into coloured bands on the scale.
 */
#include "gauge/speed_meter_look.h"

#include "gauge/gauge_geometry.h"
#include "gauge/speed_meter_style.h"

#include <cmath>

namespace kestrow::detail {

bool SpeedometerLook::operator==(const SpeedometerLook &other) const
{
    // NaN is unequal even to itself, so without the second test two looks with no peak mark would
    // always differ.
    const bool samePeak =
        peakValue == other.peakValue || (std::isnan(peakValue) && std::isnan(other.peakValue));
    const bool sameOverRange = overRangeValue == other.overRangeValue ||
                               (std::isnan(overRangeValue) && std::isnan(other.overRangeValue));
    // Palettes are compared by address, not by their colours.
    return stale == other.stale && samePeak && warnLimit == other.warnLimit &&
           alarmLimit == other.alarmLimit && markValue == other.markValue &&
           valueColor == other.valueColor && sameOverRange && palette == other.palette;
}

std::vector<ScaleBand> limitBands(const SpeedometerLook &look, double maxValue)
{
    std::vector<ScaleBand> bands;
    const auto fraction = [maxValue](double v) { return gauge::scaleFraction(v, maxValue); };
    const bool warn = look.warnLimit > 0.0;
    const bool alarm = look.alarmLimit > 0.0;
    // Without an alarm limit the amber band runs to the scale's end.
    const double alarmFrom = alarm ? fraction(look.alarmLimit) : 1.0;
    // Fractions 0.6 and 0.8 give amber 0.6 to 0.8, then red to 1. A warning at or above the alarm
    // gets no band.
    if (warn && fraction(look.warnLimit) < alarmFrom)
        bands.push_back({fraction(look.warnLimit), alarmFrom, look.palette->warning});
    if (alarm && alarmFrom < 1.0)
        bands.push_back({alarmFrom, 1.0, look.palette->alarm});
    return bands;
}

} // namespace kestrow::detail
