/*
 * Feeds this registry from another display's messages, received through the MQTT broker.
 * installFollow must run first, because it swaps in the entries that the service then fills. The
 * constructor gathers those entries and starts the link, whose signals lead to the link judge and
 * to handleMessage. There each payload is parsed by topic: a refused one goes only to report, a
 * good one to the feed, the judge or the entry it belongs to. The judge keeps its own timer, so
 * the shown link goes on changing when nothing arrives.
 */
#include "follow/follow_service.h"

#include "alarms/alarm_provider.h"
#include "alarms/annunciator.h"
#include "calibration/calibration_trail.h"
#include "calibration/user_provider.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/console.h"
#include "follow/follow_payloads.h"
#include "gateway/link_provider.h"
#include "gateway/winch_feed.h"
#include "gateway/winch_provider.h"
#include "history/history_service.h"
#include "history/history_settings.h"
#include "network/mqtt_link.h"
#include "network/mqtt_setup.h"
#include "wire/wire_provider.h"

#include <stdexcept>

namespace kestrow {
namespace {

// Indexed by the Topic enum, as m_reported is, so the order here must match the enum's.
const char *const kTopicNames[] = {"telemetry", "state", "alarms", "calibration", "casts"};

// The leader's list as the feed hands it on: newest first, as the leader sent it.
std::vector<FedAlarm> toFeed(const std::vector<LeaderAlarm> &leader)
{
    std::vector<FedAlarm> alarms;
    alarms.reserve(leader.size());
    for (const LeaderAlarm &alarm : leader)
        alarms.push_back(
            {alarm.id, alarm.acknowledged, alarm.value, alarm.limit, alarm.sinceUtcMs});
    return alarms;
}

AlarmLimits toFeed(const LeaderLimits &leader)
{
    AlarmLimits limits;
    limits.tensionWarning = leader.tensionWarning;
    limits.tensionAlarm = leader.tensionAlarm;
    limits.speedAlarm = leader.speedAlarm;
    limits.slack = leader.slack;
    return limits;
}

} // namespace

const NotifierProvider<LeaderNotifier> leaderProvider{
    "leaderProvider", [](ProviderRef &) { return std::make_unique<LeaderNotifier>(); }};

void installFollow(Registry &registry, const Config &config)
{
    // The Leader source marks the feed as the broker's; the service's constructor tests for it and
    // throws without it.
    registry.overrideWith(winchFeedProvider, [](ProviderRef &) {
        return std::make_unique<WinchFeed>(WinchFeed::Source::Leader);
    });
    registry.overrideWith(wireProvider, [](ProviderRef &ref) -> std::unique_ptr<WireNotifier> {
        return std::make_unique<WireNotifier>(ref, WireNotifier::Followed{});
    });
    registry.overrideWith(userProvider, [](ProviderRef &ref) {
        auto controller = std::make_unique<UserController>(UserController::LeaderTable{});
        controller->setTrail(&ref.read(calibrationTrailProvider));
        return controller;
    });
    // With the tone switched on the annunciator entry is left as it was, and followed alarms sound
    // as usual.
    if (!config.follow.tone) {
        registry.overrideWith(annunciatorProvider,
                              [](ProviderRef &) -> std::unique_ptr<Annunciator> {
                                  // The return type is spelled out because the entry holds the
                                  // base class, while the lambda makes a derived one.
                                  return std::make_unique<SilentAnnunciator>();
                              });
    }
}

// Members are built in the order the class declares them, so m_feed is ready when m_judge takes
// it. The judge gives the feed a first link right away, before any broker connection is tried. The
// prefix ends in a slash so that winch w1 does not also match the topics of w10.
FollowService::FollowService(ProviderRef &ref, const Config &config)
    : m_prefix((config.mqtt.topicPrefix + QLatin1Char('/') + config.follow.winch + QLatin1Char('/'))
                   .toUtf8())
    , m_feed(ref.read(winchFeedProvider))
    , m_judge(m_feed, ref.read(linkClockProvider))
    , m_user(ref.registry().notifier(userProvider))
    , m_leader(ref.registry().notifier(leaderProvider))
    , m_history(ref.registry().notifier(historyProvider))
    , m_winchId(config.follow.winch)
    , m_wire(ref.registry().notifier(wireProvider))
{
    if (!m_feed.fromLeader()) // installFollow was not called before the feed was read
        throw std::logic_error("the winch feed is not the broker's");
    // What the broker feeds lives from the start, as on a winch display, so that no message is
    // lost to an entry read later.
    ref.registry().notifier(winchDataProvider);
    ref.registry().notifier(linkStateProvider);
    ref.registry().notifier(alarmProvider);
    const MqttStart start = followerMqttStart(config);
    if (!start.refusal.isEmpty())
        console::writeLine(start.refusal);
    // m_link stays null here, but the judge is already running: it shows waiting until the silence
    // limit has passed since its start, then the missing broker.
    if (!start.ok)
        return; // the broker's banner stays: the operator sees that nothing comes
    m_link = std::make_unique<MqttLink>(followerLinkOptions(config, start.password));
    // The link is also the context object of these connections, so they end with it and none can
    // call into this service afterwards. They are made before start(), so that no early signal is
    // missed.
    QObject::connect(m_link.get(), &MqttLink::connected, m_link.get(),
                     [this] { runGuarded([this] { m_judge.setBrokerConnected(true); }); });
    QObject::connect(m_link.get(), &MqttLink::disconnected, m_link.get(),
                     [this] { runGuarded([this] { m_judge.setBrokerConnected(false); }); });
    QObject::connect(m_link.get(), &MqttLink::messageReceived, m_link.get(),
                     [this](const QByteArray &topic, const QByteArray &payload) {
                         runGuarded([&] { handleMessage(topic, payload); });
                     });
    console::writeLine(QStringLiteral("Following winch ") + config.follow.winch +
                       QStringLiteral(" through ") + m_link->target());
    // After a failed start the service lives on without a link, so link() can return null.
    if (!m_link->start())
        m_link.reset();
}

FollowService::~FollowService()
{
    dispose();
}

// Can run twice, from the registry's onDispose and from the destructor; the second time m_link is
// null and only the timer is stopped again. The judge is stopped last, so a wake-up set by a
// disconnect signal during the link's stop is cancelled too.
void FollowService::dispose()
{
    if (m_link)
        m_link->stop({}, {});
    m_link.reset();
    m_judge.stop();
}

void FollowService::handleMessage(const QByteArray &topic, const QByteArray &payload)
{
    if (!topic.startsWith(m_prefix))
        return;
    // With the prefix p/w1/ the topic p/w1/state leaves "state". The rest must match a name
    // exactly; any other topic under the prefix is passed over without a line.
    const QByteArray name = topic.mid(m_prefix.size());
    const clock::HeldTime held; // the log, the link, the alarms, the trend and the history agree
    if (name == kTopicNames[Telemetry]) {
        const auto parsed = parseTelemetry(payload);
        if (!parsed.value)
            return report(Telemetry, parsed.error);
        accept(Telemetry);
        const LeaderTelemetry &t = *parsed.value;
        m_judge.telemetry(); // first: a failing listener below must not hide a live link
        const StatusFrame frame = stampedFrame(t.speed, t.tension, t.depth);
        // The listeners get a pointer to a local frame, so it is good only during this call.
        m_feed.messages.notify(QString::fromUtf8(payload), &frame);
    } else if (name == kTopicNames[State]) {
        const auto parsed = parseState(payload);
        if (!parsed.value)
            return report(State, parsed.error);
        accept(State);
        const LeaderState &state = *parsed.value;
        // An offline message carries no name or limits, so the last ones stay in place instead of
        // being blanked.
        if (state.online) {
            m_leader.setName(state.name);
            m_history.setWinch(m_winchId, state.name); // exports name the followed winch
            if (state.limits)
                m_feed.leaderLimits.notify(toFeed(*state.limits));
        }
        m_wire.showFollowed(state.online, state.wire, state.recordingShort);
        // Comes last because it hands the feed a new link at once: whoever reacts to that already
        // finds the name, limits and wire of the same message.
        m_judge.leaderState(state.online, state.link);
    } else if (name == kTopicNames[Alarms]) {
        const auto parsed = parseAlarms(payload);
        if (!parsed.value)
            return report(Alarms, parsed.error);
        // A note is reported although the list is used. Calling accept here as well would clear
        // the stored text, and each repeat of the same list would write another line.
        if (!parsed.note.isEmpty())
            report(Alarms, parsed.note);
        else
            accept(Alarms);
        m_feed.leaderAlarms.notify(toFeed(*parsed.value));
    } else if (name == kTopicNames[Calibration]) {
        // Not const, unlike the other results, so that both lists can be moved out.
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
    // Only the last text per topic is kept: the same error ten times gives one line, but two
    // errors taking turns give a line each time.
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
