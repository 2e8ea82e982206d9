/*
 * Mirrors the leader's alarms on this display. The setters store what arrived and compare it with
 * what was held before, to tell the recorder of changes; republish() then rebuilds the whole alarm
 * state and switches the tone. Banners are refreshed by showBanners() and taken down in
 * setAlarms(). The silence timer links them all: while it runs, the tone is off, the state says
 * silenced and the banners offer no silence action.
 */
#include "follow/follow_alarms.h"

#include "alarms/annunciator.h"
#include "core/banner_provider.h"
#include "core/console.h"
#include "core/note_provider.h"

#include <algorithm>
#include <utility>

namespace kestrow {
namespace {

QString bannerId(AlarmId id)
{
    return QStringLiteral("alarm:") + alarmKey(id);
}

// Whether an alarm is only a warning is asked of ActiveAlarm, so a leader's alarm is converted
// even where nothing else of the result is used.
ActiveAlarm shown(const LeaderAlarm &alarm)
{
    return {alarm.id,    alarm.acknowledged ? AlarmPhase::Acknowledged : AlarmPhase::Unacknowledged,
            alarm.value, alarm.limit,
            false,       alarm.sinceUtcMs};
}

const LeaderAlarm *find(const std::vector<LeaderAlarm> &in, AlarmId id)
{
    const auto it =
        std::find_if(in.begin(), in.end(), [id](const LeaderAlarm &a) { return a.id == id; });
    return it == in.end() ? nullptr : &*it;
}

} // namespace

QString acknowledgeElsewhereNote()
{
    return QStringLiteral("请在绞车显示屏确认");
}

FollowAlarmNotifier::FollowAlarmNotifier(ProviderRef &ref, bool tone, Recorder recorder)
    : AlarmNotifier(ref, Unfed{})
    , m_followBanners(ref.registry().notifier(bannerProvider))
    , m_tone(ref.read(annunciatorProvider))
    , m_toneOn(tone)
    , m_recorder(std::move(recorder))
{
    NoteNotifier &notes = ref.registry().notifier(noteProvider);
    // Banners keep a copy of this function, which holds a reference: the note notifier must
    // outlive them.
    m_tapNote = [&notes] { notes.show(acknowledgeElsewhereNote()); };
    m_silence.setSingleShot(true);
    m_silence.setTimerType(Qt::PreciseTimer);
    // A single-shot timer is no longer active when it fires, so the banners get their silence
    // action back and the tone returns if an alarm still calls for it.
    QObject::connect(&m_silence, &QTimer::timeout, [this] {
        showBanners();
        republish();
    });
    republish();
}

// False for good when the tone is switched off here, so there is then nothing to silence.
bool FollowAlarmNotifier::calling() const
{
    return m_toneOn && std::any_of(m_active.begin(), m_active.end(), [](const LeaderAlarm &a) {
               return !a.acknowledged && !shown(a).isWarning();
           });
}

void FollowAlarmNotifier::silenceTone()
{
    // A further tap while silenced doesn't lengthen the silence.
    if (!calling() || m_silence.isActive())
        return;
    // Started before the two refreshes below, because both read whether it is active.
    m_silence.start(static_cast<int>(kToneSilence.count()));
    console::writeLine(QStringLiteral("Alarm tone silenced for 60 s"));
    showBanners();
    republish();
}

void FollowAlarmNotifier::showBanners()
{
    // Oldest first, so that the stack's newest-on-top order follows the leader's.
    for (auto it = m_active.rbegin(); it != m_active.rend(); ++it) {
        const ActiveAlarm alarm = shown(*it);
        Banner banner;
        banner.id = bannerId(it->id);
        banner.text = alarmBannerText(alarm);
        banner.order = bannerOrder::alarm;
        banner.kind = alarm.isWarning() ? BannerKind::Warning : BannerKind::Alarm;
        banner.flashing = !it->acknowledged && !alarm.isWarning();
        banner.onTap = m_tapNote;
        // The action is offered only while the tone is due, so it goes from the banner once the
        // silence begins.
        if (banner.flashing && calling() && !m_silence.isActive())
            banner.onSilence = [this] { silenceTone(); };
        m_followBanners.show(std::move(banner));
    }
}

void FollowAlarmNotifier::setLimits(const LeaderLimits &limits)
{
    // Starts from the present limits, so that those not set here keep their values.
    AlarmLimits next = m_limits;
    next.tensionWarning = limits.tensionWarning;
    next.tensionAlarm = limits.tensionAlarm;
    next.speedAlarm = limits.speedAlarm;
    next.slack = limits.slack;
    // The leader's changes, as its own log has them; the first state only says where it stands.
    if (m_limitsKnown && m_recorder) {
        for (const AlarmId id : {AlarmId::TensionWarning, AlarmId::TensionAlarm,
                                 AlarmId::SpeedAlarm, AlarmId::Slack}) {
            const double before = alarmLimit(m_limits, id);
            const double after = alarmLimit(next, id);
            if (before != after)
                m_recorder(id, AlarmChangeKind::LimitChanged, before, after, 0);
        }
    }
    // Replaced only after the comparison, which needs the old values.
    m_limits = next;
    m_limitsKnown = true;
    // The leader's alarms that are switched off, once its limits are known.
    showOffNotices(m_limits);
    republish();
}

void FollowAlarmNotifier::setAlarms(const std::vector<LeaderAlarm> &active)
{
    // The old list is kept, since raised, acknowledged and cleared alarms are all found by
    // comparing the two.
    const std::vector<LeaderAlarm> previous = std::exchange(m_active, active);
    for (const LeaderAlarm &gone : previous) {
        if (!find(m_active, gone.id)) {
            // The banner has to be taken down here: showBanners() goes through the active alarms
            // and would pass over one that is gone.
            m_followBanners.hide(bannerId(gone.id));
            if (m_recorder)
                m_recorder(gone.id, AlarmChangeKind::Cleared, gone.value, gone.limit, 0);
        }
    }
    bool newAlarm = false;
    // From the oldest, so that several raises in one message are recorded in the order they arose.
    for (auto it = m_active.rbegin(); it != m_active.rend(); ++it) {
        const LeaderAlarm *was = find(previous, it->id);
        if (m_recorder && !was)
            m_recorder(it->id, AlarmChangeKind::Raised, it->value, it->limit, it->sinceUtcMs);
        // Needs the alarm in both lists: one that arrives already acknowledged is recorded as
        // raised only, and doesn't count as new for the tone.
        if (m_recorder && was && !was->acknowledged && it->acknowledged)
            m_recorder(it->id, AlarmChangeKind::Acknowledged, it->value, it->limit, 0);
        newAlarm = newAlarm || (!was && !it->acknowledged && !shown(*it).isWarning());
    }
    // A new alarm brings the tone back at once; nothing left to call for ends the silence.
    if (newAlarm || !calling())
        m_silence.stop();
    // After the silence is settled, so that the banners and the tone agree on it.
    showBanners();
    republish();
}

void FollowAlarmNotifier::telemetry(double speed, double tension)
{
    m_speed = speed;
    m_tension = tension;
    republish();
}

void FollowAlarmNotifier::republish()
{
    AlarmState next;
    next.limits = m_limits;
    for (const LeaderAlarm &alarm : m_active)
        next.active.push_back(shown(alarm));
    // Says that an alarm calls for attention, even with the tone switched off or silenced here;
    // those two are weighed only for the local tone below.
    next.sounding = std::any_of(next.active.begin(), next.active.end(), [](const ActiveAlarm &a) {
        return a.phase == AlarmPhase::Unacknowledged && !a.isWarning();
    });
    next.tensionLevel = limitLevel(m_tension, m_limits.tensionWarning, m_limits.tensionAlarm);
    next.speedLevel = limitLevel(m_speed, 0, m_limits.speedAlarm);
    // A slack alarm marks the tension as in alarm, whatever the tension limits gave.
    if (find(m_active, AlarmId::Slack))
        next.tensionLevel = LimitLevel::Alarm;
    next.silenced = m_silence.isActive();
    const bool sound = next.sounding && m_toneOn && !m_silence.isActive();
    // Each telemetry value leads here, so the annunciator is called only when the tone has to
    // change.
    if (sound != m_tone.isSounding())
        m_tone.setSounding(sound);
    setState(std::move(next));
}

} // namespace kestrow
