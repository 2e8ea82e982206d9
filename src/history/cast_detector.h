#pragma once

#include "history/history_records.h"

#include <cstdint>
#include <optional>

namespace kestrow {

/// What the detector carries between frames; the writer keeps it with the running cast so
/// that a restart takes the cast up where it stood.
struct CastDetectorState {
    std::optional<CastSummary> open;
    /// Since when the running cast's depth has been back in the surface zone.
    std::optional<std::int64_t> surfaceSinceMs;
    /// The previous frame's depth, for the direction of travel.
    std::optional<double> lastDepth;
    int nextNumber = 1;
    bool operator==(const CastDetectorState &) const = default;
};

/// Finds casts in a stream of frames: a cast starts with the first frame deeper than the
/// surface threshold and ends once the depth has stayed at or above it (in the surface zone)
/// for the settle time, measured by frame times; its end is the moment it came back into the
/// zone. A pure state machine: time comes only from the frames.
class CastDetector {
public:
    enum class Change { None, Started, Ended };

    CastDetector(double surfaceThreshold, std::int64_t settleMs, CastDetectorState state = {});

    /// Takes one frame; frames are expected in time order.
    Change feed(const HistoryFrame &frame);

    const CastDetectorState &state() const { return m_state; }
    /// Numbers the casts as another display does (a follower takes the winch display's): the
    /// running cast becomes number, or, with none running, the next cast will be it.
    void takeNumber(int number);
    const std::optional<CastSummary> &open() const { return m_state.open; }
    /// The cast the last Ended change closed.
    const CastSummary &lastEnded() const { return m_lastEnded; }

private:
    void update(CastSummary &cast, const HistoryFrame &frame) const;

    double m_threshold;
    std::int64_t m_settleMs;
    CastDetectorState m_state;
    CastSummary m_lastEnded;
};

} // namespace kestrow
