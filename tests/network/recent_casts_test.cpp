/*
 * Checks the list of recent casts from merging to delivery: which casts are kept, how they are
 * written as JSON, when RecentCasts publishes, and that the broker hands the list to a late
 * subscriber. The merge and payload tests work on made-up summaries and need no event loop. The
 * restart and first-start tests run a HistoryService on a temporary folder; its answers arrive
 * through the event loop, so they wait with processEventsUntil before looking at what was
 * published.
 */
#include "core/clock.h"
#include "history/history_service.h"
#include "network/broker.h"
#include "network/mqtt_publisher.h"
#include "network/recent_casts.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace kestrow {
namespace {

using testing::Broker;
using testing::processEventsUntil;
using testing::Subscriber;

// Each value follows from the number, so casts are distinct and never overlap: they start 60 s
// apart and last 30 s. ended(2) starts at 1714564920000, ends at 1714564950000 and has a maxDepth
// of 200.
CastSummary ended(int number)
{
    CastSummary cast;
    cast.number = number;
    cast.startMs = 1714564800000 + number * 60000;
    cast.endMs = cast.startMs + 30000;
    cast.lastFrameMs = *cast.endMs;
    cast.maxDepth = 100.0 * number;
    return cast;
}

// An empty endMs is what marks a cast as still running; the other fields stay as ended() set them.
CastSummary running(int number)
{
    CastSummary cast = ended(number);
    cast.endMs.reset();
    return cast;
}

std::vector<int> numbers(const std::vector<CastSummary> &casts)
{
    std::vector<int> out;
    for (const CastSummary &cast : casts)
        out.push_back(cast.number);
    return out;
}

// Reads the numbers back in the order of the JSON array. Malformed text or a missing key throws,
// which fails the calling test.
std::vector<int> numbers(const std::string &payload)
{
    std::vector<int> out;
    const nlohmann::json json = nlohmann::json::parse(payload);
    for (const auto &cast : json.at("casts"))
        out.push_back(cast.at("number").get<int>());
    return out;
}

// Both ends are included and the newest comes first, the order the merged list has: range(1, 3)
// gives 3, 2, 1.
std::vector<CastSummary> range(int from, int to)
{
    std::vector<CastSummary> out;
    for (int n = to; n >= from; --n)
        out.push_back(ended(n));
    return out;
}

struct MergeCase {
    const char *what;
    std::vector<CastSummary> older;
    std::vector<CastSummary> newer;
    std::vector<int> expected;
};

// The rows compare numbers only, so they cannot tell which of two summaries of the same cast was
// kept; the check after the loop covers that.
TEST(RecentCasts, KeepsTheTenNewestEndedCastsNewestFirstEachOnce)
{
    const MergeCase cases[] = {
        {"nothing yet", {}, {}, {}},
        {"the wire log's, then one that ends", range(1, 3), {ended(4)}, {4, 3, 2, 1}},
        {"a running cast is left out", {running(5), ended(4)}, {}, {4}},
        {"the same cast from both sides counts once", range(1, 2), {ended(2)}, {2, 1}},
        {"only the newest ten", range(1, 14), {}, {14, 13, 12, 11, 10, 9, 8, 7, 6, 5}},
        // A cast that ended while the wire log was being read comes before the log's answer.
        {"order by number, not by arrival", {ended(7)}, {ended(3), ended(9)}, {9, 7, 3}},
    };
    for (const MergeCase &c : cases)
        EXPECT_EQ(numbers(mergeRecentCasts(c.older, c.newer)), c.expected) << c.what;

    // Cast 2 is on both sides with different data, and the summary from the second argument must
    // win.
    CastSummary newer = ended(2);
    newer.maxTension = 4321;
    EXPECT_EQ(mergeRecentCasts({ended(2)}, {newer}).front().maxTension, 4321);
}

TEST(RecentCasts, ThePayloadListsEachCastAsTheCastsTopicSendsIt)
{
    EXPECT_EQ(recentCastsPayload({}), R"({"casts":[]})");
    const std::vector<CastSummary> two{ended(2), ended(1)};
    // Compared as exact text: the elements are the castPayload strings joined by bare commas, in
    // the order given.
    EXPECT_EQ(recentCastsPayload(two),
              R"({"casts":[)" + castPayload(two[0]) + "," + castPayload(two[1]) + "]}");
    EXPECT_NO_THROW(nlohmann::json::parse(recentCastsPayload(range(1, 10))));
}

// Frames that make one cast: down to 50 m and back, then the settle time at the surface.
std::int64_t playCast(HistoryService &history, std::int64_t t)
{
    // Starting from t = 0, these five frames are stamped 1000 to 5000.
    for (const double depth : {0.0, 20.0, 50.0, 20.0, 0.0})
        history.recordFrame(t += 1000, 1, 100, depth);
    // Stamped 7000 in that example, 2000 ms after the surface was reached. That exceeds the
    // castSettleMs of 1000 set by the restart test, so the cast ends. The returned time lets the
    // next cast start later than this one.
    history.recordFrame(t += 2000, 1, 100, 0);
    return t;
}

// Waits for the callback of the asynchronous flush. ASSERT_TRUE needs a function returning void,
// and a timeout leaves only this helper, not the calling test.
void flush(HistoryService &history)
{
    bool done = false;
    history.flush([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }, 15000));
}

TEST(RecentCasts, ARestartedDisplayListsTheCastsOfItsWireLogThenEachThatEnds)
{
    QTemporaryDir dir;
    HistorySettings settings = HistorySettings::forFolder(dir.path());
    settings.castSettleMs = 1000;
    // Recent: the wire log prunes what is older than it keeps.
    std::int64_t t = clock::utcMs() - 3'600'000;
    {
        // The first run of the display: its two casts must be flushed and the service disposed
        // before a second service opens the same folder.
        HistoryService before(settings);
        t = playCast(before, t);
        t = playCast(before, t);
        flush(before);
        before.dispose();
    }
    HistoryService history(settings);
    std::vector<std::string> published;
    RecentCasts recent(history, [&](const std::string &payload) { published.push_back(payload); });
    // The first list comes from reading the wire log, before this service has recorded a frame.
    ASSERT_TRUE(processEventsUntil([&] { return !published.empty(); }, 15000));
    EXPECT_EQ(numbers(published.back()), (std::vector<int>{2, 1})) << published.back();

    // The new cast is numbered 3, so numbering goes on from the log, and its end causes the second
    // publish.
    playCast(history, t + 60000);
    ASSERT_TRUE(processEventsUntil([&] { return published.size() >= 2; }, 15000));
    EXPECT_EQ(numbers(published.back()), (std::vector<int>{3, 2, 1})) << published.back();
    history.dispose();
}

// The first start makes the wire log: the empty list goes out, and no fault is reported.
TEST(RecentCasts, AFirstStartListsNoCastsAndReportsNoFault)
{
    QTemporaryDir dir;
    testing::ConsoleCapture console;
    HistoryService history(HistorySettings::forFolder(dir.path()));
    std::vector<std::string> published;
    RecentCasts recent(history, [&](const std::string &payload) { published.push_back(payload); });
    // Once the list has been published the log has been read, so a fault line would already be
    // among those checked below.
    ASSERT_TRUE(processEventsUntil([&] { return !published.empty(); }, 15000));
    EXPECT_TRUE(numbers(published.back()).empty()) << published.back();
    for (const QString &line : console.lines())
        EXPECT_FALSE(line.contains("casts not read")) << line.toStdString();
    history.dispose();
}

// The subscriber joins only after the publisher has connected. A retained message is kept by the
// broker and sent to those who subscribe later, so the list must arrive, and exactly once.
TEST(RecentCasts, ASubscriberThatComesLateGetsTheListRetained)
{
    QTemporaryDir dir;
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start());
    MqttConfig mqtt;
    mqtt.port = broker.port();
    MqttPublisher publisher(mqtt, WinchConfig{}, {});
    const std::string list = recentCastsPayload({ended(2), ended(1)});
    publisher.setRecentCasts(list); // before the connection: sent at it
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(processEventsUntil([&] { return publisher.link().isConnected(); }, 10000));
    Subscriber late(broker.port(), "kestrow/1/casts/recent", 1);
    ASSERT_TRUE(processEventsUntil([&] { return late.finished(); }, 15000));
    EXPECT_EQ(late.lines(), QStringList{"kestrow/1/casts/recent " + QString::fromStdString(list)});
    publisher.stop();
}

} // namespace
} // namespace kestrow
