/*
 * Counts frames in a ring of time slots and raises or clears a warning from their sum. Each slot
 * carries the epoch it was counted in, so old counts drop out by comparison and no timer has to
 * clear them.
 */
#include "wire/recording_rate.h"

#include <cmath>

namespace kestrow {

void RecordingRate::frame(std::int64_t nowMs)
{
    const std::int64_t epoch = nowMs / kSlotMs;
    const auto slot = static_cast<size_t>(epoch % kSlots);
    // At 12345 ms the epoch is 123 and the slot 23, last used by epoch 23 ten seconds earlier;
    // that old count must go first.
    if (m_slotEpoch[slot] != epoch) {
        m_slotEpoch[slot] = epoch;
        m_count[slot] = 0;
    }
    ++m_count[slot];
}

void RecordingRate::setLive(bool live, std::int64_t nowMs)
{
    if (live && !m_live)
        m_liveSince = nowMs;
    m_live = live;
}

double RecordingRate::rate(std::int64_t nowMs) const
{
    const std::int64_t newest = nowMs / kSlotMs;
    int frames = 0;
    for (size_t i = 0; i < kSlots; ++i)
        if (m_slotEpoch[i] > newest - kSlots && m_slotEpoch[i] <= newest)
            frames += m_count[i];
    return frames * 1000.0 / kWindowMs;
}

void RecordingRate::evaluate(std::int64_t nowMs, double neededHz)
{
    // A link that is not live records nothing by right; a young one has no whole window yet.
    if (neededHz <= 0 || !m_live || nowMs - m_liveSince < kWindowMs) {
        if (neededHz <= 0 || !m_live)
            m_warning = false;
        m_heldSince = -1;
        return;
    }
    const double now = rate(nowMs);
    if (now < neededHz) {
        m_warning = true;
        m_shownRate = now;
        m_heldSince = -1;
        return;
    }
    if (!m_warning)
        return;
    // -1 means no hold is running; a single rate below the need resets it.
    if (m_heldSince < 0)
        m_heldSince = nowMs;
    else if (nowMs - m_heldSince >= kWindowMs) {
        m_warning = false;
        m_heldSince = -1;
    }
}

} // namespace kestrow
