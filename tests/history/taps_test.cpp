// What the history is fed from the rest of the program: raw gateway lines exactly as received
// (also the ones that do not decode), each decoded status frame, and each committed calibration
// value with the value it replaced.
#include "../calibration/params_fixture.h"
#include "calibration/calibration_trail.h"
#include "core/clock.h"
#include "gateway/can_client.h"
#include "gateway/gateway_taps.h"
#include "gateway/winch_provider.h"

#include <QThread>

namespace kestrow::testing {
namespace {

using TapsTest = ParamsTest;

TEST_F(TapsTest, GatewayLinesAndStatusFramesReachTheTapsBeforeTheScreens)
{
    std::vector<std::string> lines;
    std::vector<std::array<double, 3>> frames;
    std::vector<double> speedSeenByScreens;
    WinchData published;
    {
        Registry registry;
        GatewayTaps &taps = registry.read(gatewayTapsProvider);
        const Subscription lineTap =
            taps.lines.add([&](std::string_view line) { lines.emplace_back(line); });
        const Subscription frameTap = taps.statusFrames.add([&](const StatusFrame &frame) {
            frames.push_back({frame.speed, frame.tension, frame.depth});
        });
        registry.overrideWith(canClientProvider, [](ProviderRef &ref) {
            return makeCanClient(ref, {1, QStringLiteral("/nonexistent/model"), 60000});
        });
        const auto watch = registry.watch(winchDataProvider, [&](const WinchData &data) {
            speedSeenByScreens.push_back(data.speed);
            published = data;
        });
        registry.read(canClientProvider)
            .handleData("{\"evt\":\"rx\",\"id\":256,\"data\":\"000900030000000C\"}\r\n"
                        "not json\n{\"evt\":\"tx\",\"id\":257,\"data\":\"01\"}\n");
        ASSERT_TRUE(processEventsUntil([&] { return !speedSeenByScreens.empty(); }));
        QCoreApplication::processEvents();
        registry.teardown();
    }
    // Each line as received, without its terminator (a CR LF ends a line as LF does).
    const std::vector<std::string> expectedLines{
        "{\"evt\":\"rx\",\"id\":256,\"data\":\"000900030000000C\"}", "not json",
        "{\"evt\":\"tx\",\"id\":257,\"data\":\"01\"}"};
    EXPECT_EQ(lines, expectedLines);
    ASSERT_EQ(frames.size(), 1u); // the other frame is not a status frame
    EXPECT_EQ(frames[0][0], 9);
    EXPECT_EQ(frames[0][1], 3);
    EXPECT_EQ(frames[0][2], 12);
    EXPECT_EQ(frames[0], (std::array{published.speed, published.tension, published.depth}));
}

// Every consumer of one message takes the same moment: the frame carries both clocks as read
// within the message's held time, not a time each consumer reads for itself later.
TEST_F(TapsTest, AStatusFrameCarriesTheHeldTimeOfItsMessage)
{
    std::vector<StatusFrame> frames;
    Registry registry;
    const Subscription frameTap =
        registry.read(gatewayTapsProvider).statusFrames.add([&](const StatusFrame &frame) {
            frames.push_back(frame);
        });
    registry.overrideWith(canClientProvider, [](ProviderRef &ref) {
        return makeCanClient(ref, {1, QStringLiteral("/nonexistent/model"), 60000});
    });
    registry.read(winchDataProvider);
    CanClient &client = registry.read(canClientProvider);
    std::int64_t utc = 0;
    std::int64_t steady = 0;
    {
        const clock::HeldTime held; // the test holds the time the message arrives in
        utc = clock::utcMs();
        steady = clock::steadyMs();
        client.handleData("{\"evt\":\"rx\",\"id\":256,\"data\":\"000900030000000C\"}\n");
        QThread::msleep(20); // a consumer reading the clock now would see a later time
        QCoreApplication::sendPostedEvents(&client.messages());
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].utcMs, utc);
    EXPECT_EQ(frames[0].steadyMs, steady);
    EXPECT_EQ(frames[0].tension, 3);
    registry.teardown();
}

TEST_F(TapsTest, EachCommittedCalibrationValueIsObservedWithTheOneItReplaced)
{
    struct Commit {
        int list, index;
        double old, value;
        bool operator==(const Commit &) const = default;
    };
    std::vector<Commit> commits;
    ConsoleCapture console;
    {
        Registry registry;
        const Subscription trail =
            registry.read(calibrationTrailProvider)
                .commits.add([&](int list, int index, double old, double value) {
                    commits.push_back({list, index, old, value});
                });
        UserController &controller = loadedController(registry, console);
        const double first = (*controller.state().para1)[0];
        controller.updateValue1(0, 1300);
        controller.updateValue1(0, 1310);
        controller.updateValue2(4, -2.5);
        controller.updateValue2(16, 1); // out of range: nothing committed
        EXPECT_EQ(commits.size(), 3u);
        if (commits.size() == 3) {
            EXPECT_EQ(commits[0], (Commit{1, 0, first, 1300}));
            EXPECT_EQ(commits[1], (Commit{1, 0, 1300, 1310}));
            EXPECT_EQ(commits[2].list, 2);
            EXPECT_EQ(commits[2].index, 4);
            EXPECT_EQ(commits[2].value, -2.5);
        }
        waitForWrites();
        registry.teardown();
    }
}

} // namespace
} // namespace kestrow::testing
