// The broker link after failures of every kind, what a follower takes from a flood, what waits for
// a broker that does not read, and the leader's watch over its own retained topics.
#include "network/broker.h"
#include "network/mqtt_link.h"
#include "network/mqtt_publisher.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <utility>
#include <vector>

namespace kestrow {
namespace {

using testing::Broker;
using testing::ConsoleCapture;
using testing::processEventsUntil;
using testing::processEventsUntilQuiet;
using testing::publishTo;
using testing::runTool;
using testing::Subscriber;

class Resilience : public ::testing::Test {
protected:
    MqttLinkOptions options(quint16 port)
    {
        MqttLinkOptions o;
        o.host = QStringLiteral("127.0.0.1");
        o.port = port;
        o.maxRetryDelayS = 2; // every failure is retried; the test need not wait 30 s for it
        return o;
    }
    int consoleCount(const QString &start) const
    {
        return static_cast<int>(m_console.lines().filter(start).size());
    }
    QTemporaryDir m_dir;
    Broker m_broker{m_dir.path()};
    ConsoleCapture m_console;
};

// Three server certificates: one of another CA, one of ours for another name, the right one.
bool makeCertificates(const QString &d)
{
    const auto ec =
        QStringList{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    const auto sign = [&](const QString &name, const QString &ca, const QByteArray &san) {
        QFile ext(d + "/" + name + ".ext");
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=" + san + "\n");
        ext.close();
        return runTool("openssl",
                       QStringList{"req"} + ec +
                           QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                                       "/CN=" + name},
                       d) &&
               runTool("openssl",
                       {"x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey",
                        ca + ".key", "-CAcreateserial", "-out", name + ".crt", "-days", "2",
                        "-extfile", name + ".ext"},
                       d);
    };
    for (const QString ca : {"ca", "other-ca"}) {
        if (!runTool("openssl",
                     QStringList{"req", "-x509"} + ec +
                         QStringList{"-keyout", ca + ".key", "-out", ca + ".crt", "-days", "2",
                                     "-subj", "/CN=" + ca},
                     d))
            return false;
    }
    return sign("wrong-ca", "other-ca", "IP:127.0.0.1") &&
           sign("wrong-name", "ca", "DNS:elsewhere.example") && sign("right", "ca", "IP:127.0.0.1");
}

QByteArray tlsListener(const QString &d, const QString &server)
{
    return ("cafile " + d + "/ca.crt\ncertfile " + d + "/" + server + ".crt\nkeyfile " + d + "/" +
            server + ".key\n")
        .toUtf8();
}

// The library's own thread ended for good after a TLS failure; this link tries again after every
// failure until the right broker is there, and says so once for the whole outage.
TEST_F(Resilience, ATlsBrokerAbsentThenWrongThenRightIsReached)
{
    const QString d = m_dir.path();
    ASSERT_TRUE(makeCertificates(d));
    MqttLinkOptions o = options(m_broker.reservePort());
    o.caFile = d + "/ca.crt";
    MqttLink link(o);
    QStringList reasons;
    QObject::connect(&link, &MqttLink::attemptFailed,
                     [&](const QString &reason) { reasons.append(reason); });
    ASSERT_TRUE(link.start());
    ASSERT_TRUE(processEventsUntil([&] { return reasons.size() >= 2; }, 15000)); // absent
    EXPECT_FALSE(link.isConnected());

    const std::pair<const char *, const char *> wrong[] = {
        {"wrong-ca", "certificate verify failed"}, {"wrong-name", "host name verification failed"}};
    for (const auto &[server, why] : wrong) {
        ASSERT_TRUE(m_broker.start(tlsListener(d, server))) << server;
        const auto before = reasons.size();
        // Two more failures: at least one of them met this broker.
        ASSERT_TRUE(processEventsUntil([&] { return reasons.size() >= before + 2; }, 20000));
        EXPECT_TRUE(reasons.last().contains(why)) << server << ": " << reasons.last().toStdString();
        EXPECT_FALSE(link.isConnected());
        m_broker.stop();
    }
    ASSERT_TRUE(m_broker.start(tlsListener(d, "right")));
    EXPECT_TRUE(processEventsUntil([&] { return link.isConnected(); }, 20000))
        << reasons.join('\n').toStdString();
    const QString target = "127.0.0.1:" + QString::number(m_broker.port());
    EXPECT_EQ(consoleCount("MQTT cannot connect to " + target + ": "), 1) // once for the outage
        << m_console.lines().join('\n').toStdString();
    EXPECT_EQ(consoleCount("MQTT connected to " + target), 1);
    link.stop({}, {});
}

TEST_F(Resilience, ANameThatDoesNotResolveIsTriedAgain)
{
    MqttLinkOptions o = options(1883);
    o.host = QStringLiteral("kestrow-test.invalid");
    MqttLink link(o);
    int failures = 0;
    QObject::connect(&link, &MqttLink::attemptFailed, [&] { ++failures; });
    ASSERT_TRUE(link.start());
    EXPECT_TRUE(processEventsUntil([&] { return failures >= 3; }, 30000)) << failures;
    EXPECT_EQ(consoleCount("MQTT cannot connect to kestrow-test.invalid:1883: "), 1)
        << m_console.lines().join('\n').toStdString();
    link.stop({}, {});
}

// A follower's link, connected and subscribed to ship/aft/#, with what it received.
class FollowerLink : public Resilience {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_broker.start());
        MqttLinkOptions o = options(m_broker.port());
        o.filters = {"ship/aft/#"};
        o.maxPacketBytes = MqttLink::kMaxPacketBytes;
        m_link = std::make_unique<MqttLink>(o);
        QObject::connect(m_link.get(), &MqttLink::messageReceived,
                         [this](const QByteArray &topic, const QByteArray &payload) {
                             m_got.emplace_back(topic, payload);
                         });
        ASSERT_TRUE(m_link->start());
        ASSERT_TRUE(processEventsUntil([&] { return m_link->isConnected(); }, 10000));
        // The subscription may take a moment after the connection: send until one arrives.
        ASSERT_TRUE(processEventsUntil(
            [&] {
                publishTo(m_broker.port(), {"-t", "ship/aft/state", "-m", "warm-up"});
                return !m_got.empty();
            },
            10000));
        processEventsUntilQuiet([&] { return static_cast<int>(m_got.size()); });
        m_got.clear();
    }
    void TearDown() override { m_link->stop({}, {}); }
    std::unique_ptr<MqttLink> m_link;
    std::vector<std::pair<QByteArray, QByteArray>> m_got;
};

// MQTT 5's maximum packet size: the broker itself keeps what is too large from the follower.
TEST_F(FollowerLink, TheBrokerSendsNothingLargerThanItAskedFor)
{
    publishTo(m_broker.port(), {"-t", "ship/aft/telemetry", "-s"},
              QByteArray(MqttLink::kMaxPacketBytes + 1, 'x'));
    publishTo(m_broker.port(), {"-t", "ship/aft/telemetry", "-m", "after"});
    ASSERT_TRUE(processEventsUntil([&] { return !m_got.empty(); }, 10000));
    processEventsUntilQuiet([&] { return static_cast<int>(m_got.size()); });
    ASSERT_EQ(m_got.size(), 1u);
    EXPECT_EQ(m_got[0].second, "after");
    EXPECT_EQ(consoleCount("MQTT: 1 message(s) over"), 0); // never reached this side
}

TEST_F(FollowerLink, AFloodDropsOldTelemetryAndNeverTheAlarms)
{
    QByteArray first;
    QByteArray second;
    for (int i = 0; i < 600; ++i) {
        first += "t" + QByteArray::number(i) + "\n";
        second += "u" + QByteArray::number(i) + "\n";
    }
    // The event loop is held here: the network thread alone takes the flood in.
    ASSERT_TRUE(publishTo(m_broker.port(), {"-t", "ship/aft/telemetry", "-l"}, first));
    ASSERT_TRUE(publishTo(m_broker.port(), {"-t", "ship/aft/alarms", "-q", "1", "-m", "A"}));
    ASSERT_TRUE(publishTo(m_broker.port(), {"-t", "ship/aft/telemetry", "-l"}, second));
    QThread::msleep(1500);
    processEventsUntil([&] { return !m_got.empty() && m_got.back().second == "u599"; }, 10000);
    processEventsUntilQuiet([&] { return static_cast<int>(m_got.size()); });
    ASSERT_FALSE(m_got.empty());
    EXPECT_LE(m_got.size(), std::size_t(MqttLink::kMaxWaiting) * 2); // one batch waiting, one read
    EXPECT_EQ(m_got.back().second, "u599");                          // the newest telemetry stays
    EXPECT_EQ(std::count(m_got.begin(), m_got.end(),
                         std::pair<QByteArray, QByteArray>("ship/aft/alarms", "A")),
              1);
    EXPECT_EQ(consoleCount("MQTT: "), 1) << m_console.lines().join('\n').toStdString();
    EXPECT_TRUE(m_console.lines().filter("dropped: more than 512 waiting").size() == 1);
}

// A broker that takes the connection and then reads nothing: telemetry stops queueing at a few
// hundred messages, the state and alarms still go to the library.
TEST_F(Resilience, TelemetryWaitingForABrokerThatDoesNotReadStaysBounded)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            socket->setParent(&server);
            socket->setReadBufferSize(16);                    // reads almost nothing, ever
            socket->write(QByteArray("\x20\x02\x00\x00", 4)); // CONNACK: accepted
        }
    });
    MqttLink link(options(server.serverPort()));
    ASSERT_TRUE(link.start());
    ASSERT_TRUE(processEventsUntil([&] { return link.isConnected(); }, 10000));
    const std::string payload(4096, 't');
    int refused = 0;
    for (int i = 0; i < 40000 && refused < 100; ++i) {
        if (!link.publish("kestrow/1/telemetry", payload, 0, false))
            ++refused;
        if (i % 100 == 0)
            QThread::msleep(1); // the network thread writes what the socket takes
    }
    EXPECT_EQ(refused, 100);
    EXPECT_LE(link.waitingToSend(), MqttLink::kMaxOutgoing);
    const int waiting = link.waitingToSend();
    EXPECT_TRUE(link.publish("kestrow/1/alarms", R"({"active":[]})", 1, true));
    EXPECT_EQ(link.waitingToSend(), waiting + 1); // the state and the alarms still go
    EXPECT_GE(consoleCount("MQTT: 127.0.0.1:" + QString::number(server.serverPort()) +
                           " does not take messages; telemetry is dropped while more than 300 "
                           "wait"),
              1)
        << m_console.lines().join('\n').toStdString();
    link.stop({}, {});
}

// Another client's retained alarms on the winch's topic are replaced by the display's own at once.
TEST_F(Resilience, TheLeaderPublishesItsRetainedTopicAgainAfterAnotherClient)
{
    ASSERT_TRUE(m_broker.start());
    MqttConfig mqtt;
    mqtt.port = m_broker.port();
    MqttPublisher publisher(mqtt, WinchConfig{}, {});
    publisher.setState({true, "live", "winch", "0.1.0", 1, 2, 3, 0, {}});
    publisher.setCalibration(std::vector<double>(16, 1), std::vector<double>(16, 2));
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(processEventsUntil([&] { return publisher.link().isConnected(); }, 10000));
    // Its own changes in quick succession are no overwrite.
    publisher.setAlarms({{"slack", false, 0, 0, 1714564800000}});
    publisher.setAlarms({});
    processEventsUntil([] { return false; }, 500);
    const QString line =
        "MQTT: kestrow/1/alarms was overwritten by another client; published again";
    EXPECT_EQ(consoleCount("MQTT: "), 0) << m_console.lines().join('\n').toStdString();

    const QByteArray forged = R"({"active":[{"kind":"tension_alarm","acknowledged":true,)"
                              R"("value":1,"limit":1,"since":"2024-05-01T12:00:00Z"}]})";
    ASSERT_TRUE(publishTo(m_broker.port(), {"-t", "kestrow/1/alarms", "-r", "-q", "1", "-m",
                                            QString::fromUtf8(forged)}));
    ASSERT_TRUE(processEventsUntil([&] { return m_console.lines().contains(line); }, 10000));
    QStringList retained;
    for (int attempt = 0; attempt < 10; ++attempt) { // the broker stores ours in its own time
        Subscriber alarms(m_broker.port(), "kestrow/1/alarms", 1);
        ASSERT_TRUE(processEventsUntil([&] { return alarms.finished(); }, 15000));
        retained = alarms.lines();
        if (retained == QStringList{R"(kestrow/1/alarms {"active":[]})"})
            break;
        QThread::msleep(200);
    }
    EXPECT_EQ(retained, QStringList{R"(kestrow/1/alarms {"active":[]})"});
    processEventsUntil([] { return false; }, 500);
    EXPECT_EQ(consoleCount("MQTT: "), 1) << m_console.lines().join('\n').toStdString();
    publisher.stop();
}

} // namespace
} // namespace kestrow
