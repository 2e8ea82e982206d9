#pragma once

#include <array>
#include <cstdint>

namespace kestrow {

/// The status-frame rate over the last 10 s, against the rate the wire's factor of safety asks
/// for. Pure: the caller gives the times (steady milliseconds). The warning is judged only once
/// the link has been live for a whole window, and once raised it stays until the rate has held
/// for another 10 s. Fixed memory: frames are counted in 100 ms slots.
class RecordingRate {
public:
    static constexpr std::int64_t kWindowMs = 10000;

    void frame(std::int64_t nowMs);
    void setLive(bool live, std::int64_t nowMs);
    /// Judges the warning at this time against needed Hz (0: nothing is needed).
    void evaluate(std::int64_t nowMs, double neededHz);

    /// Frames per second over the window that ends now.
    double rate(std::int64_t nowMs) const;
    bool warning() const { return m_warning; }
    /// The rate when the warning was last judged.
    double shownRate() const { return m_shownRate; }

private:
    static constexpr int kSlots = 100;
    static constexpr std::int64_t kSlotMs = kWindowMs / kSlots;

    std::array<std::int64_t, kSlots> m_slotEpoch{};
    std::array<int, kSlots> m_count{};
    bool m_live = false;
    std::int64_t m_liveSince = 0;
    bool m_warning = false;
    std::int64_t m_heldSince = -1;
    double m_shownRate = 0;
};

} // namespace kestrow
