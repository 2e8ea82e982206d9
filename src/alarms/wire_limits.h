#pragma once

#include "alarms/alarm_limits.h"

#include <QString>

#include <optional>

namespace kestrow {

/// The warning's share of the wire's safe working load.
inline constexpr double kWireWarningShare = 0.9;

/// Where the tension limits stand for a wire of this SWL: the alarm at SWL and the warning at
/// 90 % of it (both scaled down together where SWL lies past the gauge's end).
double wireAlarmTarget(double swl);
double wireWarningTarget(double swl);

/// The limits with a wire of SWL swl in use. A tension limit that followed the wire of
/// previousSwl (it stood at that wire's target), one that is off, and one above the new target
/// move to the new target; one set lower stays (a warning that would then reach the alarm
/// takes 90 % of it). Without a previous SWL every tension limit
/// takes the wire's target. A slack limit that would no longer sit below the warning is
/// turned off.
AlarmLimits limitsForWire(AlarmLimits limits, std::optional<double> previousSwl, double swl);

/// Why a technician may not set this limit with a wire of SWL swl in use, or an empty text:
/// no tension limit above SWL ("不能超过安全工作负荷 4000 kg"), no warning above 90 % of it,
/// and neither turned off.
QString wireLimitProblem(LimitField field, double value, double swl);

} // namespace kestrow
