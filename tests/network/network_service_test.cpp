#include "core/config.h"
#include "gateway/gateway_taps.h"
#include "network/network_service.h"
#include "network/udp_publisher.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace kestrow {
namespace {

using testing::processEventsUntil;

// The entry as main creates it: the configuration from its entry, the frames and the link's
// changes from the gateway's taps.
TEST(NetworkService, sends_the_sentences_of_the_taps_while_the_link_is_live)
{
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    Config config;
    config.udp.enabled = true;
    config.udp.target = QStringLiteral("127.0.0.1");
    config.udp.port = receiver.localPort();
    config.udp.rateHz = 0;
    Registry registry;
    registry.overrideWith(configProvider,
                          [config](ProviderRef &) { return std::make_unique<Config>(config); });
    NetworkService &network = registry.read(networkProvider);
    ASSERT_NE(network.udp(), nullptr);
    EXPECT_EQ(network.mqtt(), nullptr);
    auto &taps = registry.read(gatewayTapsProvider);
    taps.statusFrames.notify(1, 2, 3); // not live yet
    taps.linkChanges.notify(LinkState{LinkState::Kind::Live, 0});
    taps.statusFrames.notify(4, 5, 6);
    taps.linkChanges.notify(LinkState{LinkState::Kind::Silent, 2});
    taps.statusFrames.notify(7, 8, 9);
    ASSERT_TRUE(processEventsUntil([&] { return receiver.hasPendingDatagrams(); }));
    EXPECT_EQ(receiver.receiveDatagram().data(), "$WIWNC,1,5,4,6.0*5C\r\n");
    EXPECT_EQ(network.udp()->sender().sent(), 1u);
    registry.teardown();
}

TEST(NetworkService, without_udp_and_mqtt_it_creates_nothing)
{
    Registry registry;
    NetworkService &network = registry.read(networkProvider);
    EXPECT_EQ(network.udp(), nullptr);
    EXPECT_EQ(network.mqtt(), nullptr);
    EXPECT_FALSE(registry.isCreated(gatewayTapsProvider));
}

} // namespace
} // namespace kestrow
