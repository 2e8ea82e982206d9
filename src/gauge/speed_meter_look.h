#pragma once

#include "core/palette.h"

#include <QColor>
#include <QRgb>

#include <cmath>
#include <limits>
#include <vector>

namespace kestrow::detail {

/// What other parts of the screen add to a gauge's look; the defaults add nothing.
struct SpeedometerLook {
    bool stale = false; // every coloured element grey: the values are not live
    double peakValue = std::numeric_limits<double>::quiet_NaN(); // NaN: no peak mark
    double warnLimit = 0.0;                                      // 0: no amber band
    double alarmLimit = 0.0;                                     // 0: no red band
    double markValue = 0.0; // a tick across the bands at this value (a wire's SWL); 0: none
    QColor valueColor = Qt::transparent; // transparent: the number in its normal colour
    // The input when it lies past the scale's end, NaN otherwise: the needle stops at the end,
    // but the number tells the truth and "超量程" shows under the unit label.
    double overRangeValue = std::numeric_limits<double>::quiet_NaN();
    // The look in force: every colour of the gauge comes from it.
    const palette::Palette *palette = &palette::kDay;

    bool overRange() const { return !std::isnan(overRangeValue); }

    bool operator==(const SpeedometerLook &other) const;
};

/// A limit band on the scale, as fractions of the full scale.
struct ScaleBand {
    double from = 0.0;
    double to = 0.0;
    QRgb color = 0;
};

/// The amber and red bands a look asks for (none, one or two), clipped to the scale.
std::vector<ScaleBand> limitBands(const SpeedometerLook &look, double maxValue);

} // namespace kestrow::detail
