#pragma once

#include "follow/follow_link.h"

#include "core/registry.h"
#include "core/state_notifier.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace kestrow {

class HistoryService;
class MqttLink;
class UserController;
class WinchFeed;
class WireNotifier;
struct Config;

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

/// A display that follows another's winch through the broker: subscribes to the leader's
/// topics, checks every message, and feeds the registry's feed with the leader's messages, link,
/// alarms and limits, so the record, the link, the alarms, the trend and the history take them
/// as they take a gateway's; the leader's table, wire, name and casts go to their entries. It
/// publishes nothing.
class FollowService {
public:
    FollowService(ProviderRef &ref, const Config &config);
    ~FollowService();

    /// Disconnects from the broker and lets go of the entries.
    void dispose();

    /// One message as the broker delivered it; tests call it directly.
    void handleMessage(const QByteArray &topic, const QByteArray &payload);

    MqttLink *link() { return m_link.get(); }
    /// Judges the link the feed gives the screens; tests tell it of the broker's connection.
    FollowLinkJudge &linkJudge() { return m_judge; }

private:
    enum Topic { Telemetry, State, Alarms, Calibration, Casts, TopicCount };
    void report(Topic topic, const QString &error);
    void accept(Topic topic);

    QByteArray m_prefix; // "<topic_prefix>/<id>/"
    WinchFeed &m_feed;
    FollowLinkJudge m_judge;
    UserController &m_user;
    LeaderNotifier &m_leader;
    HistoryService &m_history;
    QString m_winchId;
    WireNotifier &m_wire;
    std::unique_ptr<MqttLink> m_link;
    std::array<QString, TopicCount> m_reported; // the last refusal written, per topic
};

/// Makes this registry a follower: replaces the gateway's feed with the broker's, the
/// calibration with the leader's table, the wire register with the leader's wire, and the tone
/// with silence when the configuration says so. Call before anything reads them.
void installFollow(Registry &registry, const Config &config);

/// The follower's entry; main reads it once at start instead of the network's.
extern const ValueProvider<FollowService> followProvider;

} // namespace kestrow
