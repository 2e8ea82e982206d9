#pragma once

#include "models/link_state.h"
#include "models/winch_data.h"
#include "providers/registry.h"
#include "providers/state_notifier.h"
#include "services/can_client.h"
#include "services/message_channel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrow {

class LinkStateNotifier;

/// Turns the gateway's messages into WinchData records: each message's text form enters the
/// log, a status frame sets speed, tension and depth, and the record is published once more at
/// the end. A message gives two or three notifications, all within one turn of the event loop.
class WinchDataNotifier : public StateNotifier<WinchData> {
public:
    /// Reads canClientProvider and linkStateProvider once and subscribes to the client's
    /// messages. Each decoded status frame is reported to the link state.
    explicit WinchDataNotifier(ProviderRef &ref);

    /// Cancels the subscription, then drops the listeners.
    void dispose() override;

private:
    void _handleMessage(const Message &message);
    void decodeFrame(const Message &message);

    ProviderRef &m_ref;
    LinkStateNotifier *m_link = nullptr;
    ChannelSubscription m_subscription;
    std::string m_text;                // reused for each message's text form
    std::vector<std::uint8_t> m_bytes; // reused for each payload
    std::string m_error;
};

/// What the program taps from the gateway path for the history: each raw line as received and
/// each decoded status frame. Set once at start-up, before the notifier is created.
struct GatewayTaps {
    std::function<void(std::string_view line)> line;
    std::function<void(double speed, double tension, double depth)> statusFrame;
    std::function<void(const LinkState &state)> link; // each change of the link's state
};
void setGatewayTaps(GatewayTaps taps);

extern const ValueProvider<CanClient> canClientProvider;
extern const NotifierProvider<WinchDataNotifier> winchDataProvider;

} // namespace kestrow
