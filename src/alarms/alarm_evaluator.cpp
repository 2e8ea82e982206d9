/*
 * Checks speed, tension, depth, the wire left and the gateway link against limits and turns them
 * into alarm events. New input is stored and followed by evaluate(), which works out each alarm's
 * condition from the stored values and passes it to feed(); there a state machine per alarm
 * decides what changes. record() then writes a console line and queues an event for takeEvents()
 * to hand over. The caller supplies the time, so delays move on only when a call brings a later
 * one.
 */
#include "alarms/alarm_evaluator.h"

#include "core/console.h"
#include "core/constants.h"

#include <algorithm>
#include <cmath>

namespace kestrow {

QString alarmName(AlarmId id)
{
    switch (id) {
    case AlarmId::TensionAlarm:
        return QStringLiteral("tension alarm");
    case AlarmId::TensionWarning:
        return QStringLiteral("tension warning");
    case AlarmId::SpeedAlarm:
        return QStringLiteral("speed alarm");
    case AlarmId::Slack:
        return QStringLiteral("slack line");
    case AlarmId::Link:
        return QStringLiteral("gateway link");
    case AlarmId::WireEnd:
        return QStringLiteral("wire end");
    case AlarmId::WireEndWarning:
        return QStringLiteral("wire end warning");
    }
    return {};
}

namespace {

// What a console line says of one change, after its prefix.
QString changeWords(AlarmId id, double value, double limit)
{
    return alarmName(id) + QStringLiteral(", value ") + format(value) + QStringLiteral(", limit ") +
           format(limit);
}

} // namespace

// The entries must stand in the order of AlarmId's values, because latchedAlarms() casts a
// position straight back to an id.
AlarmEvaluator::AlarmEvaluator(AlarmLimits limits)
    : m_limits(limits)
    , m_alarms{Alarm{AlarmMachine(true)}, Alarm{AlarmMachine(false)}, Alarm{AlarmMachine(true)},
               Alarm{AlarmMachine(true)}, Alarm{AlarmMachine(true)},  Alarm{AlarmMachine(true)},
               Alarm{AlarmMachine(false)}}
{
    // Room for two events per alarm, since one acknowledgement can queue both Acknowledged and
    // Cleared.
    m_events.reserve(2 * kAlarmCount);
}

double alarmLimit(const AlarmLimits &limits, AlarmId id)
{
    switch (id) {
    case AlarmId::TensionAlarm:
        return limits.tensionAlarm;
    case AlarmId::TensionWarning:
        return limits.tensionWarning;
    case AlarmId::SpeedAlarm:
        return limits.speedAlarm;
    case AlarmId::Slack:
        return limits.slack;
    case AlarmId::Link:
        // For the link the limit is a time in seconds, matching the seconds lost that evaluate()
        // feeds as its value.
        return std::chrono::duration<double>(kLinkAlarmDelay).count();
    case AlarmId::WireEnd:
    case AlarmId::WireEndWarning:
        break; // the wire's, not the operator's
    }
    return 0;
}

double AlarmEvaluator::limit(AlarmId id) const
{
    if (id == AlarmId::WireEnd)
        return m_wireEnd ? m_wireEnd->reserve : 0;
    // The warning comes earlier by the margin: a reserve of 50 and a margin of 100 give limits of
    // 50 and 150.
    if (id == AlarmId::WireEndWarning)
        return m_wireEnd ? m_wireEnd->reserve + m_wireEnd->warningMargin : 0;
    return alarmLimit(m_limits, id);
}

void AlarmEvaluator::setWireEnd(std::optional<WireEndLimits> wire, Clock now)
{
    if (wire == m_wireEnd)
        return;
    m_wireEnd = wire;
    evaluate(now);
}

void AlarmEvaluator::setLimits(const AlarmLimits &limits, Clock now)
{
    // A latched alarm stays until it is acknowledged, whatever the limits become: switching an
    // alarm off, or moving its limit past the value, only ends its condition.
    m_limits = limits;
    evaluate(now);
}

void AlarmEvaluator::frame(double speed, double tension, double depth, Clock now)
{
    m_seenFrame = true;
    m_speed = speed;
    m_tension = tension;
    m_depth = depth;
    evaluate(now);
}

void AlarmEvaluator::setLinkLive(bool live, Clock changedAt, Clock now)
{
    // The time is taken only when the state flips. Repeated reports of a dead link would otherwise
    // push the start of the delay forward.
    if (live != m_linkLive) {
        m_linkLive = live;
        m_linkChangedAt = changedAt;
    }
    evaluate(now);
}

void AlarmEvaluator::tick(Clock now)
{
    // Lets on-delays and the seconds of a lost link run on when no frame arrives.
    evaluate(now);
}

bool AlarmEvaluator::acknowledge(AlarmId id, Clock now)
{
    Alarm &alarm = m_alarms[index(id)];
    if (!alarm.machine.acknowledge())
        return false;
    record(id, AlarmChangeKind::Acknowledged, alarm.worst, now);
    // The condition may have ended while the alarm waited for this; then one call both
    // acknowledges and clears it, in that order.
    if (alarm.machine.phase() == AlarmPhase::Normal)
        record(id, AlarmChangeKind::Cleared, alarm.worst, now);
    return true;
}

bool AlarmEvaluator::anyUnacknowledgedAlarm() const
{
    return std::any_of(m_alarms.begin(), m_alarms.end(), [](const Alarm &alarm) {
        return alarm.machine.latching() && alarm.machine.phase() == AlarmPhase::Unacknowledged;
    });
}

std::vector<LatchedAlarm> AlarmEvaluator::latchedAlarms() const
{
    std::vector<LatchedAlarm> latched;
    for (size_t i = 0; i < m_alarms.size(); ++i) {
        const Alarm &alarm = m_alarms[i];
        if (!alarm.machine.latching() || !alarm.machine.isActive())
            continue;
        latched.push_back({static_cast<AlarmId>(i),
                           alarm.machine.phase() == AlarmPhase::Acknowledged, alarm.worst,
                           alarm.raisedValue, alarm.raisedLimit});
    }
    return latched;
}

bool AlarmEvaluator::restore(const LatchedAlarm &stored)
{
    Alarm &alarm = m_alarms[index(stored.id)];
    // An alarm raised again since the start already stands on its own.
    if (stored.acknowledged || !alarm.machine.latching() || alarm.machine.isActive())
        return false;
    // A condition can already hold while the alarm is still in its on-delay. Its worst value so
    // far is then merged with the stored one: 42 now and 57 stored give 57, or 42 for a low alarm.
    // Otherwise the stored value simply replaces it.
    const bool holds = alarm.machine.condition();
    alarm.machine.restoreUnacknowledged();
    if (!holds)
        alarm.worst = stored.worst;
    else if (isLowAlarm(stored.id))
        alarm.worst = std::min(alarm.worst, stored.worst);
    else
        alarm.worst = std::max(alarm.worst, stored.worst);
    alarm.raisedValue = stored.raisedValue;
    alarm.raisedLimit = stored.raisedLimit;
    // Written here and not through record(), which would take the present limit for a raise and
    // queue an event.
    console::writeLine(QStringLiteral("Alarm restored: ") +
                       changeWords(stored.id, stored.raisedValue, stored.raisedLimit));
    return true;
}

std::vector<AlarmChange> AlarmEvaluator::takeEvents()
{
    std::vector<AlarmChange> taken;
    taken.reserve(2 * kAlarmCount);
    taken.swap(m_events);
    return taken;
}

bool AlarmEvaluator::highCondition(AlarmId id, double value, double limit, double hysteresis) const
{
    // A limit of 0 or less switches the alarm off. With a limit of 100 and a hysteresis of 5 the
    // condition starts above 100, still holds at 96 and ends at 95.
    if (limit <= 0)
        return false;
    // Once set, the condition holds until the value is back below the limit by the hysteresis.
    return machine(id).condition() ? value > limit - hysteresis : value > limit;
}

void AlarmEvaluator::evaluate(Clock now)
{
    const Clock onDelay = m_limits.onDelay();
    const double tensionBand = m_limits.tensionHysteresis();
    feed(AlarmId::TensionAlarm,
         highCondition(AlarmId::TensionAlarm, m_tension, m_limits.tensionAlarm, tensionBand),
         m_tension, now, onDelay);
    feed(AlarmId::TensionWarning,
         highCondition(AlarmId::TensionWarning, m_tension, m_limits.tensionWarning, tensionBand),
         m_tension, now, onDelay);
    feed(AlarmId::SpeedAlarm,
         highCondition(AlarmId::SpeedAlarm, m_speed, m_limits.speedAlarm,
                       m_limits.speedHysteresis()),
         m_speed, now, onDelay);

    // An instrument resting on the bottom stops the winch and the wire goes slack: slack counts
    // anywhere below the surface zone, moving or not. At the surface a slack wire is normal.
    const bool submerged = m_seenFrame && m_depth > m_surfaceZone;
    // Read before feed() updates the machine. The hysteresis lies above the limit here: with a
    // limit of 2 and a band of 0.5, slack starts below 2 and ends at 2.5.
    const bool slackWas = machine(AlarmId::Slack).condition();
    const bool slack =
        m_limits.slack > 0 && submerged &&
        (slackWas ? m_tension < m_limits.slack + tensionBand : m_tension < m_limits.slack);
    feed(AlarmId::Slack, slack, m_tension, now, onDelay);

    // The wire left on the drum against its reserve; a latched alarm outlives the wire's removal.
    const double left = m_wireEnd ? m_wireEnd->length - m_depth : 0;
    const auto lowCondition = [&](AlarmId id, double limit) {
        if (!m_wireEnd || !m_seenFrame)
            return false;
        return machine(id).condition() ? left < limit + kWireEndHysteresis : left <= limit;
    };
    feed(AlarmId::WireEnd, lowCondition(AlarmId::WireEnd, limit(AlarmId::WireEnd)), left, now,
         onDelay);
    feed(AlarmId::WireEndWarning,
         lowCondition(AlarmId::WireEndWarning, limit(AlarmId::WireEndWarning)), left, now, onDelay);

    // The speed of the last frame decides: a link lost with that speed at 0 raises nothing.
    const bool linkLost = !m_linkLive && m_speed > 0;
    const double secondsLost =
        linkLost ? std::floor(std::chrono::duration<double>(now - m_linkChangedAt).count()) : 0;
    // The time of the loss goes along as the start, so the delay counts from there and not from
    // the first evaluation that saw it.
    feed(AlarmId::Link, linkLost, secondsLost, now, kLinkAlarmDelay, m_linkChangedAt);
}

void AlarmEvaluator::feed(AlarmId id, bool condition, double value, Clock now, Clock onDelay,
                          std::optional<Clock> conditionStart)
{
    Alarm &alarm = m_alarms[index(id)];
    // Taken before update() can leave Normal: it marks the first sample of an episode, which
    // starts worst afresh.
    const bool wasNormal = alarm.machine.phase() == AlarmPhase::Normal;
    const auto kind = alarm.machine.update(condition, now, onDelay, conditionStart);
    // The worst value of the episode, counted from the condition's start: a peak during the
    // on-delay is what gets reported. Slack is a low alarm: its worst value is the lowest.
    if (condition && wasNormal)
        alarm.worst = value;
    else if (condition)
        alarm.worst = isLowAlarm(id) ? std::min(alarm.worst, value) : std::max(alarm.worst, value);
    // A raise reports the worst value, a later change the present one: tension that touched 120 in
    // the on-delay and now stands at 110 is raised with 120.
    if (kind)
        record(id, *kind, *kind == AlarmChangeKind::Raised ? alarm.worst : value, now);
}

void AlarmEvaluator::record(AlarmId id, AlarmChangeKind kind, double value, Clock now)
{
    // Indexed by the numeric value of AlarmChangeKind, so the order must follow the enum.
    static const QString prefixes[] = {QStringLiteral("Alarm raised: "),
                                       QStringLiteral("Alarm acknowledged: "),
                                       QStringLiteral("Alarm cleared: ")};
    const double limitNow = limit(id);
    console::writeLine(prefixes[static_cast<int>(kind)] + changeWords(id, value, limitNow));
    if (kind == AlarmChangeKind::Raised) {
        // Kept as they were at the raise, because the limits may change while the alarm is
        // latched.
        m_alarms[index(id)].raisedValue = value;
        m_alarms[index(id)].raisedLimit = limitNow;
    }
    m_events.push_back(AlarmChange{id, kind, value, limitNow, now});
}

} // namespace kestrow
