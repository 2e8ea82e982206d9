#pragma once

#include <cstdint>

namespace kestrow {

/// One decoded status frame, stamped with the held time of the message that carried it (both
/// clocks read once for every consumer of that message), as the taps hand it on.
struct StatusFrame {
    std::int64_t utcMs = 0;
    double speed = 0;
    double tension = 0;
    double depth = 0;
    /// The wire in use's safe working and assumed breaking loads, which the network adds to
    /// what it publishes; 0: none (and always 0 on the taps).
    double swl = 0;
    double abl = 0;
    /// The same moment on the monotonic clock.
    std::int64_t steadyMs = 0;
};

/// A frame of these values stamped with the clocks' present (held) time.
StatusFrame stampedFrame(double speed, double tension, double depth);

} // namespace kestrow
