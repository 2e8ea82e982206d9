#pragma once

#include <cstdint>

namespace kestrow::clock {

/// Milliseconds on a clock that never jumps (since the machine started).
std::int64_t steadyMs();
/// Milliseconds since 1970, UTC.
std::int64_t utcMs();

/// While one is alive on a thread, both clocks answer there the time at which it began: the
/// consumers of one gateway message agree on its time, and the clock is read once for them all
/// rather than once each. Held times nest; the outermost one counts. Keep it to work that takes
/// no time of its own (no waiting, no event loop).
class HeldTime {
public:
    HeldTime();
    ~HeldTime();
    HeldTime(const HeldTime &) = delete;
    HeldTime &operator=(const HeldTime &) = delete;

private:
    bool m_outermost;
};

} // namespace kestrow::clock
