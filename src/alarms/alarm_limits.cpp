/*
 * Reads, replaces and checks the operator's alarm settings. limitValue and withLimit map a
 * LimitField to its member, so that code can loop over the settings by index. limitsProblem tests
 * a whole set and returns the text of the first rule broken, so a set that breaks several reports
 * one at a time.
 */
#include "alarms/alarm_limits.h"

#include "core/constants.h"

#include <cmath>

namespace kestrow {

std::chrono::milliseconds AlarmLimits::onDelay() const
{
    // Rounds to the nearest millisecond: 0.5 gives 500, while 0.0004 gives 0 and so no delay. The
    // seconds must be finite, as llround has no defined result otherwise.
    return std::chrono::milliseconds(std::llround(onDelaySeconds * 1000));
}

double limitValue(const AlarmLimits &limits, LimitField field)
{
    switch (field) {
    case LimitField::TensionWarning:
        return limits.tensionWarning;
    case LimitField::TensionAlarm:
        return limits.tensionAlarm;
    case LimitField::SpeedAlarm:
        return limits.speedAlarm;
    case LimitField::Slack:
        return limits.slack;
    case LimitField::Hysteresis:
        return limits.hysteresisPercent;
    case LimitField::OnDelay:
        return limits.onDelaySeconds;
    }
    return 0;
}

// Works on its own copy and does not check the value; the caller's set changes only if it assigns
// the result.
AlarmLimits withLimit(AlarmLimits limits, LimitField field, double value)
{
    switch (field) {
    case LimitField::TensionWarning:
        limits.tensionWarning = value;
        break;
    case LimitField::TensionAlarm:
        limits.tensionAlarm = value;
        break;
    case LimitField::SpeedAlarm:
        limits.speedAlarm = value;
        break;
    case LimitField::Slack:
        limits.slack = value;
        break;
    case LimitField::Hysteresis:
        limits.hysteresisPercent = value;
        break;
    case LimitField::OnDelay:
        limits.onDelaySeconds = value;
        break;
    }
    return limits;
}

QString limitsProblem(const AlarmLimits &l)
{
    // Has to come first: an ordered comparison with NaN is false, so a NaN would slip through the
    // checks below.
    for (int i = 0; i < kLimitFieldCount; ++i) {
        const double v = limitValue(l, static_cast<LimitField>(i));
        if (!std::isfinite(v) || v < 0)
            return QStringLiteral("%1 is not a number of 0 or more").arg(numberText(v));
    }
    if (l.tensionAlarm > kTensionGaugeMax)
        return QStringLiteral("tension alarm %1 is above the gauge's maximum %2")
            .arg(format(l.tensionAlarm), format(kTensionGaugeMax));
    if (l.speedAlarm > kSpeedGaugeMax)
        return QStringLiteral("speed alarm %1 is above the gauge's maximum %2")
            .arg(format(l.speedAlarm), format(kSpeedGaugeMax));
    // A warning above its alarm would never be seen; one above the gauge could never be reached.
    if (l.tensionWarning > 0 && l.tensionAlarm > 0 && l.tensionWarning >= l.tensionAlarm)
        return QStringLiteral("tension warning %1 is not below the alarm %2")
            .arg(format(l.tensionWarning), format(l.tensionAlarm));
    // Matters when the tension alarm is 0, as the check above is then skipped: a warning of 6000
    // is caught here against 5500.
    if (l.tensionWarning > kTensionGaugeMax)
        return QStringLiteral("tension warning %1 is above the gauge's maximum %2")
            .arg(format(l.tensionWarning), format(kTensionGaugeMax));
    if (l.slack > 0 && l.tensionWarning > 0 && l.slack >= l.tensionWarning)
        return QStringLiteral("slack limit %1 is not below the warning %2")
            .arg(format(l.slack), format(l.tensionWarning));
    // Decides only when the warning is off. With the alarm off too, the gauge's maximum stands in:
    // a slack of 5500 is refused, 5499 passes.
    if (l.slack > 0 && l.slack >= (l.tensionAlarm > 0 ? l.tensionAlarm : kTensionGaugeMax))
        return QStringLiteral("slack limit %1 is not below the alarm").arg(format(l.slack));
    if (l.hysteresisPercent > 10)
        return QStringLiteral("hysteresis %1 % is above 10 %").arg(format(l.hysteresisPercent));
    if (l.onDelaySeconds > 10)
        return QStringLiteral("on-delay %1 s is above 10 s").arg(format(l.onDelaySeconds));
    return {};
}

} // namespace kestrow
