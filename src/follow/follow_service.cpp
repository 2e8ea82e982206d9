#include "follow/follow_service.h"

#include "alarms/alarm_provider.h"
#include "alarms/annunciator.h"
#include "calibration/calibration_trail.h"
#include "calibration/user_provider.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/console.h"
#include "follow/follow_link.h"
#include "follow/follow_payloads.h"
#include "gateway/gateway_taps.h"
#include "gateway/link_provider.h"
#include "history/history_service.h"
#include "history/history_settings.h"
#include "network/mqtt_link.h"
#include "network/mqtt_setup.h"

#include <stdexcept>

namespace kestrow {
namespace {

template<class T>
T &fed(Registry &registry, const auto &provider)
{
    auto *held = dynamic_cast<T *>(&registry.notifier(provider));
    if (!held) // installFollow was not called before the entry was read
        throw std::logic_error(std::string(provider.name) + " is not fed by the broker");
    return *held;
}

const char *const kTopicNames[] = {"telemetry", "state", "alarms", "calibration", "casts"};

// The leader's list as this display's alarms show it: newest first, as the leader sent it.
std::vector<ActiveAlarm> shown(const std::vector<LeaderAlarm> &leader)
{
    std::vector<ActiveAlarm> active;
    active.reserve(leader.size());
    for (const LeaderAlarm &alarm : leader)
        active.push_back(
            {alarm.id, alarm.acknowledged ? AlarmPhase::Acknowledged : AlarmPhase::Unacknowledged,
             alarm.value, alarm.limit, false, alarm.sinceUtcMs});
    return active;
}

} // namespace

const NotifierProvider<LeaderNotifier> leaderProvider{
    "leaderProvider", [](ProviderRef &) { return std::make_unique<LeaderNotifier>(); }};

FollowWinchData::FollowWinchData(ProviderRef &ref)
    : WinchDataNotifier(ref, Unfed{})
{}

void FollowWinchData::telemetry(double speed, double tension, double depth, const QString &line)
{
    setState(state().addLog(line).copyWith(speed, tension, depth));
}

void installFollow(Registry &registry, const Config &config)
{
    registry.overrideWith(winchDataProvider,
                          [](ProviderRef &ref) -> std::unique_ptr<WinchDataNotifier> {
                              return std::make_unique<FollowWinchData>(ref);
                          });
    registry.overrideWith(linkStateProvider,
                          [](ProviderRef &ref) -> std::unique_ptr<LinkStateNotifier> {
                              return std::make_unique<FollowLinkNotifier>(ref, clock::steadyMs);
                          });
    registry.overrideWith(wireProvider, [](ProviderRef &ref) -> std::unique_ptr<WireNotifier> {
        return std::make_unique<FollowWireNotifier>(ref);
    });
    registry.overrideWith(userProvider, [](ProviderRef &ref) {
        auto controller = std::make_unique<UserController>(UserController::LeaderTable{});
        controller->setTrail(&ref.read(calibrationTrailProvider));
        return controller;
    });
    if (!config.follow.tone) {
        registry.overrideWith(annunciatorProvider,
                              [](ProviderRef &) -> std::unique_ptr<Annunciator> {
                                  return std::make_unique<SilentAnnunciator>();
                              });
    }
    registry.overrideWith(alarmProvider, [tone = config.follow.tone](ProviderRef &ref) {
        auto alarms = std::make_unique<AlarmNotifier>(ref, AlarmNotifier::Followed{tone});
        alarms->setHistory(&ref.registry().notifier(historyProvider));
        return alarms;
    });
}

FollowService::FollowService(ProviderRef &ref, const Config &config)
    : m_prefix((config.mqtt.topicPrefix + QLatin1Char('/') + config.follow.winch + QLatin1Char('/'))
                   .toUtf8())
    , m_taps(ref.read(gatewayTapsProvider))
    , m_winch(fed<FollowWinchData>(ref.registry(), winchDataProvider))
    , m_linkState(fed<FollowLinkNotifier>(ref.registry(), linkStateProvider))
    , m_alarms(ref.registry().notifier(alarmProvider))
    , m_user(ref.registry().notifier(userProvider))
    , m_leader(ref.registry().notifier(leaderProvider))
    , m_history(ref.registry().notifier(historyProvider))
    , m_winchId(config.follow.winch)
    , m_wire(fed<FollowWireNotifier>(ref.registry(), wireProvider))
{
    // The history and the trend follow the link as they follow a gateway's.
    m_linkListener = m_linkState.addListener(
        [taps = &m_taps](const LinkState &link) { taps->linkChanges.notify(link); });
    const MqttStart start = followerMqttStart(config);
    if (!start.refusal.isEmpty())
        console::writeLine(start.refusal);
    if (!start.ok)
        return; // the broker's banner stays: the operator sees that nothing comes
    m_link = std::make_unique<MqttLink>(followerLinkOptions(config, start.password));
    QObject::connect(m_link.get(), &MqttLink::connected, m_link.get(),
                     [this] { runGuarded([this] { m_linkState.setBrokerConnected(true); }); });
    QObject::connect(m_link.get(), &MqttLink::disconnected, m_link.get(),
                     [this] { runGuarded([this] { m_linkState.setBrokerConnected(false); }); });
    QObject::connect(m_link.get(), &MqttLink::messageReceived, m_link.get(),
                     [this](const QByteArray &topic, const QByteArray &payload) {
                         runGuarded([&] { handleMessage(topic, payload); });
                     });
    console::writeLine(QStringLiteral("Following winch ") + config.follow.winch +
                       QStringLiteral(" through ") + m_link->target());
    if (!m_link->start())
        m_link.reset();
}

FollowService::~FollowService()
{
    dispose();
}

void FollowService::dispose()
{
    if (m_link)
        m_link->stop({}, {});
    m_link.reset();
    if (m_linkListener) {
        m_linkState.removeListener(std::exchange(m_linkListener, 0));
    }
}

void FollowService::handleMessage(const QByteArray &topic, const QByteArray &payload)
{
    if (!topic.startsWith(m_prefix))
        return;
    const QByteArray name = topic.mid(m_prefix.size());
    const clock::HeldTime held; // the log, the link, the alarms, the trend and the history agree
    if (name == kTopicNames[Telemetry]) {
        const auto parsed = parseTelemetry(payload);
        if (!parsed.value)
            return report(Telemetry, parsed.error);
        accept(Telemetry);
        const LeaderTelemetry &t = *parsed.value;
        m_linkState.telemetry(); // first: a failing listener below must not hide a live link
        m_taps.statusFrames.notify(stampedFrame(t.speed, t.tension, t.depth));
        m_alarms.followedTelemetry(t.speed, t.tension);
        m_winch.telemetry(t.speed, t.tension, t.depth, QString::fromUtf8(payload));
    } else if (name == kTopicNames[State]) {
        const auto parsed = parseState(payload);
        if (!parsed.value)
            return report(State, parsed.error);
        accept(State);
        const LeaderState &state = *parsed.value;
        if (state.online) {
            m_leader.setName(state.name);
            m_history.setWinch(m_winchId, state.name); // exports name the followed winch
            if (state.limits) {
                AlarmLimits limits = m_alarms.state().limits;
                limits.tensionWarning = state.limits->tensionWarning;
                limits.tensionAlarm = state.limits->tensionAlarm;
                limits.speedAlarm = state.limits->speedAlarm;
                limits.slack = state.limits->slack;
                m_alarms.setFollowedLimits(limits);
            }
            m_wire.setLeaderWire(state.wire);
        }
        m_linkState.leaderState(state.online, state.link);
    } else if (name == kTopicNames[Alarms]) {
        const auto parsed = parseAlarms(payload);
        if (!parsed.value)
            return report(Alarms, parsed.error);
        if (!parsed.note.isEmpty())
            report(Alarms, parsed.note);
        else
            accept(Alarms);
        m_alarms.showFollowed(shown(*parsed.value));
    } else if (name == kTopicNames[Calibration]) {
        auto parsed = parseCalibration(payload);
        if (!parsed.value)
            return report(Calibration, parsed.error);
        accept(Calibration);
        m_user.showLeaderTable(std::move(parsed.value->para1), std::move(parsed.value->para2));
    } else if (name == kTopicNames[Casts]) {
        const auto parsed = parseCast(payload);
        if (!parsed.value)
            return report(Casts, parsed.error);
        accept(Casts);
        // The winch display's numbers, here and in this display's wire log.
        m_history.takeCastNumber(parsed.value->number, parsed.value->running);
    }
}

// One line per kind of refusal: a leader that keeps sending the same bad message must not
// flood the console, and the next good one makes a later refusal worth a line again.
void FollowService::report(Topic topic, const QString &error)
{
    if (m_reported[topic] == error)
        return;
    m_reported[topic] = error;
    console::writeLine(QStringLiteral("Follow: ") + QString::fromUtf8(m_prefix) +
                       QLatin1String(kTopicNames[topic]) + QStringLiteral(" ignored: ") + error);
}

void FollowService::accept(Topic topic)
{
    m_reported[topic].clear();
}

const ValueProvider<FollowService> followProvider{
    "followProvider", [](ProviderRef &ref) {
        auto service = std::make_unique<FollowService>(ref, ref.read(configProvider));
        ref.onDispose([raw = service.get()] { raw->dispose(); });
        return service;
    }};

} // namespace kestrow
