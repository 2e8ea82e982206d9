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
namespace {

AlarmNotifier::Clock steadyClock()
{
    return [] { return std::chrono::milliseconds(clock::steadyMs()); };
}

// The SWL the tension limits follow, kept beside them so that a wire changed while the display
// was stopped still moves the limits that followed it.
const QString kLimitsSwlKey = QStringLiteral("alarm_wire_swl");

QString bannerId(AlarmId id)
{
    return QStringLiteral("alarm:") + alarmKey(id);
}

// The alarm whose own limit a field is; none for the hysteresis and the delay.
std::optional<AlarmId> alarmOfField(LimitField field)
{
    switch (field) {
    case LimitField::TensionWarning:
        return AlarmId::TensionWarning;
    case LimitField::TensionAlarm:
        return AlarmId::TensionAlarm;
    case LimitField::SpeedAlarm:
        return AlarmId::SpeedAlarm;
    case LimitField::Slack:
        return AlarmId::Slack;
    case LimitField::Hysteresis:
    case LimitField::OnDelay:
        break;
    }
    return std::nullopt;
}

} // namespace

AlarmTransition historyTransition(AlarmChangeKind kind)
{
    switch (kind) {
    case AlarmChangeKind::Raised:
        return AlarmTransition::Raised;
    case AlarmChangeKind::Acknowledged:
        return AlarmTransition::Acknowledged;
    case AlarmChangeKind::LimitChanged:
        return AlarmTransition::LimitChanged;
    case AlarmChangeKind::Cleared:
        break;
    }
    return AlarmTransition::Cleared;
}

const NotifierProvider<AlarmNotifier> alarmProvider{
    "alarmProvider", [](ProviderRef &ref) {
        auto alarms = std::make_unique<AlarmNotifier>(ref);
        // The history is created first, so it is torn down after the alarms that write to it.
        HistoryService &history = ref.registry().notifier(historyProvider);
        alarms->setSurfaceZone(history.settings().surfaceThreshold);
        alarms->setChangeSink([&history](const AlarmChange &change) {
            history.recordAlarm(clock::utcMs(), alarmKey(change.id), alarmTitle(change.id),
                                historyTransition(change.kind), change.value, change.limit);
        });
        return alarms;
    }};

AlarmNotifier::AlarmNotifier(ProviderRef &ref, Clock clock)
    : m_ref(ref)
    , m_clock(clock ? std::move(clock) : steadyClock())
    , m_annunciator(ref.read(annunciatorProvider))
    , m_banners(ref.registry().notifier(bannerProvider))
{
    initState(AlarmState{});
    // Each decoded status frame once: a message also publishes its record for its log line and
    // once more at its end, and evaluating those repeats would change nothing.
    m_watch = ref.read(gatewayTapsProvider)
                  .statusFrames.add([this](double speed, double tension, double depth) {
                      onTelemetry(speed, tension, depth);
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
    QObject::connect(&m_tick, &QTimer::timeout, &m_tick, [this] {
        // Nothing may escape a timer's slot; a failing watcher has been reported already.
        try {
            tick();
        } catch (const std::exception &error) {
            console::reportUnhandled(QString::fromUtf8(error.what()));
        }
    });
    m_tick.start();
    // Precise: a coarse timer may end the minute early, before the clock says it is over.
    m_silenceEnd.setSingleShot(true);
    m_silenceEnd.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_silenceEnd, &QTimer::timeout, &m_silenceEnd, [this] {
        try {
            tick();
        } catch (const std::exception &error) {
            console::reportUnhandled(QString::fromUtf8(error.what()));
        }
    });
    loadLimits();
}

AlarmNotifier::AlarmNotifier(ProviderRef &ref, Unfed)
    : m_ref(ref)
    , m_clock(steadyClock())
    , m_annunciator(ref.read(annunciatorProvider))
    , m_banners(ref.registry().notifier(bannerProvider))
{
    initState(AlarmState{});
}

AlarmNotifier::~AlarmNotifier() = default;

void AlarmNotifier::dispose()
{
    m_tick.stop();
    m_silenceEnd.stop();
    m_keepWatch.reset();
    m_watch.cancel();
    m_linkWatch.cancel();
    m_wireWatch.cancel();
    m_annunciator.setSounding(false);
    m_changeSink = {};
    StateNotifier::dispose();
}

void AlarmNotifier::loadLimits()
{
    SPUtil::init([alive = std::weak_ptr<char>(m_alive), this](const QString &error) {
        if (alive.expired())
            return;
        const PreferencesStore *prefs = SPUtil::prefs();
        if (!error.isEmpty() || !prefs) {
            m_load = Load::Failed;
            console::writeLine(QStringLiteral("Alarm limits not loaded; defaults in force"));
            showNotKept();
            return;
        }
        m_load = Load::Done;
        const AlarmLimits stored = loadAlarmLimits(*prefs);
        if (stored != m_evaluator.limits())
            m_evaluator.setLimits(stored, m_clock());
        try {
            if (const auto swl = prefs->getDouble(kLimitsSwlKey); swl && *swl > 0)
                m_limitsSwl = *swl;
        } catch (const PreferencesTypeError &wrongType) {
            console::writeLine(QStringLiteral("Alarm limits: %1 under %2; ignored")
                                   .arg(QString::fromUtf8(wrongType.what()), kLimitsSwlKey));
        }
        applyWireLimits();
        restoreAlarms(*prefs);
        publish();
        keep(true);
    });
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

// Waits for the stored limits: moving limits never loaded would save the defaults over them.
void AlarmNotifier::applyWireLimits()
{
    if (!m_wire || m_load != Load::Done)
        return;
    const double swl = m_wire->swl;
    const AlarmLimits next = limitsForWire(m_evaluator.limits(), m_limitsSwl, swl);
    const bool moved = next != m_evaluator.limits();
    if (moved) {
        console::writeLine(
            QStringLiteral("Alarm limits follow wire %1: tension warning %2, "
                           "tension alarm %3")
                .arg(m_wire->id, format(next.tensionWarning), format(next.tensionAlarm)));
        m_evaluator.setLimits(next, m_clock());
    }
    if (!moved && m_limitsSwl == swl)
        return;
    m_limitsSwl = swl;
    if (PreferencesStore *prefs = SPUtil::prefs()) {
        saveAlarmLimits(*prefs, next);
        prefs->setDouble(kLimitsSwlKey, swl);
    }
}

void AlarmNotifier::setSurfaceZone(double depth)
{
    m_evaluator.setSurfaceZone(depth);
    tick();
}

void AlarmNotifier::acknowledge(AlarmId id)
{
    m_evaluator.acknowledge(id, m_clock());
    publish();
}

void AlarmNotifier::silence()
{
    if (!state().sounding)
        return;
    m_silencedUntil = m_clock() + kToneSilence;
    m_silenceEnd.start(kToneSilence);
    console::writeLine(QStringLiteral("Alarm tone silenced for 60 s"));
    publish();
}

QString AlarmNotifier::setLimit(LimitField field, double value)
{
    if (m_wire) {
        if (const QString problem = wireLimitProblem(field, value, m_wire->swl);
            !problem.isEmpty()) {
            console::writeLine(QStringLiteral("Alarm limit refused: ") + problem);
            return problem;
        }
    }
    const AlarmLimits next = withLimit(m_evaluator.limits(), field, value);
    if (const QString problem = limitsProblem(next); !problem.isEmpty()) {
        console::writeLine(QStringLiteral("Alarm limit refused: ") + problem);
        return problem;
    }
    const double before = limitValue(m_evaluator.limits(), field);
    const auto now = m_clock();
    m_evaluator.setLimits(next, now);
    if (const auto id = alarmOfField(field); id && before != value) {
        console::writeLine(QStringLiteral("Alarm limit changed: ") + alarmName(*id) +
                           QStringLiteral(", ") + format(before) + QStringLiteral(" -> ") +
                           format(value) + (value > 0 ? QString() : QStringLiteral(" (off)")));
        if (m_changeSink)
            m_changeSink({*id, AlarmChangeKind::LimitChanged, before, value, now});
    }
    publish();
    // Saving limits never loaded would replace the stored ones with these and the defaults.
    if (m_load != Load::Done) {
        console::writeLine(QStringLiteral("Alarm limits save held back: the stored limits have "
                                          "not been loaded"));
    } else if (PreferencesStore *prefs = SPUtil::prefs()) {
        saveAlarmLimits(*prefs, next);
    }
    return {};
}

void AlarmNotifier::publish()
{
    bool newAlarm = false;
    if (!m_evaluator.events().empty()) {
        for (const AlarmChange &change : m_evaluator.takeEvents()) {
            if (change.kind == AlarmChangeKind::Raised) {
                m_raisedOrder[static_cast<size_t>(change.id)] = ++m_raiseCount;
                m_sinceUtc[static_cast<size_t>(change.id)] = clock::utcMs();
                newAlarm = newAlarm || m_evaluator.machine(change.id).latching();
            }
            if (m_changeSink)
                m_changeSink(change);
        }
    }
    const AlarmLimits &limits = m_evaluator.limits();
    AlarmState next;
    next.limits = limits;
    m_offNotice.apply(limits);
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
    const bool calling = m_evaluator.anyUnacknowledgedAlarm();
    // A silence covers the alarms it was asked over, for its minute: a new alarm ends it, and
    // so does the last waiting alarm's acknowledgement, so that the next one sounds at once.
    if (m_silencedUntil && (!calling || newAlarm || m_clock() >= *m_silencedUntil)) {
        m_silencedUntil.reset();
        m_silenceEnd.stop();
    }
    next.sounding = calling && !m_silencedUntil;
    next.silenced = calling && m_silencedUntil.has_value();
    next.tensionLevel =
        limitLevel(m_evaluator.lastTension(), limits.tensionWarning, limits.tensionAlarm);
    next.speedLevel = limitLevel(m_evaluator.lastSpeed(), 0, limits.speedAlarm);
    if (m_wire)
        next.wireSwl = m_wire->swl;
    // A slack wire is an alarm of the tension too: its number turns red while it lasts.
    const AlarmMachine &slack = m_evaluator.machine(AlarmId::Slack);
    if (slack.isActive() && slack.condition())
        next.tensionLevel = LimitLevel::Alarm;
    if (next.sounding != m_annunciator.isSounding())
        m_annunciator.setSounding(next.sounding);
    if (next.active != state().active || next.sounding != state().sounding)
        showBanners(state(), next);
    setState(std::move(next));
    keep(false);
}

// One banner per active alarm in the shared stack, above the link's and the save's. Only what
// changed is shown again, so the stack keeps each banner's place and notifies only on changes.
void AlarmNotifier::showBanners(const AlarmState &previous, const AlarmState &next)
{
    const auto find = [](const AlarmState &in, AlarmId id) -> const ActiveAlarm * {
        for (const ActiveAlarm &alarm : in.active)
            if (alarm.id == id)
                return &alarm;
        return nullptr;
    };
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
        banner.onTap = [this, id = it->id] { acknowledge(id); };
        if (next.sounding && !it->isWarning())
            banner.onSilence = [this] { silence(); };
        m_banners.show(std::move(banner));
    }
}

} // namespace kestrow
