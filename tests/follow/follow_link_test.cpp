/*
 * Checks the follower's link judgement as plain functions of recorded times and a given now, in
 * milliseconds, so no case waits or reads a clock. evaluateFollow turns the times into a link
 * state and a banner, and nextFollowChange tells when that view will next differ if no event
 * comes. The table fixes the first function's order of causes and its limits; the last test holds
 * the second function to the first.
 */
#include "follow/follow_link.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using Kind = LinkState::Kind;

// Started at 0; a broker connection at 1000 unless a case says otherwise.
FollowTimes connected(bool online, Kind link, std::optional<qint64> telemetryAt = {})
{
    FollowTimes times;
    times.brokerSince = 1000;
    times.stateKnown = true;
    times.leaderOnline = online;
    times.leaderLink = link;
    times.lastTelemetryAt = telemetryAt;
    return times;
}

// now is in milliseconds but silentSeconds in whole seconds, rounded down. An empty banner means
// that none is shown.
struct ViewCase {
    const char *name;
    FollowTimes times;
    qint64 now;
    Kind kind;
    qint64 silentSeconds;
    const char *banner;
};

class FollowViews : public ::testing::TestWithParam<ViewCase> {};

TEST_P(FollowViews, NameTheMostBasicCause)
{
    const ViewCase &c = GetParam();
    const FollowView view = evaluateFollow(c.times, c.now);
    EXPECT_EQ(view.link.kind, c.kind);
    EXPECT_EQ(view.link.silentSeconds, c.silentSeconds);
    EXPECT_EQ(view.banner, QString::fromUtf8(c.banner));
}

// Nothing but the start at 0, so the first grace runs to 2000.
FollowTimes neverConnected()
{
    return {};
}

FollowTimes withoutState()
{
    FollowTimes times;
    times.brokerSince = 1000;
    return times;
}

// Keeps the online flag, the live link and telemetry that is only 100 ms old at 5100. The lost
// broker must still win over all of them.
FollowTimes brokerLostAfterTelemetry()
{
    FollowTimes times = connected(true, Kind::Live, 5000);
    times.brokerSince.reset();
    times.stateKnown = false;
    return times;
}

// The new connection gets its own grace, from 20000 to 22000, but silence is counted from the last
// telemetry: at 22000 that is (22000 - 5000) / 1000 = 17 s.
FollowTimes reconnectedAfterOutage()
{
    FollowTimes times = connected(true, Kind::Live, 5000);
    times.brokerSince = 20000; // telemetry last came before the outage
    return times;
}

// Many cases sit in pairs on either side of a limit. Telemetry from 5000 is fresh at 6999 and
// silent at 7000; a broker connected at 1000 may lack a state until 3000. Seconds round down, so
// 17999 - 5000 = 12999 ms shows 12. Without any telemetry they count from the connection: 4000 -
// 1000 gives 3. The names become test names, so they keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FollowViews,
    ::testing::Values(
        ViewCase{"a_first_connection_has_its_grace", neverConnected(), 1999, Kind::Waiting, 0, ""},
        ViewCase{"no_broker_after_the_grace", neverConnected(), 2000, Kind::Disconnected, 0,
                 "消息服务器未连接"},
        ViewCase{"the_broker_gone_outranks_everything", brokerLostAfterTelemetry(), 5100,
                 Kind::Disconnected, 0, "消息服务器未连接"},
        ViewCase{"no_retained_state_yet", withoutState(), 2500, Kind::Waiting, 0, ""},
        ViewCase{"no_state_at_all_means_no_leader", withoutState(), 3000, Kind::Disconnected, 0,
                 "主显示离线"},
        ViewCase{"the_leaders_will", connected(false, Kind::Live, 5000), 5100, Kind::Disconnected,
                 0, "主显示离线"},
        ViewCase{"the_leaders_gateway_is_down", connected(true, Kind::Disconnected, 5000), 5100,
                 Kind::Disconnected, 0, "网关未连接"},
        ViewCase{"live_and_fresh", connected(true, Kind::Live, 5000), 6999, Kind::Live, 0, ""},
        ViewCase{"live_but_telemetry_stopped", connected(true, Kind::Live, 5000), 7000,
                 Kind::Silent, 2, "数据中断 2 秒"},
        ViewCase{"the_seconds_count_from_the_last_telemetry", connected(true, Kind::Silent, 5000),
                 17999, Kind::Silent, 12, "数据中断 12 秒"},
        ViewCase{"fresh_telemetry_wins_over_a_late_silent_state",
                 connected(true, Kind::Silent, 5000), 5500, Kind::Live, 0, ""},
        ViewCase{"the_leader_waits_for_its_gateway", connected(true, Kind::Waiting), 9000,
                 Kind::Waiting, 0, ""},
        ViewCase{"live_without_telemetry_yet", connected(true, Kind::Live), 2999, Kind::Waiting, 0,
                 ""},
        ViewCase{"live_and_never_any_telemetry", connected(true, Kind::Live), 4000, Kind::Silent, 3,
                 "数据中断 3 秒"},
        ViewCase{"after_an_outage_telemetry_must_come_again", reconnectedAfterOutage(), 21000,
                 Kind::Waiting, 0, ""},
        ViewCase{"after_an_outage_the_gap_counts_across_it", reconnectedAfterOutage(), 22000,
                 Kind::Silent, 17, "数据中断 17 秒"}),
    [](const auto &param) { return std::string(param.param.name); });

// A wake-up that is too early costs a useless evaluation, and one that is too late leaves an old
// view on the screen, so the predicted time must be exact to the millisecond.
TEST(FollowChanges, WakeWhenTheViewWouldChangeAndNotBefore)
{
    // Each wake-up lands exactly where the view changes.
    const auto expectChangeAt = [](const FollowTimes &times, qint64 now, qint64 expected) {
        const auto next = nextFollowChange(times, now);
        ASSERT_TRUE(next);
        EXPECT_EQ(*next, expected);
        // One millisecond before the predicted time the view equals the present one, and at that
        // time it differs.
        EXPECT_EQ(evaluateFollow(times, expected - 1), evaluateFollow(times, now));
        EXPECT_NE(evaluateFollow(times, expected), evaluateFollow(times, now));
    };
    expectChangeAt(neverConnected(), 100, 2000);
    expectChangeAt(withoutState(), 1500, 3000);
    expectChangeAt(connected(true, Kind::Live, 5000), 5100, 7000);
    // Once silent, the view changes with each whole second in the banner: 9300 is 4.3 s after the
    // telemetry and shows 4, so the next change is at 10000, when it shows 5.
    expectChangeAt(connected(true, Kind::Silent, 5000), 9300, 10000);
    // Only an event changes these.
    EXPECT_FALSE(nextFollowChange(connected(false, Kind::Live, 5000), 9000));
    // The telemetry is 4 s old here and would count on by the second, but the gateway's fault
    // outranks it and the view holds still. The caller gets no time to wake at.
    EXPECT_FALSE(nextFollowChange(connected(true, Kind::Disconnected, 5000), 9000));
}

} // namespace
} // namespace kestrow
