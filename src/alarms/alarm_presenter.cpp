#include "alarms/alarm_presenter.h"

#include "alarms/annunciator.h"
#include "core/banner_provider.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/state_notifier.h"
#include "history/history_service.h"

namespace kestrow {
namespace {

QString bannerId(AlarmId id)
{
    return QStringLiteral("alarm:") + alarmKey(id);
}

const ActiveAlarm *find(const AlarmState &in, AlarmId id)
{
    for (const ActiveAlarm &alarm : in.active)
        if (alarm.id == id)
            return &alarm;
    return nullptr;
}

} // namespace

QString acknowledgeElsewhereNote()
{
    return QStringLiteral("请在绞车显示屏确认");
}

AlarmPresenter::AlarmPresenter(BannerNotifier &banners, Annunciator &annunciator, Clock clock,
                               Hooks hooks)
    : m_banners(banners)
    , m_annunciator(annunciator)
    , m_clock(std::move(clock))
    , m_hooks(std::move(hooks))
{
    // Precise: a coarse timer may end the minute early, before the clock says it is over.
    m_silenceEnd.setSingleShot(true);
    m_silenceEnd.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_silenceEnd, &QTimer::timeout, &m_silenceEnd, [this] {
        if (m_hooks.represent)
            runGuarded(m_hooks.represent);
    });
}

void AlarmPresenter::stop()
{
    m_silenceEnd.stop();
    m_annunciator.setSounding(false);
}

void AlarmPresenter::present(const AlarmState &previous, AlarmState &next, bool calling,
                             bool newAlarm)
{
    // A silence covers the alarms it was asked over, for its minute: a new alarm ends it, and
    // so does the last waiting alarm's acknowledgement, so that the next one sounds at once.
    if (m_silencedUntil && (!calling || newAlarm || m_clock() >= *m_silencedUntil)) {
        m_silencedUntil.reset();
        m_silenceEnd.stop();
    }
    next.sounding = calling && !m_silencedUntil;
    next.silenced = calling && m_silencedUntil.has_value();
    const bool tone = next.sounding && m_toneOn;
    if (tone != m_annunciator.isSounding())
        m_annunciator.setSounding(tone);
    if (next.active != previous.active || next.sounding != previous.sounding)
        showBanners(previous, next);
}

bool AlarmPresenter::silence(const AlarmState &shown)
{
    if (!shown.sounding || !m_toneOn)
        return false;
    m_silencedUntil = m_clock() + kToneSilence;
    m_silenceEnd.start(kToneSilence);
    console::writeLine(QStringLiteral("Alarm tone silenced for 60 s"));
    return true;
}

void AlarmPresenter::record(AlarmId id, AlarmChangeKind kind, double value, double limit,
                            std::int64_t atUtcMs)
{
    if (m_history)
        m_history->recordAlarm(atUtcMs > 0 ? atUtcMs : clock::utcMs(), alarmKey(id), alarmTitle(id),
                               kind, value, limit);
}

// One banner per active alarm in the shared stack, above the link's and the save's. Only what
// changed is shown again, so the stack keeps each banner's place and notifies only on changes.
void AlarmPresenter::showBanners(const AlarmState &previous, const AlarmState &next)
{
    for (const ActiveAlarm &gone : previous.active)
        if (!find(next, gone.id))
            m_banners.hide(bannerId(gone.id));
    const bool silenceChanged = previous.sounding != next.sounding;
    // Oldest first, so that the stack's newest-on-top order follows the raising order.
    for (auto it = next.active.rbegin(); it != next.active.rend(); ++it) {
        const ActiveAlarm *was = find(previous, it->id);
        if (was && alarmBannerText(*was) == alarmBannerText(*it) && was->phase == it->phase &&
            !silenceChanged)
            continue;
        Banner banner;
        banner.id = bannerId(it->id);
        banner.text = alarmBannerText(*it);
        // A warning is amber, steady and below the alarms; an alarm flashes until acknowledged.
        banner.order = it->isWarning() ? bannerOrder::warning : bannerOrder::alarm;
        banner.kind = it->isWarning() ? BannerKind::Warning : BannerKind::Alarm;
        banner.flashing = it->phase == AlarmPhase::Unacknowledged && !it->isWarning();
        if (m_hooks.tap)
            banner.onTap = [tap = m_hooks.tap, id = it->id] { tap(id); };
        if (next.sounding && m_toneOn && !it->isWarning())
            banner.onSilence = m_hooks.silence;
        m_banners.show(std::move(banner));
    }
}

} // namespace kestrow
