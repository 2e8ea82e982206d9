#include "follow/follow_link.h"

#include "core/state_notifier.h"

#include <algorithm>

namespace kestrow {
namespace {

using Kind = LinkState::Kind;

FollowView waiting()
{
    return {{Kind::Waiting, 0}, {}};
}

FollowView down(const QString &why)
{
    return {{Kind::Disconnected, 0}, why};
}

// Telemetry of this broker connection within the silence limit.
bool fresh(const FollowTimes &times, qint64 now)
{
    return times.lastTelemetryAt && times.brokerSince &&
           *times.lastTelemetryAt >= *times.brokerSince &&
           now - *times.lastTelemetryAt < kSilenceLimitMs;
}

} // namespace

FollowView evaluateFollow(const FollowTimes &times, qint64 now)
{
    if (!times.brokerSince) {
        // A first connection is given the silence limit before it counts as lost.
        if (now - times.startedAt < kSilenceLimitMs)
            return waiting();
        return down(QStringLiteral("消息服务器未连接"));
    }
    const qint64 connectedFor = now - *times.brokerSince;
    if (!times.stateKnown)
        return connectedFor < kSilenceLimitMs ? waiting() : down(QStringLiteral("主显示离线"));
    if (!times.leaderOnline)
        return down(QStringLiteral("主显示离线"));
    if (times.leaderLink == Kind::Disconnected) {
        const LinkState state{Kind::Disconnected, 0};
        return {state, linkBannerText(state)};
    }
    if (fresh(times, now))
        return {{Kind::Live, 0}, {}};
    if (times.leaderLink == Kind::Waiting)
        return waiting();
    const bool telemetryThisConnection =
        times.lastTelemetryAt && *times.lastTelemetryAt >= *times.brokerSince;
    if (!telemetryThisConnection && connectedFor < kSilenceLimitMs)
        return waiting(); // the leader's telemetry follows its retained state within a frame
    // The true gap: from the last telemetry seen, across a broker outage too.
    const qint64 since = times.lastTelemetryAt.value_or(*times.brokerSince);
    const LinkState state{Kind::Silent, (now - since) / 1000};
    return {state, linkBannerText(state)};
}

std::optional<qint64> nextFollowChange(const FollowTimes &times, qint64 now)
{
    const FollowView view = evaluateFollow(times, now);
    std::optional<qint64> next;
    const auto consider = [&](qint64 at) {
        if (at > now && (!next || at < *next))
            next = at;
    };
    if (!times.brokerSince) {
        consider(times.startedAt + kSilenceLimitMs);
        return next;
    }
    consider(*times.brokerSince + kSilenceLimitMs);
    if (view.link.kind == Kind::Live)
        consider(*times.lastTelemetryAt + kSilenceLimitMs);
    if (view.link.kind == Kind::Silent) {
        const qint64 since = times.lastTelemetryAt.value_or(*times.brokerSince);
        consider(since + (view.link.silentSeconds + 1) * 1000);
    }
    return next;
}

FollowLinkJudge::FollowLinkJudge(WinchFeed &feed, LinkClock clock)
    : m_feed(feed)
    , m_clock(std::move(clock))
{
    m_times.startedAt = m_clock();
    // The banner must come within a display frame of its second, as the gateway's does.
    m_wake.setTimerType(Qt::PreciseTimer);
    m_wake.setSingleShot(true);
    QObject::connect(&m_wake, &QTimer::timeout, [this] { runGuarded([this] { reevaluate(); }); });
    reevaluate();
}

void FollowLinkJudge::setBrokerConnected(bool connected)
{
    if (connected == m_times.brokerSince.has_value())
        return;
    if (connected) {
        m_times.brokerSince = m_clock();
    } else {
        m_times.brokerSince.reset();
        m_times.stateKnown = false; // the retained state comes again with the next connection
    }
    reevaluate();
}

void FollowLinkJudge::leaderState(bool online, LinkState::Kind link)
{
    m_times.stateKnown = true;
    m_times.leaderOnline = online;
    m_times.leaderLink = link;
    reevaluate();
}

void FollowLinkJudge::telemetry()
{
    m_times.lastTelemetryAt = m_clock();
    // Already live: the pending wake-up finds the newer telemetry and moves itself.
    if (m_feed.link().link.isLive() && m_wake.isActive())
        return;
    reevaluate();
}

void FollowLinkJudge::reevaluate()
{
    const qint64 now = m_clock();
    const FollowView view = evaluateFollow(m_times, now);
    m_feed.setLink({view.link, view.banner});
    if (const auto due = nextFollowChange(m_times, now))
        m_wake.start(static_cast<int>(std::max<qint64>(0, *due - now)));
    else
        m_wake.stop();
}

} // namespace kestrow
