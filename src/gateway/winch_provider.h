#pragma once

#include "core/registry.h"
#include "core/state_notifier.h"
#include "gateway/status_frame.h"
#include "gateway/winch_data.h"

namespace kestrow {

class LinkStateNotifier;
struct GatewayTaps;

/// Turns the feed's messages into WinchData records: each message's text form enters the
/// log, a status frame sets speed, tension and depth (after the taps have seen it), and the
/// record is published once more at the end. A message gives two or three notifications, all
/// within one turn of the event loop.
class WinchDataNotifier : public StateNotifier<WinchData> {
public:
    /// Joins winchFeedProvider's messages, and hands each change of linkStateProvider and each
    /// status frame to the gateway's taps.
    explicit WinchDataNotifier(ProviderRef &ref);

    /// Cancels the subscriptions, then drops the listeners.
    void dispose() override;

private:
    void _handleMessage(const QString &text, const StatusFrame *frame);

    GatewayTaps *m_taps = nullptr;
    Subscription m_messages;
};

extern const NotifierProvider<WinchDataNotifier> winchDataProvider;

} // namespace kestrow
