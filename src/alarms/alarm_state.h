#pragma once

#include "alarms/alarm_evaluator.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow {

/// One alarm or warning that the operator must see.
struct ActiveAlarm {
    AlarmId id = AlarmId::TensionAlarm;
    /// Unacknowledged or Acknowledged.
    AlarmPhase phase = AlarmPhase::Unacknowledged;
    /// The worst value since the condition began, and the limit it broke.
    double value = 0;
    double limit = 0;
    /// The condition has gone: a latched alarm of the past, shown until it is acknowledged.
    bool recovered = false;
    /// When the display raised it, UTC milliseconds; a restored alarm keeps its first.
    std::int64_t sinceUtcMs = 0;

    bool isWarning() const
    {
        return id == AlarmId::TensionWarning || id == AlarmId::WireEndWarning;
    }
    bool operator==(const ActiveAlarm &) const = default;
};

/// How far a gauge's value is past its limits; picks the colour of the gauge's number.
enum class LimitLevel { Normal, Warning, Alarm };

/// The alarms' published record. Value equality: an unchanged picture notifies nobody.
struct AlarmState {
    AlarmLimits limits;
    /// Newest first.
    std::vector<ActiveAlarm> active;
    /// An alarm waits for its acknowledgement and the tone sounds (or would, without a sound
    /// device): the silence button is offered.
    bool sounding = false;
    /// An alarm waits for its acknowledgement, its tone silenced for a while.
    bool silenced = false;
    LimitLevel tensionLevel = LimitLevel::Normal;
    LimitLevel speedLevel = LimitLevel::Normal;
    /// The safe working load of the wire in use; none without one.
    std::optional<double> wireSwl;

    bool operator==(const AlarmState &) const = default;
};

/// The banner's text: "张力过高 5120 kg", "张力预警 4450 kg", "速度过高 10200", "松绳 100 kg",
/// "通信中断报警", and "通信中断报警（已恢复）" once data flows again, "钢缆将尽 180 m",
/// "钢缆余量不足 290 m"; values as whole numbers.
QString alarmBannerText(const ActiveAlarm &alarm);

/// The alarm's stable key, as the history and the banner stack know it ("tension_alarm").
QString alarmKey(AlarmId id);
/// The alarm's title on the screen, without a value ("张力过高").
QString alarmTitle(AlarmId id);

/// A gauge value against its warning and alarm limits (0 disables a limit).
LimitLevel limitLevel(double value, double warning, double alarm);

} // namespace kestrow
