#pragma once

#include "gateway/link_state.h"
#include "gateway/message_channel.h"
#include "gateway/winch_feed.h"

#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrow {

class CanClient;
struct GatewayTaps;

/// The gateway's feed: each message of the client in its text form with its decoded status
/// frame, and the link judged from the client's connection, the frames and the passing of time.
class GatewayFeed : public WinchFeed {
public:
    /// Reads canClientProvider (which starts the connection), gatewayTapsProvider (each raw
    /// line goes to its lines) and linkClockProvider.
    explicit GatewayFeed(ProviderRef &ref);
    ~GatewayFeed() override;

    void refreshLink() override;

    /// Lets go of the client's messages and signals and stops the timer.
    void dispose();

private:
    void _handleMessage(const Message &message);

    LinkClock m_clock;
    LinkTimes m_times;
    QTimer m_timer;
    QMetaObject::Connection m_linkUp;
    QMetaObject::Connection m_linkDown;
    ChannelSubscription m_subscription;
    std::string m_text;                // reused for each message's text form
    std::vector<std::uint8_t> m_bytes; // reused for each payload
    std::string m_error;
};

} // namespace kestrow
