// The active alarms kept over a restart: written at every change, read back at the start.
#include "alarms/alarm_provider.h"

#include "alarms/latched_alarms_store.h"
#include "core/banner_provider.h"
#include "core/clock.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"

#include <algorithm>
#include <exception>

namespace kestrow {
namespace {

const QString kKeepBanner = QStringLiteral("alarm:not-kept");
// A failed write of the active alarms is tried again this often, as the table's saves are.
constexpr std::chrono::milliseconds kKeepRetry{5000};

} // namespace

void AlarmNotifier::restoreAlarms(const PreferencesStore &prefs)
{
    m_kept = loadLatchedAlarms(prefs);
    // Lowest priority first, so that the most important restored alarm ends on top.
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        if (!m_evaluator.restore(*it))
            continue;
        const auto index = static_cast<size_t>(it->id);
        m_raisedOrder[index] = ++m_raiseCount;
        // It keeps the time it was first raised, on the network and in the log.
        m_sinceUtc[index] = it->sinceUtcMs > 0 ? it->sinceUtcMs : clock::utcMs();
        it->sinceUtcMs = m_sinceUtc[index];
    }
}

// Every change of the active alarms is handed to the store at once; a worst value that grows
// with every frame is kept by the 1 Hz tick instead, sparing the flash a write per frame.
void AlarmNotifier::keep(bool worstValues)
{
    // Nothing is written before the stored alarms are read: it would erase them.
    PreferencesStore *prefs = m_load == Load::Done ? SPUtil::prefs() : nullptr;
    if (!prefs)
        return;
    std::vector<LatchedAlarm> latched = m_evaluator.latchedAlarms();
    for (LatchedAlarm &alarm : latched)
        alarm.sinceUtcMs = m_sinceUtc[static_cast<size_t>(alarm.id)];
    const bool retry = m_keepFailedAt && m_clock() - *m_keepFailedAt >= kKeepRetry;
    if (latched == m_kept && !retry)
        return;
    const auto sameButWorst = [](const LatchedAlarm &a, const LatchedAlarm &b) {
        return a.id == b.id && a.acknowledged == b.acknowledged && a.raisedValue == b.raisedValue &&
               a.raisedLimit == b.raisedLimit && a.sinceUtcMs == b.sinceUtcMs;
    };
    if (!worstValues &&
        std::equal(latched.begin(), latched.end(), m_kept.begin(), m_kept.end(), sameButWorst))
        return;
    watchKeep(saveLatchedAlarms(*prefs, latched));
    m_kept = std::move(latched);
}

// A preferences file that cannot be read is never written over, so no alarm can be kept either.
void AlarmNotifier::showNotKept()
{
    m_banners.show(kKeepBanner, QStringLiteral("报警状态未保存"), bannerOrder::save);
}

// While the file does not hold the active alarms, a power cut would lose them: every page says
// so until a write succeeds.
void AlarmNotifier::watchKeep(const QFuture<void> &written)
{
    m_keepWatch = watchWrite(written, [this](bool failed) {
        if (failed && !m_keepFailedAt)
            m_banners.show(kKeepBanner, QStringLiteral("报警状态未保存"), bannerOrder::save);
        else if (!failed && m_keepFailedAt)
            m_banners.hide(kKeepBanner);
        m_keepFailedAt = failed ? std::optional(m_clock()) : std::nullopt;
    });
}

} // namespace kestrow
