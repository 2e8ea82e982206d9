/*
 * Checks how connection and frame times turn into a link state, the time of its next change and a
 * banner text, first as plain functions and then through the provider chain. The sequence fixture
 * points the client at a local QTcpServer and replaces the clock with a number that the tests
 * move, so sockets and retries are real while silence is simulated. Its tests accept a connection,
 * send frames, advance the clock, and compare the current state and banner. One of them also
 * compares the whole sequence of published states.
 */
#include "core/banner_provider.h"
#include "gateway/can_client.h"
#include "gateway/link_provider.h"
#include "gateway/winch_feed.h"
#include "gateway/winch_provider.h"
#include "support/console_capture.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace kestrow {

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// LinkState. In the unnamed namespace below it would not be found.
void PrintTo(const LinkState &state, std::ostream *out)
{
    *out << "{kind " << int(state.kind) << ", " << state.silentSeconds << " s}";
}

namespace {

using Kind = LinkState::Kind;
using testing::ConsoleCapture;
using testing::processEventsUntil;

struct EvalCase {
    const char *name;
    // In milliseconds: when the connection was made, then when the last frame came. Either can be
    // absent.
    LinkTimes times;
    qint64 now;
    LinkState state;
    // The clock time at which the state changes if no frame arrives. Empty while disconnected,
    // because time alone changes nothing then.
    std::optional<qint64> next;
    QString banner;
};

class LinkEvaluationTest : public ::testing::TestWithParam<EvalCase> {};

TEST_P(LinkEvaluationTest, StateNextChangeAndBannerFollowTheTimes)
{
    const EvalCase &c = GetParam();
    EXPECT_EQ(evaluateLink(c.times, c.now), c.state);
    EXPECT_EQ(nextLinkChange(c.times, c.now), c.next);
    EXPECT_EQ(linkBannerText(evaluateLink(c.times, c.now)), c.banner);
}

// Silence is counted from the last frame, or from the connection if no frame has come, and starts
// at exactly 2000 ms: a frame at 5000 is live at 6999 and silent at 7000. After that the next
// change is the next whole second, so at 16999 the 11999 ms elapsed show as 11 and the change is
// due at 17000. Without a connection the old frame time of 500 counts for nothing.
INSTANTIATE_TEST_SUITE_P(
    Times, LinkEvaluationTest,
    ::testing::Values(
        EvalCase{
            "NoConnection", {std::nullopt, 500}, 900, {Kind::Disconnected, 0}, {}, "网关未连接"},
        EvalCase{"JustConnected", {1000, {}}, 2999, {Kind::Waiting, 0}, 3000, ""},
        EvalCase{
            "SilentFromTheConnection", {1000, {}}, 3000, {Kind::Silent, 2}, 4000, "数据中断 2 秒"},
        EvalCase{"FrameLive", {1000, 5000}, 6999, {Kind::Live, 0}, 7000, ""},
        EvalCase{"SilentAtTheLimit", {1000, 5000}, 7000, {Kind::Silent, 2}, 8000, "数据中断 2 秒"},
        EvalCase{"WholeSecondsRoundDown",
                 {1000, 5000},
                 16999,
                 {Kind::Silent, 11},
                 17000,
                 "数据中断 11 秒"}),
    [](const auto &p) { return std::string(p.param.name); });

struct NameCase {
    Kind kind;
    const char *name;
};

class LinkKindNameTest : public ::testing::TestWithParam<NameCase> {};

// The names are what the history's rows and the broker's payloads carry; a follower reads them
// back, so each must name its own kind and no other.
TEST_P(LinkKindNameTest, EachKindHasOneNameThatReadsBackAsIt)
{
    EXPECT_EQ(linkKindName(GetParam().kind), QString::fromLatin1(GetParam().name));
    EXPECT_EQ(linkKindFromName(QString::fromLatin1(GetParam().name)), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Names, LinkKindNameTest,
                         ::testing::Values(NameCase{Kind::Live, "live"},
                                           NameCase{Kind::Waiting, "waiting"},
                                           NameCase{Kind::Silent, "silent"},
                                           NameCase{Kind::Disconnected, "disconnected"}));

TEST(LinkKindNameTest, OtherTextsNameNoKind)
{
    // Only the whole, exact name matches: a capital letter, a trailing blank or a shortened name
    // gives no kind.
    for (const char *text : {"", "Live", "live ", "connected", "offline", "dis"})
        EXPECT_EQ(linkKindFromName(QString::fromLatin1(text)), std::nullopt) << text;
}

// The whole chain against a real loopback gateway: client, notifier, link state and banner,
// with time injected so that silence needs no real waiting.
class LinkSequenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, so listening has to come before the client
        // override that captures the number.
        ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost, 0));
        const quint16 port = gateway.serverPort();
        // Both overrides are set before the first watch or read, so that no provider is built with
        // its default. The last value is the retry delay, kept short so that reconnecting does not
        // slow the tests.
        registry.overrideWith(canClientProvider, [port](ProviderRef &ref) {
            return makeCanClient(ref, {port, QStringLiteral("/nonexistent/model"), 20});
        });
        // The clock reads the member on each call, so a change made by advance() is seen by the
        // next evaluation.
        registry.overrideWith(linkClockProvider, [this](ProviderRef &) {
            return std::make_unique<LinkClock>([this] { return now; });
        });
        watch =
            registry.watch(linkStateProvider, [this](const LinkState &s) { seen.push_back(s); });
        // Reading the winch data creates the feed and with it the client. The connection attempt
        // that accept() waits for starts from here.
        registry.read(winchDataProvider);
    }
    // Members declared after the registry, such as seen and now, are destroyed before it. Tearing
    // it down here ends its callbacks while these members still exist.
    void TearDown() override { registry.teardown(); }

    // Returns nullptr if no connection arrives in time. The server can see the connection before
    // the client has handled its own connected event, so this also waits for the client; otherwise
    // a state check right after it could still find Disconnected. The socket belongs to the
    // server, so callers do not delete it.
    QTcpSocket *accept()
    {
        if (!processEventsUntil([&] { return gateway.hasPendingConnections(); }))
            return nullptr;
        QTcpSocket *peer = gateway.nextPendingConnection();
        processEventsUntil([&] { return registry.read(canClientProvider).isConnected(); });
        return peer;
    }
    // Sends a full status frame and waits until the link is live. If the link is live already the
    // wait ends at once, perhaps before the frame is read, so call this from another state when
    // the frame itself matters.
    void frame(QTcpSocket *peer)
    {
        peer->write("{\"evt\":\"rx\",\"id\":256,\"data\":\"00640032000004D2\"}\n");
        peer->flush();
        processEventsUntil([&] { return registry.read(linkStateProvider).isLive(); });
    }
    // Hardly any real time passes in a test, so the state is recomputed by hand once the clock has
    // moved.
    void advance(qint64 ms)
    {
        now += ms;
        registry.notifier(linkStateProvider).refresh(); // what the timer does when due
    }
    // Looks at the first banner only; an empty string stands for no banner.
    QString banner()
    {
        const auto &banners = registry.read(bannerProvider).banners();
        return banners.empty() ? QString() : banners.front().text;
    }
    void expectState(Kind kind, qint64 seconds, const QString &bannerText)
    {
        EXPECT_EQ(registry.read(linkStateProvider), (LinkState{kind, seconds}));
        EXPECT_EQ(banner(), bannerText);
    }

    ConsoleCapture console;
    QTcpServer gateway;
    Registry registry;
    Subscription watch;
    std::vector<LinkState> seen;
    qint64 now = 10000;
};

TEST_F(LinkSequenceTest, ConnectFramesSilenceCloseAndReconnect)
{
    expectState(Kind::Disconnected, 0, "网关未连接");
    QTcpSocket *peer = accept();
    ASSERT_NE(peer, nullptr);
    expectState(Kind::Waiting, 0, "");
    advance(2000);
    expectState(Kind::Silent, 2, "数据中断 2 秒");
    frame(peer);
    expectState(Kind::Live, 0, "");
    // One millisecond short of the limit, so the link is still live; the next step reaches exactly
    // 2000.
    advance(1999);
    expectState(Kind::Live, 0, "");
    advance(1);
    expectState(Kind::Silent, 2, "数据中断 2 秒");
    advance(1000);
    expectState(Kind::Silent, 3, "数据中断 3 秒");
    // Other messages are no sign of life; only a decoded status frame is.
    peer->write("{\"evt\":\"rx\",\"id\":257,\"data\":\"00\"}\n{\"evt\":\"rx\",\"id\":256,\"data\":"
                "\"00\"}\n");
    peer->flush();
    // No change is expected, so there is no condition to wait for. The predicate stays false and
    // the events run for the whole time limit, giving both messages the chance to arrive.
    processEventsUntil([] { return false; }, 50);
    expectState(Kind::Silent, 3, "数据中断 3 秒");
    frame(peer);
    expectState(Kind::Live, 0, "");

    peer->disconnectFromHost();
    ASSERT_TRUE(processEventsUntil([&] { return !registry.read(linkStateProvider).isLive(); }));
    expectState(Kind::Disconnected, 0, "网关未连接");
    QTcpSocket *again = accept(); // the retry comes by itself
    ASSERT_NE(again, nullptr);
    expectState(Kind::Waiting, 0, "");
    frame(again);
    expectState(Kind::Live, 0, "");

    // Each change is published once; the timer's wake-ups in between publish nothing.
    const std::vector<LinkState> expected{
        {Kind::Waiting, 0},      {Kind::Silent, 2},  {Kind::Live, 0},
        {Kind::Silent, 2},       {Kind::Silent, 3},  {Kind::Live, 0},
        {Kind::Disconnected, 0}, {Kind::Waiting, 0}, {Kind::Live, 0}};
    // The list starts with Waiting because the initial Disconnected is not a change. The refresh
    // after 1999 ms gave the same Live state again and adds no entry.
    EXPECT_EQ(seen, expected);
}

TEST_F(LinkSequenceTest, AResetIsAnErrorAndTheLinkComesBack)
{
    QTcpSocket *peer = accept();
    ASSERT_NE(peer, nullptr);
    frame(peer);
    // Lingering switched on with a time of zero makes the close discard the connection instead of
    // ending it in the normal way. It must be set before abort(), while the socket still has its
    // descriptor.
    const linger hard{1, 0}; // close with RST
    ::setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                 sizeof hard);
    peer->abort();
    ASSERT_TRUE(processEventsUntil([&] { return !registry.read(linkStateProvider).isLive(); }));
    expectState(Kind::Disconnected, 0, "网关未连接");
    QTcpSocket *again = accept();
    ASSERT_NE(again, nullptr);
    frame(again);
    expectState(Kind::Live, 0, "");
    // Read only after the second connection is live, so the line about connecting again is already
    // there for the index error + 3.
    const QStringList lines = console.lines();
    const auto error = lines.indexOf(QStringLiteral("Connection error: Connection reset by peer"));
    // indexOf() gives -1 when the text is missing. Stop then, because the following lines are
    // looked up relative to it.
    ASSERT_GE(error, 0) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(error + 1, 2),
              (QStringList{"Connection closed by server", "Retrying in 3 seconds..."}));
    EXPECT_TRUE(lines[error + 3].startsWith("connecting to "));
}

} // namespace
} // namespace kestrow
