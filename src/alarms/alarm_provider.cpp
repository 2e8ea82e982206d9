#include "alarms/alarm_provider.h"

#include "alarms/alarm_limits_store.h"
#include "alarms/annunciator.h"
#include "alarms/wire_limits.h"
#include "core/banner_provider.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/console.h"
#include "core/constants.h"
#include "gateway/gateway_taps.h"
#include "gateway/link_provider.h"
#include "gateway/winch_provider.h"
#include "history/history_service.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"
#include "wire/wire_provider.h"

#include <algorithm>
#include <exception>

namespace kestrow {
namespace {} // namespace

const ValueProvider<AlarmNotifier::Clock> alarmClockProvider{
    "alarmClockProvider", [](ProviderRef &) {
        return std::make_unique<AlarmNotifier::Clock>(
            [] { return std::chrono::milliseconds(clock::steadyMs()); });
    }};

const NotifierProvider<AlarmNotifier> alarmProvider{
    "alarmProvider", [](ProviderRef &ref) {
        // The history is created first, so it is torn down after the alarms that write to it.
        HistoryService &history = ref.registry().notifier(historyProvider);
        std::unique_ptr<AlarmNotifier> alarms;
        // The record first: the gateway's connection opens inside it, as it does without alarms.
        ref.registry().notifier(winchDataProvider);
        if (ref.read(winchFeedProvider).fromLeader()) {
            alarms = std::make_unique<AlarmNotifier>(
                ref, AlarmNotifier::Followed{ref.read(configProvider).follow.tone});
        } else {
            alarms = std::make_unique<AlarmNotifier>(ref);
            alarms->setSurfaceZone(history.settings().surfaceThreshold);
        }
        alarms->setHistory(&history);
        return alarms;
    }};

AlarmNotifier::AlarmNotifier(ProviderRef &ref)
    : m_ref(ref)
    , m_clock(ref.read(alarmClockProvider))
    , m_banners(ref.registry().notifier(bannerProvider))
    , m_presenter(m_banners, ref.read(annunciatorProvider), m_clock, presenterHooks())
{
    initState(AlarmState{});
    // Each decoded status frame once: a message also publishes its record for its log line and
    // once more at its end, and evaluating those repeats would change nothing.
    m_watch = ref.read(gatewayTapsProvider).statusFrames.add([this](const StatusFrame &frame) {
        onTelemetry(frame.speed, frame.tension, frame.depth);
    });
    const WinchData &now = ref.read(winchDataProvider);
    onTelemetry(now.speed, now.tension, now.depth);
    m_linkWatch = ref.registry().watch(
        linkStateProvider, [this](const LinkState &link) { setLinkLive(link.isLive()); });
    setLinkLive(ref.read(linkStateProvider).isLive());
    m_wireWatch = ref.registry().watch(wireProvider, [this](const WireState &wire) {
        if (wire.loaded)
            setWire(wire.inUse);
    });
    if (const WireState &wire = ref.read(wireProvider); wire.loaded)
        setWire(wire.inUse);

    m_tick.setInterval(1000);
    // Nothing may escape a timer's slot; a failing watcher has been reported already.
    QObject::connect(&m_tick, &QTimer::timeout, &m_tick,
                     [this] { runGuarded([this] { tick(); }); });
    m_tick.start();
    loadLimits();
}

AlarmPresenter::Hooks AlarmNotifier::presenterHooks()
{
    return {[this](AlarmId id) { tapped(id); }, [this] { silence(); }, [this] { tick(); }};
}

void AlarmNotifier::tapped(AlarmId id)
{
    if (m_followed)
        m_tapNote();
    else
        acknowledge(id);
}

AlarmNotifier::~AlarmNotifier() = default;

void AlarmNotifier::dispose()
{
    m_tick.stop();
    m_keepWatch.reset();
    m_watch.cancel();
    m_linkWatch.cancel();
    m_wireWatch.cancel();
    m_leaderAlarms.cancel();
    m_leaderLimits.cancel();
    m_presenter.stop();
    m_changeSink = {};
    StateNotifier::dispose();
}

// Every telemetry record is evaluated: the evaluation depends only on the values and the time,
// so the republishes of one message cost a few comparisons and change nothing.
void AlarmNotifier::onTelemetry(double speed, double tension, double depth)
{
    m_evaluator.frame(speed, tension, depth, m_clock());
    publish();
}

void AlarmNotifier::tick()
{
    if (m_followed)
        return presentFollowed(false);
    m_evaluator.tick(m_clock());
    publish();
    keep(true);
}

void AlarmNotifier::setLinkLive(bool live)
{
    const auto now = m_clock();
    m_evaluator.setLinkLive(live, now, now);
    publish();
}

void AlarmNotifier::setWire(std::optional<WireInUse> wire)
{
    m_wire = std::move(wire);
    std::optional<WireEndLimits> end;
    if (m_wire)
        end = WireEndLimits{m_wire->length, m_wire->reserve,
                            static_cast<double>(m_ref.read(configProvider).wire.endWarningM)};
    m_evaluator.setWireEnd(end, m_clock());
    applyWireLimits();
    publish();
}

void AlarmNotifier::setSurfaceZone(double depth)
{
    m_evaluator.setSurfaceZone(depth);
    tick();
}

void AlarmNotifier::acknowledge(AlarmId id)
{
    if (m_followed)
        return m_tapNote(); // acknowledged only where the alarm was raised
    m_evaluator.acknowledge(id, m_clock());
    publish();
}

void AlarmNotifier::silence()
{
    if (!m_presenter.silence(state()))
        return;
    if (m_followed)
        presentFollowed(false);
    else
        publish();
}

void AlarmNotifier::publish()
{
    if (m_followed)
        return presentFollowed(false);
    bool newAlarm = false;
    if (!m_evaluator.events().empty()) {
        for (const AlarmChange &change : m_evaluator.takeEvents()) {
            if (change.kind == AlarmChangeKind::Raised) {
                m_raisedOrder[static_cast<size_t>(change.id)] = ++m_raiseCount;
                m_sinceUtc[static_cast<size_t>(change.id)] = clock::utcMs();
                newAlarm = newAlarm || m_evaluator.machine(change.id).latching();
            }
            m_presenter.record(change.id, change.kind, change.value, change.limit);
            if (m_changeSink)
                m_changeSink(change);
        }
    }
    const AlarmLimits &limits = m_evaluator.limits();
    AlarmState next;
    next.limits = limits;
    m_presenter.showOffNotices(limits);
    const bool tensionAlarmHolds = m_evaluator.machine(AlarmId::TensionAlarm).condition();
    const bool wireEndHolds = m_evaluator.machine(AlarmId::WireEnd).condition();
    for (int i = 0; i < kAlarmCount; ++i) {
        const auto id = static_cast<AlarmId>(i);
        const AlarmMachine &machine = m_evaluator.machine(id);
        // The warning says less than the alarm beside it: shown only while the alarm's own
        // condition does not hold.
        if (!machine.isActive() || (id == AlarmId::TensionWarning && tensionAlarmHolds) ||
            (id == AlarmId::WireEndWarning && wireEndHolds))
            continue;
        next.active.push_back({id, machine.phase(), m_evaluator.shownValue(id),
                               m_evaluator.limit(id), !machine.condition(),
                               m_sinceUtc[static_cast<size_t>(i)]});
    }
    std::sort(next.active.begin(), next.active.end(), [this](const auto &a, const auto &b) {
        return m_raisedOrder[static_cast<size_t>(a.id)] > m_raisedOrder[static_cast<size_t>(b.id)];
    });
    next.tensionLevel =
        limitLevel(m_evaluator.lastTension(), limits.tensionWarning, limits.tensionAlarm);
    next.speedLevel = limitLevel(m_evaluator.lastSpeed(), 0, limits.speedAlarm);
    if (m_wire)
        next.wireSwl = m_wire->swl;
    // A slack wire is an alarm of the tension too: its number turns red while it lasts.
    const AlarmMachine &slack = m_evaluator.machine(AlarmId::Slack);
    if (slack.isActive() && slack.condition())
        next.tensionLevel = LimitLevel::Alarm;
    m_presenter.present(state(), next, m_evaluator.anyUnacknowledgedAlarm(), newAlarm);
    setState(std::move(next));
    keep(false);
}

} // namespace kestrow
