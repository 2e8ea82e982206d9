#pragma once

#include "core/registry.h"
#include "core/state_notifier.h"
#include "gateway/can_client.h"
#include "gateway/link_state.h"
#include "gateway/message_channel.h"
#include "gateway/winch_data.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrow {

class LinkStateNotifier;
struct GatewayTaps;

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

protected:
    /// For a record fed from elsewhere (a followed display's broker): subscribes to nothing.
    struct Unfed {};
    WinchDataNotifier(ProviderRef &ref, Unfed);

private:
    void _handleMessage(const Message &message);
    void decodeFrame(const Message &message);

    ProviderRef &m_ref;
    LinkStateNotifier *m_link = nullptr;
    GatewayTaps *m_taps = nullptr;
    ChannelSubscription m_subscription;
    std::string m_text;                // reused for each message's text form
    std::vector<std::uint8_t> m_bytes; // reused for each payload
    std::string m_error;
};

extern const NotifierProvider<WinchDataNotifier> winchDataProvider;

} // namespace kestrow
