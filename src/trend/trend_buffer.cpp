#include "trend/trend_buffer.h"

#include <algorithm>

namespace kestrow {
namespace {

TrendBuffer::Span held(const TrendBuffer::Span &span)
{
    return {span.latest, span.latest, span.latest, true};
}

TrendBuffer::Slot heldSlot(const TrendBuffer::Slot &slot, bool gap)
{
    return {held(slot.speed), held(slot.tension), gap};
}

// Whether the span's range grew (what is drawn of it); the latest value is kept either way.
bool widen(TrendBuffer::Span &span, float value)
{
    span.latest = value;
    if (value < span.low) {
        span.low = value;
        span.lowFirst = false;
        return true;
    }
    if (value > span.high) {
        span.high = value;
        span.lowFirst = true;
        return true;
    }
    return false;
}

} // namespace

qint64 TrendBuffer::slotOf(qint64 ms)
{
    return ms >= 0 ? ms / kSlotMs : -((-ms + kSlotMs - 1) / kSlotMs);
}

void TrendBuffer::add(qint64 ms, double speed, double tension)
{
    const auto s = static_cast<float>(speed);
    const auto t = static_cast<float>(tension);
    const qint64 slot = std::max(slotOf(ms), m_newest);
    const Slot fresh{{s, s, s, true}, {t, t, t, true}, false};
    if (m_newest == kNone) {
        m_first = m_newest = m_lastChange = slot;
        cell(slot) = fresh;
        ++m_revision;
        return;
    }
    if (slot > m_newest) {
        const Slot last = cell(m_newest);
        // Slots without a frame keep the last values for a while, then are a gap; a silence
        // longer than the buffer fills it once.
        for (qint64 i = std::max(m_newest + 1, slot - kSlots + 1); i < slot; ++i)
            cell(i) = heldSlot(last, i - m_newest > kHeldSlots);
        const bool afterGap = slot - m_newest > kHeldSlots + 1;
        m_newest = slot;
        if (afterGap) {
            // Nothing joins it to the values before the gap.
            cell(slot) = fresh;
            m_lastChange = slot;
            ++m_revision;
            return;
        }
        // The new slot starts from the held value, so a step shows as one continuous line.
        cell(slot) = heldSlot(last, false);
    }
    const bool speedGrew = widen(cell(slot).speed, s);
    if (const bool tensionGrew = widen(cell(slot).tension, t); speedGrew || tensionGrew) {
        m_lastChange = slot;
        ++m_revision;
    }
}

TrendBuffer::Slot TrendBuffer::at(qint64 slot) const
{
    if (m_newest == kNone || slot < m_first)
        return {};
    if (slot > m_newest)
        return heldSlot(cell(m_newest), slot - m_newest > kHeldSlots);
    return cell(slot);
}

qint64 TrendBuffer::lastChangeSlot(qint64 now) const
{
    if (m_newest == kNone)
        return kNone;
    // The silence since the newest frame turns into a gap here, once that time has come.
    const qint64 gapStart = m_newest + kHeldSlots + 1;
    return gapStart <= now ? std::max(m_lastChange, gapStart) : m_lastChange;
}

} // namespace kestrow
