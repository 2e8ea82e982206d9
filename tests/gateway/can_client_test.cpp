/*
 * Covers how the gateway client cuts bytes into messages, how it recognises its board, and which
 * host and port it tries. The framing tests call handleData() and handleEnd() directly, with no
 * socket, and then deliver the channel's queue by hand. The network tests aim at a loopback port
 * that refuses connections and count the failure callbacks, so the console lines give the order of
 * events. The last test gets its client from the registry and lets it reach a real local server.
 */
#include "client_rig.h"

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

using testing::ClientRig;
using testing::ConsoleCapture;
using testing::countPrefix;
using testing::processEventsUntil;
using testing::quietOptions;

// The reads are the pieces in which the bytes arrive, cut anywhere, even inside a character. The
// messages are compared in their text form, in order.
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
    // The end turns a tail without a terminator into a last line, then writes the two closing
    // console lines checked below.
    rig.client.handleEnd();
    EXPECT_TRUE(rig.received.empty()); // delivery comes on a later turn
    // Sends the channel's posted events now, without running the whole event loop.
    rig.deliver();
    EXPECT_EQ(rig.received, GetParam().published);
    EXPECT_EQ(countPrefix(console.lines(), "JSON parsing error: "), GetParam().parseErrors)
        << console.lines().join('\n').toStdString();
    // Taken from the end, since parsing errors may come before them.
    EXPECT_EQ(console.lines().mid(console.lines().size() - 2),
              (QStringList{"Connection closed by server", "Retrying in 3 seconds..."}));
}

// Longer than the client accepts for one line. It is fed in two reads, neither with a terminator
// before its end, so the client must drop both parts and still report one error.
const QByteArray kLongLine = "{\"t\":\"" + QByteArray(70000, 'x') + "\"}";

// A CR at the end of one read and the LF opening the next count as one terminator; counted as two
// they would give an empty line, which is an error, as the case with two LFs shows. The character
// cut after its first byte proves that reads are joined before the UTF-8 check. Of the bad lines
// among good ones, a list, a number and an unfinished object give one error each, and the lines
// after them still get through.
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

// Contents are bytes and not text, because one case holds invalid UTF-8 and another a zero byte.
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
    // The client opens the file by its name, so the bytes have to leave this object's buffer
    // first.
    file.flush();
    MessageChannel channel;
    const QString path =
        GetParam().contents.isEmpty() ? QStringLiteral("/nonexistent/model") : file.fileName();
    CanClient client(channel, {kGatewayPort, path, 20});
    EXPECT_EQ(client.isRaspberryPi(), GetParam().raspberryPi);
}

// The Pi case gives its length, 30 characters and a closing zero byte, because the text would
// otherwise end before the zero; the probe must put up with it. The marker is matched by case, and
// one invalid byte rejects the file even though the marker comes before it.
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
    // The system picks a free port, and closing the server leaves it with no listener, so a
    // connection there is refused at once and not left to time out.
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
    // Called once for each failed attempt. It returns false here and true in the host test, and
    // the client retries after both.
    rig.client.connect("127.0.0.1", [&] {
        ++failures;
        return false; // ignored
    });
    EXPECT_TRUE(console.lines().isEmpty()); // the probe is the first wait
    ASSERT_TRUE(processEventsUntil([&] { return failures >= 3; }));
    // Stops the loop before the lines are compared. Just the first nine are taken: three failures
    // of three lines each.
    rig.client.dispose();
    const QString target = "127.0.0.1:" + QString::number(port);
    const QStringList cycle{"connecting to " + target, "Connection failed: Connection refused",
                            "Retrying in 3 seconds..."};
    EXPECT_EQ(console.lines().mid(0, 9), cycle + cycle + cycle);
}

// The host asked for is a second loopback address, so a change to the usual one shows in the
// console while both refuse locally.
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
    // Emptied only after the first failure, so the first probe saw the marker. If the client
    // decided afresh at each attempt, the Pi case would go back to the host it was given.
    probe.resize(0); // later probes find no marker; a chosen loopback host stays
    ASSERT_TRUE(processEventsUntil([&] { return failures >= 3; }));
    client.dispose();
    const QString expected =
        "connecting to " + GetParam().expectedHost + ":" + QString::number(port);
    // The two counts together show that no attempt went elsewhere: as many attempts as failures,
    // and as many of those to the expected host.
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
    // Reading the provider is what starts the connection; the test does not call connect() itself.
    // The override must therefore be in place before it.
    CanClient &client = registry.read(canClientProvider);
    ASSERT_TRUE(processEventsUntil([&] { return client.isConnected(); }));
    EXPECT_TRUE(
        console.lines().contains("Connected to 127.0.0.1:" + QString::number(server.serverPort())));
    registry.teardown();
}

// A connected client and the server's end of its connection.
} // namespace
} // namespace kestrow
