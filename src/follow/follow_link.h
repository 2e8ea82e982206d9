#pragma once

#include "gateway/link_state.h"
#include "gateway/winch_feed.h"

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

/// Judges a follower's link from the broker's connection, the leader's `state` and the
/// telemetry's silence, and hands each judgement to its feed, so that the screens, the history
/// and the link banner take it as they take a gateway's.
class FollowLinkJudge {
public:
    FollowLinkJudge(WinchFeed &feed, LinkClock clock);

    void setBrokerConnected(bool connected);
    void leaderState(bool online, LinkState::Kind link);
    void telemetry();
    /// Judges again for the clock's present time; the timer calls it when due.
    void reevaluate();

    const FollowTimes &times() const { return m_times; }

    void stop() { m_wake.stop(); }

private:
    WinchFeed &m_feed;
    LinkClock m_clock;
    FollowTimes m_times;
    QTimer m_wake;
};

} // namespace kestrow
