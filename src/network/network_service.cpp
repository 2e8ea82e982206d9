/*
 * Carries the display's readings and state from its providers to the UDP and MQTT publishers. The
 * constructor makes the publishers that the configuration allows and subscribes to the gateway's
 * taps; startMqtt() fills the retained topics, starts the link and only then watches for changes.
 * The members hold the last wire, depth, link kind and limits, because publishState() builds the
 * whole state from them whichever one changed. dispose() ends the subscriptions before it stops
 * MQTT.
 */
#include "network/network_service.h"

#include "access/audit_row.h"
#include "alarms/alarm_provider.h"
#include "calibration/user_provider.h"
#include "core/command_line.h"
#include "core/config.h"
#include "core/console.h"
#include "gateway/gateway_taps.h"
#include "history/history_service.h"
#include "network/audit_relay.h"
#include "network/mqtt_publisher.h"
#include "network/mqtt_setup.h"
#include "network/recent_casts.h"
#include "network/udp_publisher.h"
#include "wire/wire_provider.h"

#include <QDateTime>

#include <algorithm>

namespace kestrow {
namespace {

std::int64_t utcNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

NetworkService::NetworkService(ProviderRef &ref, const Config &config)
    : m_name(config.winch.name)
{
    // A refused key that decides where the readings go has said so; its feature stays off.
    const bool udp = config.udp.enabled && !config.udp.held && !config.winch.idRefused;
    if (config.mqtt.enabled)
        startMqtt(ref, config);
    if (!udp && !m_mqtt)
        return; // an island, as without a configuration
    auto &taps = ref.read(gatewayTapsProvider);
    if (udp)
        m_udp = std::make_unique<UdpPublisher>(config.udp, config.winch);
    m_subscriptions.push_back(
        taps.linkChanges.add([this](const LinkState &link) { onLink(link); }));
    m_subscriptions.push_back(taps.statusFrames.add([this](const StatusFrame &tapped) {
        // Kept for the length left in publishState(). A new depth does not publish the state by
        // itself, so the figure there dates from the last publication.
        m_lastDepth = tapped.depth;
        StatusFrame frame = tapped; // published at the time of its message, with the wire's loads
        // Zero stands for no wire: telemetryPayload() then leaves out fs and swl_percent.
        frame.swl = m_wire ? m_wire->swl : 0.0;
        frame.abl = m_wire ? m_wire->abl : 0.0;
        if (m_udp)
            m_udp->statusFrame(frame);
        if (m_mqtt)
            m_mqtt->statusFrame(frame);
    }));
}

NetworkService::~NetworkService()
{
    // The provider's onDispose may have run this already, so each step in dispose() has to bear a
    // second call.
    dispose();
}

void NetworkService::startMqtt(ProviderRef &ref, const Config &config)
{
    const MqttStart start = leaderMqttStart(config);
    if (!start.refusal.isEmpty())
        console::writeLine(start.refusal);
    if (!start.ok)
        return;
    m_mqtt = std::make_unique<MqttPublisher>(config.mqtt, config.winch, start.password);
    Registry &registry = ref.registry();
    // The retained topics are known before the first connection publishes them.
    onAlarms(registry.read(alarmProvider));
    const UserData &table = registry.read(userProvider);
    m_mqtt->setCalibration(*table.para1, *table.para2);
    m_wire = registry.read(wireProvider).inUse;
    m_recordingShort = registry.read(wireProvider).recordingShort;
    // onAlarms() above may have stored a state before the wire was read; this one replaces it
    // before the link starts.
    publishState();
    if (!m_mqtt->start()) {
        m_mqtt.reset(); // nothing below may reach a publisher that did not start
        return;
    }
    m_subscriptions.push_back(
        registry.watch(alarmProvider, [this](const AlarmState &alarms) { onAlarms(alarms); }));
    // This callback and the cast callbacks below use m_mqtt unchecked. They are registered only
    // after a successful start, and dispose() clears them before the link stops.
    m_subscriptions.push_back(registry.watch(userProvider, [this](const UserData &user) {
        m_mqtt->setCalibration(*user.para1, *user.para2);
    }));
    m_subscriptions.push_back(registry.watch(wireProvider, [this](const WireState &wire) {
        // A wire state that changes in any other field leaves the published state alone.
        if (wire.inUse == m_wire && wire.recordingShort == m_recordingShort)
            return;
        m_wire = wire.inUse;
        m_recordingShort = wire.recordingShort;
        publishState();
    }));
    m_subscriptions.push_back(
        registry.notifier(historyProvider).castEnds.add([this](const CastSummary &cast) {
            m_mqtt->castEnded(cast);
        }));
    m_subscriptions.push_back(
        registry.notifier(historyProvider).castStarts.add([this](const CastSummary &cast) {
            m_mqtt->castStarted(cast);
        }));
    // Rows written at a terminal reach the wire log only; the relay finds and publishes them.
    m_audit = std::make_unique<AuditRelay>(registry.notifier(historyProvider),
                                           [this](const AuditRow &row) {
                                               if (m_mqtt)
                                                   m_mqtt->auditRow(row);
                                           });
    // Rows from the audit trail go out directly and are then handed to the relay, which is
    // therefore made first.
    m_subscriptions.push_back(
        registry.read(auditTrailProvider).rows.add([this](const AuditRow &row) {
            if (m_mqtt)
                m_mqtt->auditRow(row);
            if (m_audit)
                m_audit->ownRow(row);
        }));
    m_recentCasts = std::make_unique<RecentCasts>(
        registry.notifier(historyProvider),
        [this](const std::string &payload) { m_mqtt->setRecentCasts(payload); });
}

void NetworkService::dispose()
{
    // The order matters: no callback may run into the parts released below, and stop() comes last
    // so that the offline state is the final word. m_mqtt is stopped but kept.
    m_subscriptions.clear();
    m_recentCasts.reset();
    m_audit.reset();
    if (m_mqtt)
        m_mqtt->stop();
}

void NetworkService::onLink(const LinkState &link)
{
    // UDP hears of every link report, the MQTT state only of a new kind.
    if (m_udp)
        m_udp->setLinkLive(link.isLive());
    if (link.kind == m_link)
        return; // the seconds of a silence are not a change of kind
    m_link = link.kind;
    publishState();
}

void NetworkService::onAlarms(const AlarmState &alarms)
{
    if (!m_mqtt)
        return;
    const double limits[4] = {alarms.limits.tensionWarning, alarms.limits.tensionAlarm,
                              alarms.limits.speedAlarm, alarms.limits.slack};
    // The limits travel in the state topic, so a changed limit republishes the state even when the
    // alarms stay the same.
    if (!std::equal(limits, limits + 4, m_limits)) {
        std::copy(limits, limits + 4, m_limits);
        publishState();
    }
    // Id and acknowledgement make up a transition. A value going from 50 to 55 leaves the keys
    // equal and sends nothing; acknowledging flips the flag and sends the list with the values of
    // that moment.
    std::vector<std::pair<int, bool>> keys;
    for (const ActiveAlarm &alarm : alarms.active)
        keys.emplace_back(static_cast<int>(alarm.id), alarm.phase == AlarmPhase::Acknowledged);
    if (keys == m_activeKeys)
        return; // a worse value within one alarm is not a transition
    m_activeKeys = keys;
    // An ended alarm loses its stored time, so the same alarm raised again does not inherit the
    // old one.
    std::erase_if(m_since, [&keys](const auto &since) {
        return std::none_of(keys.begin(), keys.end(),
                            [&since](const auto &key) { return key.first == since.first; });
    });
    std::vector<AlarmFact> facts;
    for (const ActiveAlarm &alarm : alarms.active) {
        const int id = static_cast<int>(alarm.id);
        auto since = std::find_if(m_since.begin(), m_since.end(),
                                  [id](const auto &s) { return s.first == id; });
        // An alarm without a time of its own gets the moment it was first seen. The entry stays
        // through an acknowledgement, so the published time does not move.
        if (since == m_since.end())
            since = m_since.insert(m_since.end(), {id, utcNowMs()});
        // The alarms' own time, which a restored alarm keeps over a restart.
        if (alarm.sinceUtcMs > 0)
            since->second = alarm.sinceUtcMs;
        facts.push_back({alarmKey(alarm.id), alarm.phase == AlarmPhase::Acknowledged, alarm.value,
                         alarm.limit, since->second});
    }
    m_mqtt->setAlarms(std::move(facts));
}

void NetworkService::publishState()
{
    if (!m_mqtt)
        return;
    std::optional<WireFact> wire;
    if (m_wire) {
        const WireInUse &w = *m_wire;
        // Filled by position: the order must follow WireFact's fields, as swapped doubles would
        // still compile. With length 6000 and last depth 1500, left is 4500.
        wire = WireFact{w.id,
                        wireKindKey(w.kind),
                        w.swl,
                        w.abl,
                        w.factor,
                        w.length,
                        w.length - m_lastDepth,
                        w.testDue ? w.testDue->toString(Qt::ISODate) : QString(),
                        m_recordingShort};
    }
    // By position too: m_limits holds tension warning, tension alarm, speed alarm and slack, in
    // the order onAlarms() copied them. setState() drops a state equal to the last, so callers
    // need not check first.
    m_mqtt->setState({true, linkKindName(m_link), m_name, QLatin1String(KESTROW_VERSION),
                      m_limits[0], m_limits[1], m_limits[2], m_limits[3], wire});
}

const ValueProvider<NetworkService> networkProvider{
    "networkProvider", [](ProviderRef &ref) {
        auto service = std::make_unique<NetworkService>(ref, ref.read(configProvider));
        ref.onDispose([raw = service.get()] { raw->dispose(); });
        return service;
    }};

} // namespace kestrow
