#pragma once

#include "alarms/alarm_state.h"
#include "alarms/alarms_off_notice.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace kestrow {

class Annunciator;
class BannerNotifier;
class HistoryService;

/// How long a tap on "静音" stops the tone.
inline constexpr std::chrono::milliseconds kToneSilence{60000};

/// What the operator sees and hears of the alarms, whoever judged them (this display's
/// evaluator or a followed display): one banner per active alarm in the shared stack (a warning
/// amber, steady and below every alarm; an alarm flashing until acknowledged, with the silence
/// button while the tone calls), the tone through the annunciator, the minute of silence, the
/// notices of the alarms switched off, and each change in the history. On the event loop.
class AlarmPresenter {
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    struct Hooks {
        /// A tap on an alarm's banner.
        std::function<void(AlarmId)> tap;
        /// The tap on "静音".
        std::function<void()> silence;
        /// The minute of silence is over: the owner presents its alarms again.
        std::function<void()> represent;
    };

    AlarmPresenter(BannerNotifier &banners, Annunciator &annunciator, Clock clock, Hooks hooks);

    /// Without a tone here (a follower's configuration) nothing is silenced and no banner
    /// offers to.
    void setTone(bool on) { m_toneOn = on; }
    /// Where the changes are recorded; none: nowhere.
    void setHistory(HistoryService *history) { m_history = history; }

    /// Completes `next` (its active alarms newest first, its limits and levels set) with the
    /// tone's state, sounds or stops the tone and brings the banners in step with it.
    /// calling: an alarm waits for its acknowledgement; newAlarm: one has just been raised.
    void present(const AlarmState &previous, AlarmState &next, bool calling, bool newAlarm);

    /// The tap on "静音" while the alarms show `shown`: the tone stops for kToneSilence while
    /// the banners go on flashing. False (nothing done) while no tone is called for; true:
    /// the owner presents its alarms again.
    bool silence(const AlarmState &shown);

    /// One change into the history; atUtcMs 0: now.
    void record(AlarmId id, AlarmChangeKind kind, double value, double limit,
                std::int64_t atUtcMs = 0);

    /// The amber notices of the alarms switched off under these limits.
    void showOffNotices(const AlarmLimits &limits) { m_offNotice.apply(limits); }

    /// Stops the silence's timer and the tone.
    void stop();

private:
    void showBanners(const AlarmState &previous, const AlarmState &next);

    BannerNotifier &m_banners;
    Annunciator &m_annunciator;
    Clock m_clock;
    Hooks m_hooks;
    AlarmsOffNotice m_offNotice{m_banners};
    HistoryService *m_history = nullptr;
    bool m_toneOn = true;
    QTimer m_silenceEnd;
    std::optional<std::chrono::milliseconds> m_silencedUntil;
};

/// The note a tap on a followed alarm's banner shows.
QString acknowledgeElsewhereNote();

} // namespace kestrow
