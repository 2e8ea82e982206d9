#pragma once

#include "alarms/alarm_evaluator.h"
#include "alarms/alarm_presenter.h"
#include "alarms/alarm_state.h"
#include "core/registry.h"
#include "core/state_notifier.h"
#include "gateway/winch_feed.h"
#include "wire/wire_state.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrow {

class BannerNotifier;
class HistoryService;
class PreferencesStore;

/// Holds the alarms: evaluates them on every telemetry record and on a 1 Hz tick, keeps the
/// limits and the active alarms in the preferences store (the alarms written at every change,
/// and restored at the start) and publishes what the screens show; the AlarmPresenter shows,
/// sounds and records them. On a display that follows another, the alarms are the followed
/// display's instead, presented the same way. All on the event loop; the clock is injectable.
class AlarmNotifier : public StateNotifier<AlarmState> {
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    /// Takes each decoded status frame from the taps, watches linkStateProvider and
    /// wireProvider, reads annunciatorProvider and bannerProvider, and starts loading the limits.
    /// Reads its clock from alarmClockProvider.
    explicit AlarmNotifier(ProviderRef &ref);

    /// The alarms of a followed display, from the leader's lists of winchFeedProvider: nothing
    /// is evaluated, loaded or kept here, and a tap on a banner only says where to acknowledge.
    /// tone: this display sounds the followed alarms.
    struct Followed {
        bool tone = true;
    };
    AlarmNotifier(ProviderRef &ref, Followed followed);
    ~AlarmNotifier() override;

    /// Sets one limit after checking the rules against the others. Returns why it was refused
    /// (with one console line), or an empty text once it is in force and being saved. A change
    /// of an alarm's own limit goes to the change sink (LimitChanged: old limit, new limit), and
    /// a latched alarm stays until acknowledged, also when its alarm is switched off.
    QString setLimit(LimitField field, double value);

    /// The operator's acknowledgement of an alarm (a tap on its banner on the winch display).
    void acknowledge(AlarmId id);

    /// The operator's tap on "静音": the tone stops for kToneSilence while the banners go on
    /// flashing. It comes back when the time is up with an alarm still waiting, or at once
    /// with a new alarm. Does nothing while no tone is called for.
    void silence();

    /// The gateway link is live or not (the link state's watch calls it).
    void setLinkLive(bool live);

    /// The wire in use (none: without one). Tension limits that follow the wire move with its
    /// safe working load; the end-of-wire alarms follow its length and reserve.
    void setWire(std::optional<WireInUse> wire);

    /// Slack is raised only below this depth, where the casts begin.
    void setSurfaceZone(double depth);

    /// What the 1 Hz timer runs; tests call it with their clock moved on.
    void tick();

    /// Where the changes are recorded (the registry entry sets it).
    void setHistory(HistoryService *history) { m_presenter.setHistory(history); }

    /// Every change since the start, oldest first (for tests).
    using ChangeSink = std::function<void(const AlarmChange &)>;
    void setChangeSink(ChangeSink sink) { m_changeSink = std::move(sink); }

    const AlarmEvaluator &evaluator() const { return m_evaluator; }

    void dispose() override;

private:
    AlarmPresenter::Hooks presenterHooks();
    void tapped(AlarmId id);
    void showFollowed(const std::vector<FedAlarm> &alarms);
    void setFollowedLimits(const AlarmLimits &limits);
    void followedTelemetry(double speed, double tension);
    void presentFollowed(bool newAlarm);
    void onTelemetry(double speed, double tension, double depth);
    void loadLimits();
    void applyWireLimits();
    void restoreAlarms(const PreferencesStore &prefs);
    void showNotKept();
    void publish();
    void keep(bool worstValues);
    void watchKeep(const QFuture<void> &written);

    ProviderRef &m_ref;
    Clock m_clock;
    AlarmEvaluator m_evaluator;
    BannerNotifier &m_banners;
    AlarmPresenter m_presenter;
    bool m_followed = false;
    std::function<void()> m_tapNote; // a followed alarm's tap
    Subscription m_watch;
    Subscription m_linkWatch;
    Subscription m_wireWatch;
    Subscription m_leaderAlarms;
    Subscription m_leaderLimits;
    std::optional<WireInUse> m_wire;
    bool m_wireKnown = false;
    // The SWL the tension limits were last put to follow, as stored beside them.
    std::optional<double> m_limitsSwl;
    QTimer m_tick;
    // The active alarms as last handed to the store, and whether that write failed (and when).
    std::vector<LatchedAlarm> m_kept;
    std::unique_ptr<QFutureWatcher<void>> m_keepWatch;
    std::optional<std::chrono::milliseconds> m_keepFailedAt;
    ChangeSink m_changeSink;
    // When each alarm was last raised, for newest-first order.
    std::array<std::uint64_t, kAlarmCount> m_raisedOrder{};
    // When each active alarm was raised (UTC ms), restored alarms included.
    std::array<std::int64_t, kAlarmCount> m_sinceUtc{};
    std::uint64_t m_raiseCount = 0;
    enum class Load { Pending, Done, Failed } m_load = Load::Pending;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
    // A followed display's alarms, limits (once said) and values.
    std::vector<ActiveAlarm> m_followedActive;
    AlarmLimits m_followedLimits;
    bool m_followedLimitsKnown = false;
    double m_followedSpeed = 0;
    double m_followedTension = 0;
};

/// The alarms' clock (steady milliseconds): the machine's; tests set their own.
extern const ValueProvider<AlarmNotifier::Clock> alarmClockProvider;

/// The registry entry of the alarms; every change also goes into the history.
extern const NotifierProvider<AlarmNotifier> alarmProvider;

} // namespace kestrow
