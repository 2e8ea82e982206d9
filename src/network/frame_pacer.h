#pragma once

#include "gateway/status_frame.h"

#include <QTimer>

#include <functional>
#include <optional>

namespace kestrow {

/// Hands on status frames: each one at once when the rate is 0, else the newest one at an even
/// pace of `rateHz`, and nothing on a tick that has no new frame (a stale value is never sent
/// again as if fresh).
class FramePacer {
public:
    using Deliver = std::function<void(const StatusFrame &)>;

    FramePacer(double rateHz, Deliver deliver);

    void offer(const StatusFrame &frame);
    /// Forgets a held frame (the link stopped being live).
    void drop() { m_pending.reset(); }
    /// What the timer runs; tests call it directly.
    void tick();

private:
    Deliver m_deliver;
    QTimer m_timer;
    std::optional<StatusFrame> m_pending;
    bool m_everyFrame;
};

} // namespace kestrow
