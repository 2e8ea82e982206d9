#include "core/config.h"
#include "gateway/can_client.h"
#include "gateway/message_text.h"
#include "support/console_capture.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace kestrow {
namespace {

using testing::ConsoleCapture;
using testing::processEventsUntil;

// Options for a client that probes no real board and retries quickly.
CanClient::Options quietOptions(quint16 port = 1)
{
    return {port, QStringLiteral("/nonexistent/board/model"), 20};
}

// A client on its own channel with a subscriber that records each message's text form.
struct ClientRig {
    explicit ClientRig(CanClient::Options options = quietOptions())
        : client(channel, std::move(options))
    {
        subscription =
            channel.subscribe([this](const Message &m) { received.push_back(messageText(m)); });
    }
    void deliver() { QCoreApplication::sendPostedEvents(&channel); }

    MessageChannel channel;
    CanClient client;
    ChannelSubscription subscription;
    std::vector<std::string> received;
};

int countPrefix(const QStringList &lines, const QString &prefix)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const QString &l) { return l.startsWith(prefix); }));
}

struct ReadsCase {
    const char *name;
    std::vector<QByteArray> reads;
    std::vector<std::string> published;
    int parseErrors;
};

class ClientFramingTest : public ::testing::TestWithParam<ReadsCase> {};

TEST_P(ClientFramingTest, PublishesEveryCompleteObjectAndReportsEachBadLineOnce)
{
    ConsoleCapture console;
    ClientRig rig;
    for (const QByteArray &read : GetParam().reads)
        rig.client.handleData(read);
    rig.client.handleEnd();
    EXPECT_TRUE(rig.received.empty()); // delivery comes on a later turn
    rig.deliver();
    EXPECT_EQ(rig.received, GetParam().published);
    EXPECT_EQ(countPrefix(console.lines(), "JSON parsing error: "), GetParam().parseErrors)
        << console.lines().join('\n').toStdString();
    EXPECT_EQ(console.lines().mid(console.lines().size() - 2),
              (QStringList{"Connection closed by server", "Retrying in 3 seconds..."}));
}

const QByteArray kLongLine = "{\"t\":\"" + QByteArray(70000, 'x') + "\"}";

INSTANTIATE_TEST_SUITE_P(
    Reads, ClientFramingTest,
    ::testing::Values(
        ReadsCase{"ThreeLinesInOneRead",
                  {"{\"a\":1}\n{\"b\":2}\r\n{\"c\":3}\n"},
                  {"{a: 1}", "{b: 2}", "{c: 3}"},
                  0},
        ReadsCase{"LineSplitMidWay",
                  {"{\"evt\":\"rx\",", "\"id\":256}\n{}\n"},
                  {"{evt: rx, id: 256}", "{}"},
                  0},
        ReadsCase{
            "CrAndLfInSeparateReads", {"{\"a\":1}\r", "\n{\"b\":2}\n"}, {"{a: 1}", "{b: 2}"}, 0},
        ReadsCase{
            "EmptyLineBetweenTerminators", {"{\"a\":1}\n\n{\"b\":2}\n"}, {"{a: 1}", "{b: 2}"}, 1},
        ReadsCase{"BadLinesAmongGoodOnes",
                  {"{\"a\":1}\n[1]\n7\n{\"b\"\n{\"c\":3}\n"},
                  {"{a: 1}", "{c: 3}"},
                  3},
        ReadsCase{"InvalidUtf8SpoilsOnlyItsLine",
                  {"{\"a\":\"\xFF\"}\n{\"b\":\"\xE4\xB8\xAD\"}\n"},
                  {"{b: \xE4\xB8\xAD}"},
                  1},
        ReadsCase{
            "CharacterCutByTheRead", {"{\"b\":\"\xE4", "\xB8\xAD\"}\n"}, {"{b: \xE4\xB8\xAD}"}, 0},
        ReadsCase{"OverLongLineDroppedOnce",
                  {kLongLine.left(30000), kLongLine.mid(30000) + "\n{}\n"},
                  {"{}"},
                  1},
        ReadsCase{"TooDeep", {QByteArray(65, '[') + QByteArray(65, ']') + "\n{}\n"}, {"{}"}, 1},
        ReadsCase{
            "UnterminatedTailAtEndIsALine", {"{\"a\":1}\n{\"z\"", ":0}"}, {"{a: 1}", "{z: 0}"}, 0},
        ReadsCase{"BadTailAtEnd", {"{\"a\":1}\n{\"z\""}, {"{a: 1}"}, 1}),
    [](const auto &p) { return std::string(p.param.name); });

struct ProbeCase {
    const char *name;
    QByteArray contents; // empty: no file
    bool raspberryPi;
};

class BoardProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(BoardProbeTest, FindsTheMarkerInAValidTextFile)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(GetParam().contents);
    file.flush();
    MessageChannel channel;
    const QString path =
        GetParam().contents.isEmpty() ? QStringLiteral("/nonexistent/model") : file.fileName();
    CanClient client(channel, {kGatewayPort, path, 20});
    EXPECT_EQ(client.isRaspberryPi(), GetParam().raspberryPi);
}

INSTANTIATE_TEST_SUITE_P(
    Probes, BoardProbeTest,
    ::testing::Values(ProbeCase{"Missing", "", false},
                      ProbeCase{"Pi", QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31), true},
                      ProbeCase{"OtherBoard", "Generic x86 board", false},
                      ProbeCase{"WrongCase", "raspberry pi 4", false},
                      ProbeCase{"NotUtf8", "Raspberry Pi \xFF", false}),
    [](const auto &p) { return std::string(p.param.name); });

// A loopback port with nothing listening on it.
quint16 closedPort()
{
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

TEST(CanClientNetworkTest, RefusedAttemptsWriteThreeLinesEachAndRetryForEver)
{
    ConsoleCapture console;
    const quint16 port = closedPort();
    ClientRig rig(quietOptions(port));
    int failures = 0;
    rig.client.connect("127.0.0.1", [&] {
        ++failures;
        return false; // ignored
    });
    EXPECT_TRUE(console.lines().isEmpty()); // the probe is the first wait
    ASSERT_TRUE(processEventsUntil([&] { return failures >= 3; }));
    rig.client.dispose();
    const QString target = "127.0.0.1:" + QString::number(port);
    const QStringList cycle{"connecting to " + target, "Connection failed: Connection refused",
                            "Retrying in 3 seconds..."};
    EXPECT_EQ(console.lines().mid(0, 9), cycle + cycle + cycle);
}

struct HostCase {
    const char *name;
    QByteArray probe;
    QString expectedHost;
};

class HostChoiceTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostChoiceTest, TheProbeSendsEveryAttemptToLoopbackOnceItFindsAPi)
{
    ConsoleCapture console;
    QTemporaryFile probe;
    ASSERT_TRUE(probe.open());
    probe.write(GetParam().probe);
    probe.flush();
    const quint16 port = closedPort();
    MessageChannel channel;
    CanClient client(channel, {port, probe.fileName(), 20});
    int failures = 0;
    client.connect("127.0.0.2", [&] { return ++failures > 0; });
    ASSERT_TRUE(processEventsUntil([&] { return failures >= 1; }));
    probe.resize(0); // later probes find no marker; a chosen loopback host stays
    ASSERT_TRUE(processEventsUntil([&] { return failures >= 3; }));
    client.dispose();
    const QString expected =
        "connecting to " + GetParam().expectedHost + ":" + QString::number(port);
    EXPECT_EQ(countPrefix(console.lines(), "connecting to "), failures);
    EXPECT_EQ(countPrefix(console.lines(), expected), failures);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostChoiceTest,
                         ::testing::Values(HostCase{"OnAPi", "Raspberry Pi 3", "127.0.0.1"},
                                           HostCase{"Elsewhere", "Some PC", "127.0.0.2"}),
                         [](const auto &p) { return std::string(p.param.name); });

// The configured host is taken as it is, even on a Pi, and the configured port with it.
TEST(CanClientConfigTest, TheRegistryEntryConnectsToTheConfiguredGateway)
{
    ConsoleCapture console;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Config config;
    config.gateway.host = QStringLiteral("127.0.0.1");
    config.gateway.port = server.serverPort();
    Registry registry;
    registry.overrideWith(configProvider,
                          [config](ProviderRef &) { return std::make_unique<Config>(config); });
    CanClient &client = registry.read(canClientProvider);
    ASSERT_TRUE(processEventsUntil([&] { return client.isConnected(); }));
    EXPECT_TRUE(
        console.lines().contains("Connected to 127.0.0.1:" + QString::number(server.serverPort())));
    registry.teardown();
}

// A connected client and the server's end of its connection.
class ConnectedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        rig = std::make_unique<ClientRig>(quietOptions(server.serverPort()));
        rig->client.connect("127.0.0.1", [] { return true; });
        ASSERT_TRUE(processEventsUntil([&] { return server.hasPendingConnections(); }));
        peer = server.nextPendingConnection();
        ASSERT_TRUE(processEventsUntil([&] { return rig->client.isConnected(); }));
        target = "127.0.0.1:" + QString::number(server.serverPort());
    }
    void send(const QByteArray &bytes)
    {
        peer->write(bytes);
        peer->flush();
    }

    ConsoleCapture console;
    QTcpServer server;
    std::unique_ptr<ClientRig> rig;
    QTcpSocket *peer = nullptr;
    QString target;
};

TEST_F(ConnectedTest, ServerCloseEndsTheLinkAndTheClientComesBackAfterTheDelay)
{
    send("{\"evt\":\"rx\",\"id\":256,\"data\":\"00640032000004D2\"}\n{\"evt\":\"tx\"");
    ASSERT_TRUE(processEventsUntil([&] { return rig->received.size() == 1; }));
    send(",\"id\":257}\n{\"last\":true}"); // the tail is flushed at the end
    peer->disconnectFromHost();
    ASSERT_TRUE(processEventsUntil([&] { return server.hasPendingConnections(); }));
    ASSERT_TRUE(processEventsUntil([&] { return rig->client.isConnected(); }));
    rig->deliver();
    EXPECT_EQ(rig->received, (std::vector<std::string>{"{evt: rx, id: 256, data: 00640032000004D2}",
                                                       "{evt: tx, id: 257}", "{last: true}"}));
    EXPECT_EQ(console.lines(),
              (QStringList{"connecting to " + target, "Connected to " + target,
                           "Connection closed by server", "Retrying in 3 seconds...",
                           "connecting to " + target, "Connected to " + target}));
}

TEST_F(ConnectedTest, AConnectionResetIsAnErrorThenAnEndThenARetry)
{
    const linger hard{1, 0}; // close with RST
    ::setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                 sizeof hard);
    peer->abort();
    ASSERT_TRUE(
        processEventsUntil([&] { return countPrefix(console.lines(), "connecting to ") == 2; }));
    EXPECT_EQ(
        console.lines().mid(2, 4),
        (QStringList{"Connection error: Connection reset by peer", "Connection closed by server",
                     "Retrying in 3 seconds...", "connecting to " + target}))
        << console.lines().join('\n').toStdString();
}

TEST_F(ConnectedTest, ASocketErrorIsFollowedByTheEndOnceAndThenTheRetry)
{
    auto *socket = rig->client.findChild<QTcpSocket *>();
    ASSERT_NE(socket, nullptr);
    emit socket->errorOccurred(QAbstractSocket::NetworkError);
    EXPECT_FALSE(rig->client.isConnected());
    EXPECT_EQ(console.lines().size(), 3); // the end handler runs after this one has returned
    processEventsUntil([&] { return console.lines().size() >= 5; });
    ASSERT_GE(console.lines().size(), 5) << console.lines().join('\n').toStdString();
    EXPECT_TRUE(console.lines()[2].startsWith("Connection error: "));
    EXPECT_EQ(console.lines()[3], "Connection closed by server");
    EXPECT_EQ(console.lines()[4], "Retrying in 3 seconds...");
    EXPECT_EQ(countPrefix(console.lines(), "Connection closed by server"), 1);
}

TEST_F(ConnectedTest, DisposeDuringTheRetryDelayStopsTheLoop)
{
    peer->disconnectFromHost();
    ASSERT_TRUE(processEventsUntil([&] { return !rig->client.isConnected(); }));
    rig->client.dispose();
    processEventsUntil([] { return false; }, 150); // several retry delays
    EXPECT_EQ(countPrefix(console.lines(), "connecting to "), 1);
    EXPECT_FALSE(server.hasPendingConnections());
}

TEST_F(ConnectedTest, AFullBacklogPausesReadingUntilTheSubscribersCatchUp)
{
    // Hold the channel's deliveries back, as a display too busy to decode would.
    struct Hold : QObject {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() < QEvent::User || !holding)
                return false;
            held = event->type();
            return true;
        }
        bool holding = true;
        QEvent::Type held = QEvent::None;
    } hold;
    rig->channel.installEventFilter(&hold);

    const QByteArray line = "{\"evt\":\"rx\",\"id\":256,\"data\":\"00640032000004D2\"}\n";
    QByteArray burst;
    for (int i = 0; i < 300000; ++i) // 15 MB: more than the kernel's buffers hold
        burst += line;
    peer->write(burst);
    processEventsUntil([] { return false; }, 300);
    EXPECT_LE(rig->channel.pendingCount(),
              CanClient::kMaxBacklog + CanClient::kReadChunk / line.size() + 1);
    EXPECT_GT(peer->bytesToWrite(), 0); // the gateway is held back by TCP

    hold.holding = false;
    ASSERT_NE(hold.held, QEvent::None);
    QCoreApplication::postEvent(&rig->channel, new QEvent(hold.held));
    ASSERT_TRUE(processEventsUntil([&] {
        return rig->received.size() > size_t(20 * CanClient::kMaxBacklog);
    })) << rig->received.size()
        << " received; reading never resumed";
    EXPECT_EQ(rig->received.front(), "{evt: rx, id: 256, data: 00640032000004D2}");
}

TEST_F(ConnectedTest, AfterDisposeArrivingLinesMeetTheClosedChannel)
{
    rig->client.dispose();
    send("{\"a\":1}\n"); // the gateway has not yet seen the end of our sending side
    ASSERT_TRUE(processEventsUntil([&] { return console.lines().size() >= 3; }));
    EXPECT_EQ(console.lines()[2], "JSON parsing error: Cannot add event after closing");
    rig->deliver();
    EXPECT_TRUE(rig->received.empty());
}

} // namespace
} // namespace kestrow
