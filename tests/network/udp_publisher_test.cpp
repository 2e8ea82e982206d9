/*
 * Checks the UDP side on the local machine: when UdpPublisher turns a status frame into a
 * datagram, and which targets UdpSender can open. The fixture binds a receiver and points the
 * configuration at its port; a test may still change m_udp before it builds its publisher. Frames
 * and link changes go in by direct calls, without a registry.
 */
#include "network/udp_publisher.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace kestrow {
namespace {

using testing::ConsoleCapture;
using testing::processEventsUntil;

class UdpSentences : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_receiver.bind(QHostAddress::LocalHost, 0));
        m_udp.enabled = true;
        m_udp.target = QStringLiteral("127.0.0.1");
        m_udp.port = m_receiver.localPort();
        m_udp.rateHz = 0;
        m_winch.id = QStringLiteral("7");
    }
    // Empties the socket, so a datagram is returned only once and callers must add up the results
    // of repeated calls.
    QStringList received()
    {
        QStringList out;
        while (m_receiver.hasPendingDatagrams())
            out.append(QString::fromLatin1(m_receiver.receiveDatagram().data()));
        return out;
    }
    QUdpSocket m_receiver;
    UdpConfig m_udp;
    WinchConfig m_winch;
};

TEST_F(UdpSentences, EachFrameOfALiveLinkIsOneDatagramAndNoneGoesOutOtherwise)
{
    UdpPublisher publisher(m_udp, m_winch);
    publisher.statusFrame({0, 100, 2000, 30}); // waiting for the link: nothing
    publisher.setLinkLive(true);
    publisher.statusFrame({0, 101, 2001, 31});
    publisher.statusFrame({0, 102, 2002, 32});
    publisher.setLinkLive(false);
    publisher.statusFrame({0, 103, 2003, 33});
    // Datagrams may arrive one by one, so the loop below collects until there are two. Its own
    // result is ignored, since the comparison after it fails with the actual text if one is
    // missing.
    ASSERT_TRUE(processEventsUntil([this] { return m_receiver.hasPendingDatagrams(); }));
    QStringList got;
    processEventsUntil([&] {
        got += received();
        return got.size() >= 2;
    });
    EXPECT_EQ(got, (QStringList{"$WIWNC,7,2001,101,31.0*5C\r\n", "$WIWNC,7,2002,102,32.0*5F\r\n"}));
    EXPECT_EQ(publisher.sender().sent(), 2u);
}

// At 50 Hz a tick comes every 20 ms. No events are processed between the two frames, so the second
// replaces the first before a tick can run.
TEST_F(UdpSentences, AtARateTheNewestFrameGoesOutAtTheNextTick)
{
    m_udp.rateHz = 50;
    UdpPublisher publisher(m_udp, m_winch);
    publisher.setLinkLive(true);
    publisher.statusFrame({0, 1, 10, 0});
    publisher.statusFrame({0, 2, 20, 0});
    QStringList got;
    ASSERT_TRUE(processEventsUntil([&] {
        got += received();
        return !got.isEmpty();
    }));
    EXPECT_TRUE(got.front().startsWith("$WIWNC,7,20,2,0.0*")) << got.front().toStdString();
}

// Only opening is tested and nothing is sent. The capture is made first so that it sees the line
// written while the bad sender is constructed.
TEST(UdpSender, BroadcastAndMulticastTargetsOpenAndABadOneSaysSo)
{
    ConsoleCapture console;
    EXPECT_TRUE(UdpSender(QStringLiteral("255.255.255.255"), 6224, 1).isOpen());
    EXPECT_TRUE(UdpSender(QStringLiteral("239.192.0.1"), 6224, 4).isOpen());
    const UdpSender bad(QStringLiteral("not.an.address"), 6224, 1);
    EXPECT_FALSE(bad.isOpen());
    EXPECT_TRUE(console.lines().contains("UDP: not an IPv4 address: not.an.address"))
        << console.lines().join('\n').toStdString();
}

} // namespace
} // namespace kestrow
