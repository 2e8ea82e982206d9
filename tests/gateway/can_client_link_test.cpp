// The gateway client on a live loopback connection: ends, errors, retries, back-pressure and
// disposal.
#include "client_rig.h"

#include "support/console_capture.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace kestrow {
namespace {

using testing::ClientRig;
using testing::ConsoleCapture;
using testing::countPrefix;
using testing::processEventsUntil;
using testing::quietOptions;

// Starts each test with the client connected and the server's end in peer. By then the console
// holds two lines, the attempt and the success, which is why the tests look at index 2 onwards.
// Deliveries and retries need the event loop, so the tests wait with processEventsUntil().
class ConnectedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        // Built only once the server listens, because the options need its port; hence the
        // pointer.
        rig = std::make_unique<ClientRig>(quietOptions(server.serverPort()));
        rig->client.connect("127.0.0.1", [] { return true; });
        ASSERT_TRUE(processEventsUntil([&] { return server.hasPendingConnections(); }));
        peer = server.nextPendingConnection();
        // The server can see the connection before the client has handled its own side, so both
        // ends are waited for.
        ASSERT_TRUE(processEventsUntil([&] { return rig->client.isConnected(); }));
        target = "127.0.0.1:" + QString::number(server.serverPort());
    }
    // flush() hands the bytes to the system now instead of on a later turn of the event loop.
    void send(const QByteArray &bytes)
    {
        peer->write(bytes);
        peer->flush();
    }

    // Declared first, so it captures from before the client exists until after the client is
    // destroyed.
    ConsoleCapture console;
    QTcpServer server;
    std::unique_ptr<ClientRig> rig;
    // Owned by server, as Qt makes the accepted socket its child.
    QTcpSocket *peer = nullptr;
    QString target;
};

TEST_F(ConnectedTest, ServerCloseEndsTheLinkAndTheClientComesBackAfterTheDelay)
{
    // One whole line and the start of a second. Waiting for the first message makes sure the rest
    // arrives in a separate read, so the client has to join the halves.
    send("{\"evt\":\"rx\",\"id\":256,\"data\":\"00640032000004D2\"}\n{\"evt\":\"tx\"");
    ASSERT_TRUE(processEventsUntil([&] { return rig->received.size() == 1; }));
    send(",\"id\":257}\n{\"last\":true}"); // the tail is flushed at the end
    peer->disconnectFromHost();
    // The second pending connection is the retry. The console's 3 seconds is fixed text; the rig's
    // delay is 20 ms.
    ASSERT_TRUE(processEventsUntil([&] { return server.hasPendingConnections(); }));
    ASSERT_TRUE(processEventsUntil([&] { return rig->client.isConnected(); }));
    // Sends out whatever is still queued, so the comparison does not depend on timing.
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
    // Lingering switched on with a time of zero makes the close send a reset and not an orderly
    // end. It has to be set before abort() closes the socket.
    const linger hard{1, 0}; // close with RST
    ::setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                 sizeof hard);
    peer->abort();
    ASSERT_TRUE(
        processEventsUntil([&] { return countPrefix(console.lines(), "connecting to ") == 2; }));
    // Skips the two lines from SetUp. A reset produces the error line first, then the same end and
    // retry lines as an orderly close.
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
    // Raised by hand, so the connection itself is still up. The client must count as disconnected
    // at once, while the end is handled on a later turn: three lines now, five after the wait.
    emit socket->errorOccurred(QAbstractSocket::NetworkError);
    EXPECT_FALSE(rig->client.isConnected());
    EXPECT_EQ(console.lines().size(), 3); // the end handler runs after this one has returned
    processEventsUntil([&] { return console.lines().size() >= 5; });
    ASSERT_GE(console.lines().size(), 5) << console.lines().join('\n').toStdString();
    EXPECT_TRUE(console.lines()[2].startsWith("Connection error: "));
    EXPECT_EQ(console.lines()[3], "Connection closed by server");
    EXPECT_EQ(console.lines()[4], "Retrying in 3 seconds...");
    // Error and end both lead to the retry, so this guards against the end being handled twice.
    EXPECT_EQ(countPrefix(console.lines(), "Connection closed by server"), 1);
}

TEST_F(ConnectedTest, DisposeDuringTheRetryDelayStopsTheLoop)
{
    peer->disconnectFromHost();
    // Dispose has to fall inside the delay, so the test first waits until the client has noticed
    // the close.
    ASSERT_TRUE(processEventsUntil([&] { return !rig->client.isConnected(); }));
    rig->client.dispose();
    // The condition is never true, so the wait lasts its full 150 ms, about seven delays of 20 ms.
    // The one attempt counted below is SetUp's.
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
            // Swallows events of user-defined type, which carry the channel's deliveries, and lets
            // Qt's own events through. The type is kept so that such an event can be posted again
            // later.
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
    // The last read before the pause may overshoot the limit by one chunk's worth of lines, 48
    // bytes each, plus one line completed from the read before.
    EXPECT_LE(rig->channel.pendingCount(),
              CanClient::kMaxBacklog + CanClient::kReadChunk / line.size() + 1);
    // Bytes still in Qt's write buffer mean that the system's socket buffers are full.
    EXPECT_GT(peer->bytesToWrite(), 0); // the gateway is held back by TCP

    // Must come before the post, or the filter would swallow the new event as well. A single event
    // is enough to restart delivery of the queue.
    hold.holding = false;
    ASSERT_NE(hold.held, QEvent::None);
    QCoreApplication::postEvent(&rig->channel, new QEvent(hold.held));
    // Twenty times the backlog limit cannot come from the queue alone, so reading must have
    // resumed.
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
    // Index 2 is the first line after SetUp's two. The line still arrives and is valid JSON, but
    // adding it to the closed channel fails, which is reported under the parsing prefix; nothing
    // reaches the subscriber.
    ASSERT_TRUE(processEventsUntil([&] { return console.lines().size() >= 3; }));
    EXPECT_EQ(console.lines()[2], "JSON parsing error: Cannot add event after closing");
    rig->deliver();
    EXPECT_TRUE(rig->received.empty());
}

} // namespace
} // namespace kestrow
