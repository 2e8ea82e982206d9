#pragma once

#include <chrono>
#include <optional>

namespace kestrow {

/// Where one alarm stands.
enum class AlarmPhase {
    Normal,
    Pending,        ///< the condition holds, for less than the on-delay so far
    Unacknowledged, ///< raised and not yet acknowledged (an alarm stays here once latched)
    Acknowledged,   ///< raised, acknowledged, its condition still holding
};

/// A change worth telling the operator, the console and the history about. LimitChanged is no
/// transition of the machine: the operator changed the alarm's limit (0: switched it off).
enum class AlarmChangeKind { Raised, Acknowledged, Cleared, LimitChanged };

/// One alarm's state machine. It is fed the alarm's condition (already filtered by the
/// hysteresis) on every evaluation; a latching machine (an alarm, not a warning) stays raised
/// after its condition clears until it is acknowledged.
class AlarmMachine {
public:
    using Clock = std::chrono::milliseconds;

    explicit AlarmMachine(bool latching)
        : m_latching(latching)
    {}

    AlarmPhase phase() const { return m_phase; }
    bool condition() const { return m_condition; }
    bool latching() const { return m_latching; }
    bool isActive() const
    {
        return m_phase == AlarmPhase::Unacknowledged || m_phase == AlarmPhase::Acknowledged;
    }

    /// Feeds the condition at time now. conditionStart, when given, is when a condition that
    /// turns true now really began (a link that was found silent late); it defaults to now.
    std::optional<AlarmChangeKind> update(bool condition, Clock now, Clock onDelay,
                                          std::optional<Clock> conditionStart = {});

    /// The operator's tap. Returns false when there was nothing to acknowledge. A latched alarm
    /// whose condition has gone returns to normal at once (the caller reports both changes).
    bool acknowledge();

    /// Back to normal whatever the phase (the alarm was disabled); true when it was active.
    bool reset();

    /// Raised and waiting for its acknowledgement, as it was when the display last stopped; the
    /// condition stays as last fed, so a latched alarm stays until it is acknowledged.
    void restoreUnacknowledged() { m_phase = AlarmPhase::Unacknowledged; }

private:
    bool m_latching;
    AlarmPhase m_phase = AlarmPhase::Normal;
    bool m_condition = false;
    Clock m_since{0};
};

} // namespace kestrow
