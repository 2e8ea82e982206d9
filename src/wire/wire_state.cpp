/*
 * Turns a registered wire and a measured frame rate into the values and the warning text the
 * display shows.
 */
#include "wire/wire_state.h"

#include "core/constants.h"

#include <cmath>

namespace kestrow {

WireInUse wireInUse(const Wire &wire, QDate today)
{
    return WireInUse{wire.id,
                     wire.kind,
                     assumedBreakingLoad(wire),
                     safeWorkingLoad(wire),
                     wire.factor,
                     wire.length,
                     wire.reserve,
                     breakTestDue(wire),
                     breakTestOverdue(wire, today)};
}

QString recordingRateText(double rate, double needed)
{
    // Cut, not rounded: 2.96 Hz against 3 Hz reads 2.9, where rounding would show 3 and seem to
    // meet the need.
    const double tenths = std::floor(rate * 10) / 10;
    return QStringLiteral("记录频率不足 %1 Hz (需 %2 Hz)").arg(format(tenths), format(needed));
}

RecordingShortfall recordingShortfall(double rate, double needed)
{
    return {std::floor(rate * 10) / 10, needed};
}

} // namespace kestrow
