#pragma once

#include "wire/wire_state.h"

#include "core/registry.h"
#include "gateway/link_state.h"

#include <QString>

#include <memory>
#include <vector>

namespace kestrow {

class AuditRelay;
class MqttPublisher;
class RecentCasts;
class UdpPublisher;
struct AlarmState;
struct Config;

/// The display on the ship's network: the winch sentences over UDP and the MQTT topics, as the
/// configuration enables them. Follows the gateway's taps, the link, the alarms, the casts and
/// the calibration table; does nothing at all when both are disabled.
class NetworkService {
public:
    NetworkService(ProviderRef &ref, const Config &config);
    ~NetworkService();

    /// Publishes the MQTT offline state and disconnects; cancels every subscription.
    void dispose();

    UdpPublisher *udp() { return m_udp.get(); }
    MqttPublisher *mqtt() { return m_mqtt.get(); }

private:
    void startMqtt(ProviderRef &ref, const Config &config);
    void onLink(const LinkState &link);
    void onAlarms(const AlarmState &alarms);
    void publishState();

    std::unique_ptr<UdpPublisher> m_udp;
    std::unique_ptr<MqttPublisher> m_mqtt;
    std::unique_ptr<RecentCasts> m_recentCasts;
    std::unique_ptr<AuditRelay> m_audit;
    std::vector<Subscription> m_subscriptions;
    LinkState::Kind m_link = LinkState::Kind::Disconnected;
    QString m_name;
    std::vector<std::pair<int, bool>> m_activeKeys;    // (alarm, acknowledged), newest first
    std::vector<std::pair<int, std::int64_t>> m_since; // when each active alarm was raised
    double m_limits[4] = {};
    std::optional<WireInUse> m_wire;
    std::optional<RecordingShortfall> m_recordingShort;
    double m_lastDepth = 0;
};

/// The network entry; main creates it after the history.
extern const ValueProvider<NetworkService> networkProvider;

} // namespace kestrow
