#pragma once

#include "core/config.h"
#include "network/frame_pacer.h"
#include "network/udp_sender.h"

#include <string>

namespace kestrow {

/// Sends the winch sentence for each status frame (or the newest one at the configured rate)
/// while the gateway link is live; nothing while it is not, so that a logger never records a
/// stale value as a fresh one.
class UdpPublisher {
public:
    UdpPublisher(const UdpConfig &udp, const WinchConfig &winch);

    /// A decoded status frame; cheap: no allocation once warmed up.
    void statusFrame(const StatusFrame &frame);
    void setLinkLive(bool live);

    const UdpSender &sender() const { return m_sender; }

private:
    void send(const StatusFrame &frame);

    std::string m_talker;
    std::string m_id;
    UdpSender m_sender;
    FramePacer m_pacer;
    std::string m_sentence; // reused for every datagram
    bool m_live = false;
};

} // namespace kestrow
