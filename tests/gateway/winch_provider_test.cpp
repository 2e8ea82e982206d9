/*
 * Feeds JSON lines to a real client object and checks the records that the winch notifier
 * publishes. Each message first adds a log line and publishes it, then a good status frame
 * publishes its values, and a final republish follows, which makes two or three notifications.
 * Unusable messages leave the values alone, and some also print an error. Further tests let
 * listeners throw at different stages, dispose the notifier, and fix the order in which the
 * providers are created.
 */
#include "gateway/can_client.h"
#include "gateway/json_line.h"
#include "gateway/link_provider.h"
#include "gateway/message_text.h"
#include "gateway/winch_provider.h"
#include "support/console_capture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using testing::ConsoleCapture;

// A registry whose client goes nowhere (a closed port, long retry) so that tests feed it lines.
class WinchNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Replaced before the watch below, so that no client with default settings is ever
        // created.
        registry.overrideWith(canClientProvider, [](ProviderRef &ref) {
            return makeCanClient(ref, {1, QStringLiteral("/nonexistent/model"), 60000});
        });
        watch =
            registry.watch(winchDataProvider, [this](const WinchData &d) { records.push_back(d); });
        // Points into the registry, so it must not be used after teardown().
        client = &registry.read(canClientProvider);
    }
    // The callbacks write to records, which is destroyed before the registry, so they are ended
    // here first.
    void TearDown() override { registry.teardown(); }

    // Feeds lines through the client's data handler, then lets the channel deliver.
    void feed(const std::string &lines)
    {
        // handleData() only queues the decoded messages on the channel. Without the next call the
        // notifier would not have seen them when this returns.
        client->handleData(QByteArray::fromStdString(lines));
        QCoreApplication::sendPostedEvents(&client->messages());
    }
    const WinchData &state() { return registry.read(winchDataProvider); }
    // Picks out the errors printed for unusable CAN messages by their prefix, so other output,
    // such as the client's connection lines, does not disturb the counts.
    QStringList canLines() const
    {
        QStringList out;
        for (const QString &line : console.lines())
            if (line.startsWith(QStringLiteral("解析 CAN 数据出错: ")))
                out.append(line);
        return out;
    }

    ConsoleCapture console;
    Registry registry;
    Subscription watch;
    CanClient *client = nullptr;
    std::vector<WinchData> records;
};

struct FrameCase {
    const char *name;
    std::string line;
    double speed, tension, depth; // after a first frame of 1, 2, 3
    // Two for the log line and the final republish, three when decoded values are published in
    // between.
    int notifications;
    bool consoleLine;
};

// WinchNotifierTest already derives from the GoogleTest base class, so only the parameter
// interface is added; TestWithParam would bring in that base a second time.
class WinchFrameTest : public WinchNotifierTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(WinchFrameTest, LogsEveryMessageAndDecodesOnlyGoodStatusFrames)
{
    // Gives the values a known start other than zero, so a rejected frame that kept them can be
    // told from one that reset them.
    feed("{\"evt\":\"rx\",\"id\":256,\"data\":\"0001000200000003\"}\n");
    records.clear();
    console.clear();
    feed(GetParam().line + "\n");
    EXPECT_EQ(static_cast<int>(records.size()), GetParam().notifications);
    EXPECT_EQ(state().speed, GetParam().speed);
    EXPECT_EQ(state().tension, GetParam().tension);
    EXPECT_EQ(state().depth, GetParam().depth);
    EXPECT_EQ(canLines().size(), GetParam().consoleLine ? 1 : 0)
        << console.lines().join('\n').toStdString();
    Message message;
    std::string error;
    // The expected log text comes from the same decoder and writer that message_text_test.cpp
    // checks on their own.
    ASSERT_TRUE(decodeJsonLine(GetParam().line, message, error));
    EXPECT_EQ(state().logs.last().toStdString(), messageText(message));
    EXPECT_EQ(records.front().logs.last(), state().logs.last()); // the log line comes first
}

// Messages whose evt is not the text "rx" are only logged, even with "zz" as data. For "rx" the id
// must be an integer: 256.0, "256" and 9223372036854775808 each print an error. The payload is
// read before the id is compared, so "006" is reported even for id 257, while good hex with that
// id is passed over silently. A well-formed payload of fewer than eight bytes also stays silent
// and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Messages, WinchFrameTest,
    ::testing::Values(
        FrameCase{"Status", R"({"evt":"rx","id":256,"data":"00640032000004D2"})", 100, 50, 1234, 3,
                  false},
        FrameCase{"StatusLowerCase", R"({"evt":"rx","id":256,"data":"00640032000004d2"})", 100, 50,
                  1234, 3, false},
        FrameCase{"AllOnes", R"({"evt":"rx","id":256,"data":"FFFFFFFFFFFFFFFF"})", 65535, 65535,
                  4294967295.0, 3, false},
        FrameCase{"TenBytes", R"({"evt":"rx","id":256,"data":"0064003200000004AABB"})", 100, 50, 4,
                  3, false},
        FrameCase{"SevenBytes", R"({"evt":"rx","id":256,"data":"00640032000004"})", 1, 2, 3, 2,
                  false},
        FrameCase{"EmptyData", R"({"evt":"rx","id":256,"data":""})", 1, 2, 3, 2, false},
        FrameCase{"OtherId", R"({"evt":"rx","id":257,"data":"00640032000004D2"})", 1, 2, 3, 2,
                  false},
        FrameCase{"OtherIdOddPayload", R"({"evt":"rx","id":257,"data":"006"})", 1, 2, 3, 2, true},
        FrameCase{"RealId", R"({"evt":"rx","id":256.0,"data":"00640032000004D2"})", 1, 2, 3, 2,
                  true},
        FrameCase{"TextId", R"({"evt":"rx","id":"256","data":"00640032000004D2"})", 1, 2, 3, 2,
                  true},
        FrameCase{"HugeId", R"({"evt":"rx","id":9223372036854775808,"data":""})", 1, 2, 3, 2, true},
        FrameCase{"NoData", R"({"evt":"rx","id":256})", 1, 2, 3, 2, true},
        FrameCase{"NullData", R"({"evt":"rx","id":256,"data":null})", 1, 2, 3, 2, true},
        FrameCase{"SignInPayload", R"({"evt":"rx","id":256,"data":"-1640032000004D2"})", 1, 2, 3, 2,
                  true},
        FrameCase{"BlankInPayload", R"({"evt":"rx","id":256,"data":" 7640032000004D2"})", 1, 2, 3,
                  2, true},
        FrameCase{"OtherEvent", R"({"evt":"tx","id":256,"data":"00640032000004D2"})", 1, 2, 3, 2,
                  false},
        FrameCase{"EvtNotText", R"({"evt":1,"id":"x"})", 1, 2, 3, 2, false},
        FrameCase{"NoEvt", R"({"id":256,"data":"zz"})", 1, 2, 3, 2, false},
        FrameCase{"RealBeyondDouble", R"({"evt":"st","r":1e400})", 1, 2, 3, 2, false},
        FrameCase{"IdBeyondDouble", R"({"evt":"rx","id":1e400,"data":""})", 1, 2, 3, 2, true}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(WinchNotifierTest, StartsWithTheInitialRecordAndKeepsTheElevenNewestLogLines)
{
    EXPECT_EQ(state().logs, (QStringList{"good", "better", "best"}));
    std::string lines;
    for (int i = 1; i <= 20; ++i)
        lines += "{\"n\":" + std::to_string(i) + "}\n";
    // All twenty lines arrive in one call but are handled one by one, which gives the 40
    // notifications below.
    feed(lines);
    QStringList expected;
    for (int i = 10; i <= 20; ++i)
        expected.append("{n: " + QString::number(i) + "}");
    EXPECT_EQ(state().logs, expected);
    EXPECT_EQ(records.size(), 40u); // two notifications per message
}

TEST_F(WinchNotifierTest, ARealBeyondTheDoubleRangeIsPublishedAndLoggedAsAnInfinity)
{
    // The last number is a 1 followed by 400 zeros. It is written as an integer but exceeds even
    // the range of a double, about 1.8e308, so it ends as an infinity like the other two.
    feed("{\"r\":1e400,\"s\":-1e400,\"n\":1" + std::string(400, '0') + "}\n");
    EXPECT_EQ(state().logs.last(), QStringLiteral("{r: Infinity, s: -Infinity, n: Infinity}"));
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
}

TEST_F(WinchNotifierTest, AFailingListenerIsReportedAndTheFinalRepublishStillHappens)
{
    int calls = 0;
    // Added beside the fixture's own watch, which must still receive both records although this
    // listener throws on the first.
    registry.notifier(winchDataProvider).addListener([&](const WinchData &) {
        if (++calls == 1)
            throw std::runtime_error("screen broke");
    });
    feed("{\"evt\":\"rx\",\"id\":256,\"data\":\"00640032000004D2\"}\n");
    EXPECT_EQ(calls, 2); // log line failed inside the guard, so no frame; then the republish
    EXPECT_EQ(records.size(), 2u);
    // The exception left the guarded part before the payload was decoded, so speed still has its
    // initial value.
    EXPECT_EQ(state().speed, 0.0);
    ASSERT_EQ(canLines().size(), 1);
    // The same failure is reported twice: here as an error in handling the message, and below as
    // the listener's own unhandled error.
    EXPECT_TRUE(canLines().first().contains("screen broke"));
    EXPECT_TRUE(console.lines().contains("Unhandled error: screen broke"));
}

TEST_F(WinchNotifierTest, AListenerFailingInTheFinalRepublishIsOnlyAnUnhandledError)
{
    int calls = 0;
    registry.notifier(winchDataProvider).addListener([&](const WinchData &) {
        // Call 1 is the log line of the first message and call 2 its final republish, which lies
        // outside the guard. That is why no CAN error line is expected.
        if (++calls == 2)
            throw std::runtime_error("late");
    });
    feed("{\"evt\":\"tx\"}\n{\"evt\":\"tx\"}\n"); // the second message still arrives
    // Two messages with two notifications each: the exception in the second call must not cost the
    // second message its own two.
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(canLines().isEmpty());
    // Once as the listener's own failure, once as the holder's uncaught republish.
    EXPECT_EQ(console.lines(),
              (QStringList{"Unhandled error: late", "Unhandled error: listener failed: late"}));
}

TEST_F(WinchNotifierTest, DisposeStopsDeliveryAndKeepsTheLastRecord)
{
    feed("{\"evt\":\"rx\",\"id\":256,\"data\":\"0001000200000003\"}\n");
    registry.notifier(winchDataProvider).dispose();
    records.clear();
    // The client still decodes and queues this frame, but the disposed notifier must not act on
    // it. Its last record stays readable, so speed is still 1 and not 9.
    feed("{\"evt\":\"rx\",\"id\":256,\"data\":\"0009000900000009\"}\n");
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(state().speed, 1.0);
}

// Needs a registry of its own, because the fixture's watch and client read would already have
// created providers.
TEST(WinchProviderTest, CreatesTheFeedAndItsClientInsideTheNotifierBeforeSubscribing)
{
    Registry registry;
    registry.overrideWith(canClientProvider, [](ProviderRef &ref) {
        return makeCanClient(ref, {1, QStringLiteral("/nonexistent/model"), 60000});
    });
    registry.read(winchDataProvider);
    // The pairs nest, so the list shows who creates whom: the feed creates the clock, the client
    // and the taps, and the link state follows once the feed is complete, creating the banners
    // inside itself. The comparison is exact, so adding or moving a read in one of these providers
    // changes the list.
    const std::vector<std::string> expected{
        "begin winchDataProvider",   "begin winchFeedProvider", "begin linkClockProvider",
        "end linkClockProvider",     "begin canClientProvider", "end canClientProvider",
        "begin gatewayTapsProvider", "end gatewayTapsProvider", "end winchFeedProvider",
        "begin linkStateProvider",   "begin bannerProvider",    "end bannerProvider",
        "end linkStateProvider",     "end winchDataProvider"};
    EXPECT_EQ(registry.creationLog(), expected);
    registry.teardown();
    // Teardown must not create a provider again, for instance through a late read in a dispose
    // step.
    EXPECT_TRUE(registry.creationLog().size() == expected.size());
}

} // namespace
} // namespace kestrow
