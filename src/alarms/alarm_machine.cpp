/*
 * Moves one alarm through its phases, returning a change only when there is one to report. update
 * measures the on-delay against the caller's clock, so a pending alarm is raised only by a further
 * call.
 */
#include "alarms/alarm_machine.h"

namespace kestrow {

std::optional<AlarmChangeKind> AlarmMachine::update(bool condition, Clock now, Clock onDelay,
                                                    std::optional<Clock> conditionStart)
{
    // Only the turn to true sets the start, so a gap restarts the delay: with 500 ms, true from
    // 1000 raises at 1500.
    if (condition && !m_condition)
        m_since = conditionStart.value_or(now);
    m_condition = condition;

    switch (m_phase) {
    case AlarmPhase::Normal:
    case AlarmPhase::Pending:
        if (!condition) {
            m_phase = AlarmPhase::Normal;
            return {};
        }
        if (now - m_since >= onDelay) {
            m_phase = AlarmPhase::Unacknowledged;
            return AlarmChangeKind::Raised;
        }
        m_phase = AlarmPhase::Pending;
        return {};
    case AlarmPhase::Unacknowledged:
        if (!condition && !m_latching) {
            m_phase = AlarmPhase::Normal;
            return AlarmChangeKind::Cleared;
        }
        return {};
    case AlarmPhase::Acknowledged:
        if (!condition) {
            m_phase = AlarmPhase::Normal;
            return AlarmChangeKind::Cleared;
        }
        return {};
    }
    return {};
}

bool AlarmMachine::acknowledge()
{
    if (m_phase != AlarmPhase::Unacknowledged)
        return false;
    // With the condition gone no later update would return Cleared.
    m_phase = m_condition ? AlarmPhase::Acknowledged : AlarmPhase::Normal;
    return true;
}

bool AlarmMachine::reset()
{
    const bool wasActive = isActive();
    m_phase = AlarmPhase::Normal;
    // Makes a condition that still holds count as new, with its full delay.
    m_condition = false;
    return wasActive;
}

} // namespace kestrow
