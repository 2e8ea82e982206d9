#pragma once

#include "follow/follow_wire.h"

#include "core/registry.h"
#include "core/state_notifier.h"
#include "gateway/winch_provider.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace kestrow {

class AlarmNotifier;
class FollowLinkNotifier;
class HistoryService;
class MqttLink;
class UserController;
struct Config;
struct GatewayTaps;

/// The followed display as this one's screens know it: its name, for the label on every page.
struct Leader {
    QString name;
    bool operator==(const Leader &) const = default;
};

class LeaderNotifier : public StateNotifier<Leader> {
public:
    LeaderNotifier() = default;
    void setName(const QString &name) { setState(Leader{name}); }
};

/// The leader's name; empty until its first `state`, and on a display that follows nobody.
extern const NotifierProvider<LeaderNotifier> leaderProvider;

/// The telemetry record fed from the broker instead of a gateway.
class FollowWinchData : public WinchDataNotifier {
public:
    explicit FollowWinchData(ProviderRef &ref);
    /// One telemetry message: its text enters the log, its values the record.
    void telemetry(double speed, double tension, double depth, const QString &line);
};

/// A display that follows another's winch through the broker: subscribes to the leader's
/// topics, checks every message, and feeds the entries the gateway path feeds (telemetry, link,
/// alarms, calibration) and the gateway's taps, so the screens, the trend and the history work
/// unchanged. It publishes nothing.
class FollowService {
public:
    FollowService(ProviderRef &ref, const Config &config);
    ~FollowService();

    /// Disconnects from the broker and lets go of the entries.
    void dispose();

    /// One message as the broker delivered it; tests call it directly.
    void handleMessage(const QByteArray &topic, const QByteArray &payload);

    MqttLink *link() { return m_link.get(); }

private:
    enum Topic { Telemetry, State, Alarms, Calibration, Casts, TopicCount };
    void report(Topic topic, const QString &error);
    void accept(Topic topic);

    QByteArray m_prefix; // "<topic_prefix>/<id>/"
    GatewayTaps &m_taps;
    FollowWinchData &m_winch;
    FollowLinkNotifier &m_linkState;
    AlarmNotifier &m_alarms;
    UserController &m_user;
    LeaderNotifier &m_leader;
    HistoryService &m_history;
    QString m_winchId;
    FollowWireNotifier &m_wire;
    std::unique_ptr<MqttLink> m_link;
    std::array<QString, TopicCount> m_reported; // the last refusal written, per topic
    int m_linkListener = 0;
};

/// Makes this registry a follower: replaces the gateway's entries with ones the broker feeds,
/// the calibration with the leader's table, and the tone with silence when the configuration
/// says so. Call before anything reads them.
void installFollow(Registry &registry, const Config &config);

/// The follower's entry; main reads it once at start instead of the network's.
extern const ValueProvider<FollowService> followProvider;

} // namespace kestrow
