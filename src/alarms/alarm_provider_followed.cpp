// The alarms of a followed display: its list and limits as it publishes them, presented as this
// display's own alarms are.
#include "alarms/alarm_provider.h"

#include "alarms/annunciator.h"
#include "core/banner_provider.h"
#include "core/clock.h"
#include "core/note_provider.h"

#include <algorithm>
#include <utility>

namespace kestrow {
namespace {

// The pointer leads into the given vector and holds only until that vector changes; null means the
// id is absent.
const ActiveAlarm *find(const std::vector<ActiveAlarm> &in, AlarmId id)
{
    const auto it =
        std::find_if(in.begin(), in.end(), [id](const ActiveAlarm &a) { return a.id == id; });
    return it == in.end() ? nullptr : &*it;
}

// A warning never counts as waiting, so an unacknowledged one sets neither calling nor newAlarm
// for the presenter.
bool waiting(const ActiveAlarm &alarm)
{
    return alarm.phase == AlarmPhase::Unacknowledged && !alarm.isWarning();
}

} // namespace

// Neither the 1 Hz timer nor loadLimits() is started here, so m_load stays Pending and keep()
// would write nothing. The presenter's hooks capture only this and read m_followed when they run,
// not while m_presenter is being built.
AlarmNotifier::AlarmNotifier(ProviderRef &ref, Followed followed)
    : m_ref(ref)
    , m_clock(ref.read(alarmClockProvider))
    , m_banners(ref.registry().notifier(bannerProvider))
    , m_presenter(m_banners, ref.read(annunciatorProvider), m_clock, presenterHooks())
    , m_followed(true)
{
    NoteNotifier &notes = ref.registry().notifier(noteProvider);
    m_tapNote = [&notes] { notes.show(acknowledgeElsewhereNote()); };
    m_presenter.setTone(followed.tone);
    // The state must be in place before the subscriptions below, since each of their callbacks
    // ends in presentFollowed(), which reads state().
    initState(AlarmState{});
    WinchFeed &feed = ref.read(winchFeedProvider);
    m_leaderAlarms = feed.leaderAlarms.add(
        [this](const std::vector<FedAlarm> &alarms) { showFollowed(alarms); });
    m_leaderLimits =
        feed.leaderLimits.add([this](const AlarmLimits &limits) { setFollowedLimits(limits); });
    // A message without a status frame passes null and leaves the last speed and tension standing.
    m_watch = feed.messages.add([this](const QString &, const StatusFrame *frame) {
        if (frame)
            followedTelemetry(frame->speed, frame->tension);
    });
}

// The leader's list replaces the old one whole, and the differences are recorded: an id that is
// gone as Cleared, a new one as Raised, a step from Unacknowledged to Acknowledged as
// Acknowledged. An unchanged list records nothing.
void AlarmNotifier::showFollowed(const std::vector<FedAlarm> &alarms)
{
    std::vector<ActiveAlarm> active;
    active.reserve(alarms.size());
    for (const FedAlarm &alarm : alarms)
        active.push_back(
            {alarm.id, alarm.acknowledged ? AlarmPhase::Acknowledged : AlarmPhase::Unacknowledged,
             alarm.value, alarm.limit, false, alarm.sinceUtcMs});
    const std::vector<ActiveAlarm> previous = std::exchange(m_followedActive, std::move(active));
    for (const ActiveAlarm &gone : previous)
        if (!find(m_followedActive, gone.id))
            m_presenter.record(gone.id, AlarmChangeKind::Cleared, gone.value, gone.limit);
    bool newAlarm = false;
    // Walked from the back, so with the newest-first order of AlarmState::active older raises are
    // recorded before newer ones.
    for (auto it = m_followedActive.rbegin(); it != m_followedActive.rend(); ++it) {
        const ActiveAlarm *was = find(previous, it->id);
        if (!was)
            m_presenter.record(it->id, AlarmChangeKind::Raised, it->value, it->limit,
                               it->sinceUtcMs);
        else if (was->phase == AlarmPhase::Unacknowledged && it->phase == AlarmPhase::Acknowledged)
            m_presenter.record(it->id, AlarmChangeKind::Acknowledged, it->value, it->limit);
        // An alarm that first arrives already acknowledged is recorded as Raised alone and does
        // not count as new here.
        newAlarm = newAlarm || (!was && waiting(*it));
    }
    presentFollowed(newAlarm);
}

void AlarmNotifier::setFollowedLimits(const AlarmLimits &limits)
{
    // The followed display's changes, as its own log has them; its first limits only say where
    // it stands.
    if (m_followedLimitsKnown) {
        for (const AlarmId id : {AlarmId::TensionWarning, AlarmId::TensionAlarm,
                                 AlarmId::SpeedAlarm, AlarmId::Slack}) {
            const double before = alarmLimit(m_followedLimits, id);
            const double after = alarmLimit(limits, id);
            if (before != after)
                m_presenter.record(id, AlarmChangeKind::LimitChanged, before, after);
        }
    }
    m_followedLimits = limits;
    m_followedLimitsKnown = true;
    m_presenter.showOffNotices(m_followedLimits);
    presentFollowed(false);
}

void AlarmNotifier::followedTelemetry(double speed, double tension)
{
    m_followedSpeed = speed;
    m_followedTension = tension;
    presentFollowed(false);
}

void AlarmNotifier::presentFollowed(bool newAlarm)
{
    AlarmState next;
    next.limits = m_followedLimits;
    next.active = m_followedActive;
    next.tensionLevel = limitLevel(m_followedTension, m_followedLimits.tensionWarning,
                                   m_followedLimits.tensionAlarm);
    next.speedLevel = limitLevel(m_followedSpeed, 0, m_followedLimits.speedAlarm);
    // Slack overrides the level even when the tension is below both limits. Presence in the list
    // is enough, as showFollowed() marks no alarm recovered.
    if (find(m_followedActive, AlarmId::Slack))
        next.tensionLevel = LimitLevel::Alarm;
    const bool calling = std::any_of(next.active.begin(), next.active.end(), waiting);
    // Must run before setState(), which replaces the old state and moves next away.
    m_presenter.present(state(), next, calling, newAlarm);
    setState(std::move(next));
}

} // namespace kestrow
