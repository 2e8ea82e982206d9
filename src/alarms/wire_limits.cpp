/*
 * Ties the tension limits to a wire's safe working load. The alarm's target is that load, capped
 * at the gauge's maximum, and the warning's is a share of it, both rounded down to whole
 * kilograms. limitsForWire() settles alarm, warning and slack in this order, since each later one
 * is checked against the one before. wireLimitProblem() holds typed values to the same targets.
 */
#include "alarms/wire_limits.h"

#include "core/constants.h"

#include <algorithm>
#include <cmath>

namespace kestrow {
namespace {

// Limits are whole kilograms, as the gauge's number is.
bool standsAt(double value, double target)
{
    return std::abs(value - target) < 0.5;
}

double follow(double value, std::optional<double> previousTarget, double target)
{
    // A limit left at the old target moves with the wire, and one set lower by hand stays: when
    // the target goes from 5000 to 6000, 5000 becomes 6000 but 4800 is kept. When it goes to 4500,
    // 4800 is cut to 4500.
    if (!previousTarget || standsAt(value, *previousTarget) || value <= 0 || value > target)
        return target;
    return value;
}

QString kg(double value)
{
    return format(std::floor(value)) + QStringLiteral(" kg");
}

} // namespace

double wireAlarmTarget(double swl)
{
    return std::floor(std::min(swl, kTensionGaugeMax));
}

double wireWarningTarget(double swl)
{
    return std::floor(kWireWarningShare * std::min(swl, kTensionGaugeMax));
}

AlarmLimits limitsForWire(AlarmLimits limits, std::optional<double> previousSwl, double swl)
{
    const auto previous = [&](double (*target)(double)) -> std::optional<double> {
        return previousSwl ? std::optional<double>(target(*previousSwl)) : std::nullopt;
    };
    limits.tensionAlarm =
        follow(limits.tensionAlarm, previous(wireAlarmTarget), wireAlarmTarget(swl));
    limits.tensionWarning =
        follow(limits.tensionWarning, previous(wireWarningTarget), wireWarningTarget(swl));
    // A warning that would reach an alarm set lower keeps its share below that alarm.
    if (limits.tensionWarning >= limits.tensionAlarm)
        limits.tensionWarning = std::floor(kWireWarningShare * limits.tensionAlarm);
    // A slack limit that no longer lies below the warning is switched off, not lowered.
    if (limits.slack >= limits.tensionWarning)
        limits.slack = 0;
    return limits;
}

QString wireLimitProblem(LimitField field, double value, double swl)
{
    switch (field) {
    case LimitField::TensionAlarm:
        if (value <= 0)
            return QStringLiteral("使用钢缆时张力报警不能关闭");
        if (value > wireAlarmTarget(swl))
            return QStringLiteral("不能超过安全工作负荷 ") + kg(wireAlarmTarget(swl));
        return {};
    case LimitField::TensionWarning:
        if (value <= 0)
            return QStringLiteral("使用钢缆时张力预警不能关闭");
        if (value > wireAlarmTarget(swl))
            return QStringLiteral("不能超过安全工作负荷 ") + kg(wireAlarmTarget(swl));
        // With targets 5000 and 4500, a warning of 4700 passes the check above and is refused
        // here.
        if (value > wireWarningTarget(swl))
            return QStringLiteral("不能超过安全工作负荷的 90% ") + kg(wireWarningTarget(swl));
        return {};
    default:
        return {};
    }
}

} // namespace kestrow
