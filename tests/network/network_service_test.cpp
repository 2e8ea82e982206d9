/*
 * Checks which parts of the network service start for a given configuration, and that status
 * frames from the gateway's taps leave as UDP sentences only while the link is live. Each test
 * builds its own Registry; where it needs its own configuration, it overrides configProvider
 * before the first read of networkProvider, because that read builds the service. A loopback
 * QUdpSocket, the publisher's counter or the captured console then shows what came out. A
 * publisher that did not start is seen as a null udp() or mqtt().
 */
#include "core/config.h"
#include "gateway/gateway_taps.h"
#include "network/network_service.h"
#include "network/udp_publisher.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QUdpSocket>

#include <functional>

namespace kestrow {
namespace {

using testing::processEventsUntil;

// The entry as main creates it: the configuration from its entry, the frames and the link's
// changes from the gateway's taps.
TEST(NetworkService, SendsTheSentencesOfTheTapsWhileTheLinkIsLive)
{
    // Port 0 lets the system pick a free port, and localPort() hands it to the configuration, so
    // no fixed port can be taken already.
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    Config config;
    config.udp.enabled = true;
    config.udp.target = QStringLiteral("127.0.0.1");
    config.udp.port = receiver.localPort();
    // At rate 0 a frame goes out at once, without waiting for a tick.
    config.udp.rateHz = 0;
    Registry registry;
    // The lambda holds a copy of config, so a change to the local after this line would not reach
    // the service.
    registry.overrideWith(configProvider,
                          [config](ProviderRef &) { return std::make_unique<Config>(config); });
    NetworkService &network = registry.read(networkProvider);
    ASSERT_NE(network.udp(), nullptr);
    EXPECT_EQ(network.mqtt(), nullptr);
    auto &taps = registry.read(gatewayTapsProvider);
    taps.statusFrames.notify(stampedFrame(1, 2, 3)); // not live yet
    taps.linkChanges.notify(LinkState{LinkState::Kind::Live, 0});
    taps.statusFrames.notify(stampedFrame(4, 5, 6));
    taps.linkChanges.notify(LinkState{LinkState::Kind::Silent, 2});
    taps.statusFrames.notify(stampedFrame(7, 8, 9));
    ASSERT_TRUE(processEventsUntil([&] { return receiver.hasPendingDatagrams(); }));
    // The three frames differ in each value, so the text tells which one got through: (4, 5, 6)
    // gives 5,4,6.0, because the sentence puts tension before speed.
    EXPECT_EQ(receiver.receiveDatagram().data(), "$WIWNC,1,5,4,6.0*5C\r\n");
    // The count also covers the third frame, whose datagram could still be on its way when the
    // first is read.
    EXPECT_EQ(network.udp()->sender().sent(), 1u);
    registry.teardown();
}

// One row: edit changes a configuration that has both UDP and MQTT enabled, and udp says whether
// the UDP publisher must still exist. MQTT has no such flag because each row must leave it off.
struct OffCase {
    const char *name;
    std::function<void(Config &)> edit;
    bool udp;
    QString line; // the one console line the service writes; empty: none
};

class FeaturesOff : public ::testing::TestWithParam<OffCase> {};

// A feature that cannot start stays off, says so once, and the rest works; nothing reaches the
// publisher that did not start (it once took the display down a moment after its start).
TEST_P(FeaturesOff, LeaveTheRestRunning)
{
    // Capture starts before the service is read, since its lines are written while it is being
    // built.
    testing::ConsoleCapture console;
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    Config config;
    config.udp.enabled = true;
    config.udp.target = QStringLiteral("127.0.0.1");
    config.udp.port = receiver.localPort();
    config.udp.rateHz = 0;
    config.mqtt.enabled = true;
    // Runs after the working values are set and before the override copies config, so a row states
    // only what it changes.
    GetParam().edit(config);
    Registry registry;
    registry.overrideWith(configProvider,
                          [config](ProviderRef &) { return std::make_unique<Config>(config); });
    NetworkService &network = registry.read(networkProvider);
    EXPECT_EQ(network.mqtt(), nullptr);
    EXPECT_EQ(network.udp() != nullptr, GetParam().udp);
    const QStringList lines = console.lines().filter(QRegularExpression("^(MQTT|UDP)"));
    QStringList expected;
    if (!GetParam().line.isEmpty())
        expected.append(GetParam().line);
    // List equality counts order, so the MQTT line must come before the UDP start line.
    if (GetParam().udp)
        expected.append("UDP sentences to 127.0.0.1:" + QString::number(receiver.localPort()));
    EXPECT_EQ(lines, expected) << console.lines().join('\n').toStdString();
    registry.teardown();
}

// The last argument makes each row's name part of its test's name, so the names must be unique and
// use only letters, digits and underscores. A refused winch id stops both publishers; the id is
// part of the sentences and of the topics.
INSTANTIATE_TEST_SUITE_P(
    NetworkService, FeaturesOff,
    ::testing::Values(
        OffCase{"missing_ca", [](Config &c) { c.mqtt.caFile = "/nonexistent/ca.crt"; }, true,
                "MQTT not started: CA file /nonexistent/ca.crt: No such file or directory"},
        OffCase{"user_name_the_library_refuses",
                [](Config &c) { c.mqtt.username = QString::fromUtf8("winch\xc2\x85"); }, true,
                "MQTT not started: the user name: Malformed UTF-8"},
        OffCase{"prefix_the_library_refuses",
                [](Config &c) { c.mqtt.topicPrefix = QString::fromUtf8("ship\xef\xbf\xbf"); }, true,
                QString::fromUtf8("MQTT not started: the topic ship\xef\xbf\xbf/1/state: "
                                  "Malformed UTF-8")},
        OffCase{"password_file_missing",
                [](Config &c) { c.mqtt.passwordFile = "/nonexistent/pass"; }, true,
                "MQTT not started: password file /nonexistent/pass refused: No such file or "
                "directory"},
        // The configuration's line already said why; the service stays silent.
        OffCase{"refused_broker_key", [](Config &c) { c.mqtt.held = true; }, true, {}},
        OffCase{"refused_udp_target",
                [](Config &c) {
                    // MQTT is held here too, because the test body expects a null mqtt() in each
                    // row.
                    c.udp.held = true;
                    c.mqtt.held = true;
                },
                false,
                {}},
        OffCase{"refused_winch_id", [](Config &c) { c.winch.idRefused = true; }, false, {}}),
    [](const auto &c) { return std::string(c.param.name); });

TEST(NetworkService, WithoutUdpAndMqttItCreatesNothing)
{
    Registry registry;
    NetworkService &network = registry.read(networkProvider);
    EXPECT_EQ(network.udp(), nullptr);
    EXPECT_EQ(network.mqtt(), nullptr);
    // isCreated only asks; reading the provider here would create the taps and spoil the check.
    EXPECT_FALSE(registry.isCreated(gatewayTapsProvider));
}

} // namespace
} // namespace kestrow
