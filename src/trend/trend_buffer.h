#pragma once

#include <QtGlobal>

#include <array>
#include <limits>

namespace kestrow {

/// The last two minutes of speed and tension in fixed time slots of 100 ms, each keeping the
/// lowest and the highest value seen in it, so a peak shorter than a slot still shows. A slot
/// without a frame holds the value last seen (what the gauges kept showing) for up to 2 s after
/// that frame; later ones, and those before the first frame, are gaps: nothing is known there.
class TrendBuffer {
public:
    static constexpr qint64 kSlotMs = 100;
    /// Slots after a status frame that still hold its values; the silence after them is a gap.
    static constexpr qint64 kHeldSlots = 2000 / kSlotMs;
    /// Slots kept: the two minutes shown plus a few being scrolled out.
    static constexpr int kSlots = 1232;

    /// The range one series took in a slot, and which end came first (the order to draw).
    struct Span {
        float low = 0;
        float high = 0;
        float latest = 0; // the value the gauge shows at the slot's end
        bool lowFirst = true;
        float first() const { return lowFirst ? low : high; }
        float second() const { return lowFirst ? high : low; }
    };
    struct Slot {
        Span speed;
        Span tension;
        bool gap = true; // no status frame for more than 2 s (or none yet): nothing to draw
    };

    /// The slot a time falls into (rounded towards minus infinity).
    static qint64 slotOf(qint64 ms);

    /// Records one frame received at ms. A frame older than the newest slot counts in it: the
    /// slots behind have been drawn as final.
    void add(qint64 ms, double speed, double tension);

    /// Any slot from newestSlot() - kSlots + 1 on; later slots hold the last values. An older
    /// slot gives some recent slot's values.
    Slot at(qint64 slot) const;

    bool isEmpty() const { return m_newest == kNone; }
    qint64 newestSlot() const { return m_newest; }
    /// Counts the changes of what the slots show; a frame that repeats the slot's range leaves
    /// it, so a drawing of the buffer knows when it is out of date.
    quint64 revision() const { return m_revision; }
    /// Up to the slot now, the newest slot that does not simply hold the values of the slot
    /// before it (a gap's start counts): once it has scrolled out of view, the view is level
    /// lines or gap and moving on changes nothing.
    qint64 lastChangeSlot(qint64 now) const;

private:
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();

    static size_t indexOf(qint64 slot)
    {
        return static_cast<size_t>(((slot % kSlots) + kSlots) % kSlots);
    }
    Slot &cell(qint64 slot) { return m_slots[indexOf(slot)]; }
    const Slot &cell(qint64 slot) const { return m_slots[indexOf(slot)]; }

    std::array<Slot, kSlots> m_slots{};
    qint64 m_first = kNone;
    qint64 m_newest = kNone;
    qint64 m_lastChange = kNone;
    quint64 m_revision = 0;
};

} // namespace kestrow
