#pragma once

#include "gateway/link_provider.h"
#include "gateway/link_state.h"

#include <QString>
#include <QTimer>

#include <optional>

namespace kestrow {

/// What a follower knows of the feed it shows; times in milliseconds of one monotonic clock.
struct FollowTimes {
    qint64 startedAt = 0;
    std::optional<qint64> brokerSince; ///< connected to the broker since; none while not
    bool stateKnown = false;           ///< a `state` has arrived on this connection
    bool leaderOnline = false;
    LinkState::Kind leaderLink = LinkState::Kind::Disconnected;
    std::optional<qint64> lastTelemetryAt;
};

/// The link as the follower's screens show it, with the banner that says why it is not live.
struct FollowView {
    LinkState link;
    QString banner; ///< empty while live or still waiting
    bool operator==(const FollowView &) const = default;
};

/// The follower's view at `now`, the most basic cause first: the broker, then the leader, then
/// the leader's gateway, then the telemetry's silence (counted here, from the last telemetry).
FollowView evaluateFollow(const FollowTimes &times, qint64 now);

/// When the view computed at `now` changes next without a new event; none when only an event
/// can change it.
std::optional<qint64> nextFollowChange(const FollowTimes &times, qint64 now);

/// The follower's link state: a LinkStateNotifier the broker's messages feed, so the screens,
/// the history and the link banner take it as they take a gateway's.
class FollowLinkNotifier : public LinkStateNotifier {
public:
    using Clock = std::function<qint64()>;
    FollowLinkNotifier(ProviderRef &ref, Clock clock);

    void setBrokerConnected(bool connected);
    void leaderState(bool online, LinkState::Kind link);
    void telemetry();
    /// Recomputes the view for the clock's present time; the timer calls it when due.
    void reevaluate();

    const FollowTimes &times() const { return m_times; }

    void dispose() override;

private:
    Clock m_clock;
    FollowTimes m_times;
    QTimer m_wake;
};

} // namespace kestrow
