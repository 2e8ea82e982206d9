#pragma once

#include <QString>

#include <chrono>

namespace kestrow {

/// Full scale of the two gauges; the alarm limits may not exceed them.
inline constexpr double kSpeedGaugeMax = 11000;
inline constexpr double kTensionGaugeMax = 5500;

/// The operator's alarm settings. A limit of 0 disables its alarm. Value equality.
struct AlarmLimits {
    double tensionWarning = 4400;
    double tensionAlarm = 5000;
    double speedAlarm = 10000;
    double slack = 0;
    /// Distance a value must come back past its limit before the condition clears, in percent
    /// of the gauge's maximum.
    double hysteresisPercent = 2;
    /// How long a condition must hold before it is raised, in seconds.
    double onDelaySeconds = 0.5;

    bool operator==(const AlarmLimits &) const = default;

    double tensionHysteresis() const { return kTensionGaugeMax * hysteresisPercent / 100; }
    double speedHysteresis() const { return kSpeedGaugeMax * hysteresisPercent / 100; }
    std::chrono::milliseconds onDelay() const;
};

/// The fields of AlarmLimits, in the order the settings list them.
enum class LimitField { TensionWarning, TensionAlarm, SpeedAlarm, Slack, Hysteresis, OnDelay };
inline constexpr int kLimitFieldCount = 6;

double limitValue(const AlarmLimits &limits, LimitField field);
AlarmLimits withLimit(AlarmLimits limits, LimitField field, double value);

/// Why these limits break a rule (warning below alarm, alarm at most the gauge's maximum, slack
/// below warning, no negative or non-finite value; 0 disables), or an empty text when they are
/// sound.
QString limitsProblem(const AlarmLimits &limits);

} // namespace kestrow
