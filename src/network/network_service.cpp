#include "network/network_service.h"

#include "access/audit_row.h"
#include "alarms/alarm_provider.h"
#include "calibration/user_provider.h"
#include "core/command_line.h"
#include "core/config.h"
#include "core/console.h"
#include "gateway/gateway_taps.h"
#include "history/history_service.h"
#include "network/mqtt_publisher.h"
#include "network/password_file.h"
#include "network/udp_publisher.h"

#include <QDateTime>

#include <algorithm>

namespace kestrow {
namespace {

QString linkName(LinkState::Kind kind)
{
    switch (kind) {
    case LinkState::Kind::Live:
        return QStringLiteral("live");
    case LinkState::Kind::Waiting:
        return QStringLiteral("waiting");
    case LinkState::Kind::Silent:
        return QStringLiteral("silent");
    case LinkState::Kind::Disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

std::int64_t utcNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

NetworkService::NetworkService(ProviderRef &ref, const Config &config)
    : m_name(config.winch.name)
{
    if (!config.udp.enabled && !config.mqtt.enabled)
        return; // an island, as without a configuration
    auto &taps = ref.read(gatewayTapsProvider);
    if (config.udp.enabled)
        m_udp = std::make_unique<UdpPublisher>(config.udp, config.winch);
    if (config.mqtt.enabled)
        startMqtt(ref, config);
    m_subscriptions.push_back(
        taps.linkChanges.add([this](const LinkState &link) { onLink(link); }));
    m_subscriptions.push_back(
        taps.statusFrames.add([this](double speed, double tension, double depth) {
            const StatusFrame frame{utcNowMs(), speed, tension, depth};
            if (m_udp)
                m_udp->statusFrame(frame);
            if (m_mqtt)
                m_mqtt->statusFrame(frame);
        }));
}

NetworkService::~NetworkService()
{
    dispose();
}

void NetworkService::startMqtt(ProviderRef &ref, const Config &config)
{
    QString password;
    if (!config.mqtt.passwordFile.isEmpty()) {
        const PasswordRead read = readPasswordFile(config.mqtt.passwordFile);
        if (!read.error.isEmpty()) {
            console::writeLine(QStringLiteral("MQTT not started: password file ") +
                               config.mqtt.passwordFile + QStringLiteral(" refused: ") +
                               read.error);
            return;
        }
        password = read.password;
    }
    m_mqtt = std::make_unique<MqttPublisher>(config.mqtt, config.winch, password);
    Registry &registry = ref.registry();
    // The alarms' record carries the limits the state names; read before the first connection.
    m_subscriptions.push_back(
        registry.watch(alarmProvider, [this](const AlarmState &alarms) { onAlarms(alarms); }));
    onAlarms(registry.read(alarmProvider));
    m_subscriptions.push_back(registry.watch(userProvider, [this](const UserData &user) {
        m_mqtt->setCalibration(*user.para1, *user.para2);
    }));
    const UserData &user = registry.read(userProvider);
    m_mqtt->setCalibration(*user.para1, *user.para2);
    m_subscriptions.push_back(
        registry.notifier(historyProvider).castEnds.add([this](const CastSummary &cast) {
            m_mqtt->castEnded(cast);
        }));
    m_subscriptions.push_back(
        registry.read(auditTrailProvider).rows.add([this](const AuditRow &row) {
            if (m_mqtt)
                m_mqtt->auditRow(row);
        }));
    publishState();
    if (!m_mqtt->start())
        m_mqtt.reset();
}

void NetworkService::dispose()
{
    m_subscriptions.clear();
    if (m_mqtt)
        m_mqtt->stop();
}

void NetworkService::onLink(const LinkState &link)
{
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
    if (!std::equal(limits, limits + 4, m_limits)) {
        std::copy(limits, limits + 4, m_limits);
        publishState();
    }
    std::vector<std::pair<int, bool>> keys;
    for (const ActiveAlarm &alarm : alarms.active)
        keys.emplace_back(static_cast<int>(alarm.id), alarm.phase == AlarmPhase::Acknowledged);
    if (keys == m_activeKeys)
        return; // a worse value within one alarm is not a transition
    m_activeKeys = keys;
    std::erase_if(m_since, [&keys](const auto &since) {
        return std::none_of(keys.begin(), keys.end(),
                            [&since](const auto &key) { return key.first == since.first; });
    });
    std::vector<AlarmFact> facts;
    for (const ActiveAlarm &alarm : alarms.active) {
        const int id = static_cast<int>(alarm.id);
        auto since = std::find_if(m_since.begin(), m_since.end(),
                                  [id](const auto &s) { return s.first == id; });
        if (since == m_since.end())
            since = m_since.insert(m_since.end(), {id, utcNowMs()});
        facts.push_back({alarmKey(alarm.id), alarm.phase == AlarmPhase::Acknowledged, alarm.value,
                         alarm.limit, since->second});
    }
    m_mqtt->setAlarms(std::move(facts));
}

void NetworkService::publishState()
{
    if (!m_mqtt)
        return;
    m_mqtt->setState({true, linkName(m_link), m_name, QLatin1String(KESTROW_VERSION), m_limits[0],
                      m_limits[1], m_limits[2], m_limits[3]});
}

const ValueProvider<NetworkService> networkProvider{
    "networkProvider", [](ProviderRef &ref) {
        auto service = std::make_unique<NetworkService>(ref, ref.read(configProvider));
        ref.onDispose([raw = service.get()] { raw->dispose(); });
        return service;
    }};

} // namespace kestrow
