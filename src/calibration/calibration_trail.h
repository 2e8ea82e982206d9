#pragma once

#include "core/listeners.h"
#include "core/registry.h"

namespace kestrow {

/// Each committed calibration value (list 1 or 2, index, old and new value), for the history's
/// audit trail. Reading it creates nothing else.
struct CalibrationTrail {
    Listeners<int, int, double, double> commits;
};

extern const ValueProvider<CalibrationTrail> calibrationTrailProvider;

} // namespace kestrow
