#pragma once

#include "alarms/alarm_limits.h"
#include "alarms/alarm_machine.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow {

/// The alarms, in the order of their priority (the wire's end came later, and is kept last so
/// that the stored keys of the others keep their places).
enum class AlarmId {
    TensionAlarm,
    TensionWarning,
    SpeedAlarm,
    Slack,
    Link,
    WireEnd,
    WireEndWarning
};
inline constexpr int kAlarmCount = 7;

/// An alarm judged on a value that must stay above its limit (slack, the wire left).
constexpr bool isLowAlarm(AlarmId id)
{
    return id == AlarmId::Slack || id == AlarmId::WireEnd || id == AlarmId::WireEndWarning;
}

/// Where the wire in use ends: the alarm at its reserve, the warning a margin above it.
struct WireEndLimits {
    double length = 0;
    double reserve = 0;
    double warningMargin = 200;

    bool operator==(const WireEndLimits &) const = default;
};
/// How far the wire left must come back past a limit before its condition clears, in m.
inline constexpr double kWireEndHysteresis = 5;

/// The console's name of an alarm ("tension alarm").
QString alarmName(AlarmId id);

/// The limit an alarm is judged by (for the link: its delay in seconds).
double alarmLimit(const AlarmLimits &limits, AlarmId id);

/// One change of one alarm, with the value and limit it happened at.
struct AlarmChange {
    AlarmId id;
    AlarmChangeKind kind;
    double value;
    double limit;
    std::chrono::milliseconds at;
};

/// An active alarm (not a warning) as it is kept over a restart.
struct LatchedAlarm {
    AlarmId id = AlarmId::TensionAlarm;
    bool acknowledged = false;
    /// The value to show: the worst so far.
    double worst = 0;
    /// The value and limit of its "Alarm raised" line.
    double raisedValue = 0;
    double raisedLimit = 0;
    /// When it was raised, UTC milliseconds (0: not known, an older file); the evaluator keeps
    /// no wall time, its holder fills this in.
    std::int64_t sinceUtcMs = 0;

    bool operator==(const LatchedAlarm &) const = default;
};

/// Seconds without a live link, while the winch was last seen moving, before the link alarm.
inline constexpr std::chrono::milliseconds kLinkAlarmDelay{5000};
/// Depth at most this is the casts' surface zone, where a slack wire is normal; the history's
/// settings give the one in force (setSurfaceZone).
inline constexpr double kDefaultSurfaceZone = 10;

/// Evaluates every alarm from the status frames, the link state and a regular tick, on a clock
/// the caller gives (milliseconds of a steady clock). Pure: no timers, no Qt objects. Each
/// change is written to the console and collected in events() until takeEvents().
class AlarmEvaluator {
public:
    using Clock = std::chrono::milliseconds;

    explicit AlarmEvaluator(AlarmLimits limits = {});

    const AlarmLimits &limits() const { return m_limits; }
    /// New limits take effect at once: every alarm is evaluated again against them. A latched
    /// alarm stays until acknowledged, also when its alarm is switched off (limit 0).
    void setLimits(const AlarmLimits &limits, Clock now);

    /// The wire in use, or none: the end-of-wire alarms follow the payout against it.
    void setWireEnd(std::optional<WireEndLimits> wire, Clock now);
    const std::optional<WireEndLimits> &wireEnd() const { return m_wireEnd; }

    /// Slack is raised only below this depth (the casts' surface zone ends there).
    void setSurfaceZone(double depth) { m_surfaceZone = depth; }

    /// A decoded status frame.
    void frame(double speed, double tension, double depth, Clock now);
    /// The link became live or stopped being live at the given time.
    void setLinkLive(bool live, Clock changedAt, Clock now);
    /// The regular tick: on-delays run out and the link is timed even when no frame comes.
    void tick(Clock now);

    /// The operator's acknowledgement; false when the alarm was not waiting for one.
    bool acknowledge(AlarmId id, Clock now);

    const AlarmMachine &machine(AlarmId id) const { return m_alarms[index(id)].machine; }
    /// The value to show for an active alarm: its worst since it was raised.
    double shownValue(AlarmId id) const { return m_alarms[index(id)].worst; }
    double limit(AlarmId id) const;
    /// True while an alarm (not a warning) waits for its acknowledgement: the tone's rule.
    bool anyUnacknowledgedAlarm() const;

    /// The active alarms that latch, in priority order: what a restart must not lose.
    std::vector<LatchedAlarm> latchedAlarms() const;
    /// Shows again an alarm that was waiting for its acknowledgement when the display last
    /// stopped, with one console line "Alarm restored: ..." in its raised line's words. False
    /// (and nothing changes) for an acknowledged one, a warning, or an alarm already active.
    bool restore(const LatchedAlarm &alarm);

    const std::vector<AlarmChange> &events() const { return m_events; }
    /// The transitions since the last call, oldest first; the list is emptied.
    std::vector<AlarmChange> takeEvents();

    double lastSpeed() const { return m_speed; }
    double lastTension() const { return m_tension; }

private:
    struct Alarm {
        AlarmMachine machine;
        double worst = 0;
        double raisedValue = 0;
        double raisedLimit = 0;
    };
    static constexpr size_t index(AlarmId id) { return static_cast<size_t>(id); }

    void evaluate(Clock now);
    void feed(AlarmId id, bool condition, double value, Clock now, Clock onDelay,
              std::optional<Clock> conditionStart = {});
    void record(AlarmId id, AlarmChangeKind kind, double value, Clock now);
    bool highCondition(AlarmId id, double value, double limit, double hysteresis) const;

    AlarmLimits m_limits;
    std::array<Alarm, kAlarmCount> m_alarms;
    std::vector<AlarmChange> m_events;

    bool m_seenFrame = false;
    double m_speed = 0;
    double m_tension = 0;
    double m_depth = 0;
    double m_surfaceZone = kDefaultSurfaceZone;
    std::optional<WireEndLimits> m_wireEnd;
    // Frames only come over a live link, so the link counts as live until told otherwise.
    bool m_linkLive = true;
    Clock m_linkChangedAt{0};
};

} // namespace kestrow
