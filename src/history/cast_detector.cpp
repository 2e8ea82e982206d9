/*
 * Turns a time-ordered stream of depth, tension and speed frames into casts, one at a time. feed
 * opens a cast on the first deep frame, passes later frames to update for the running extremes,
 * and closes the cast once it has settled. What must survive between frames sits in m_state, which
 * the constructor accepts back to resume.
 */
#include "history/cast_detector.h"

#include <algorithm>

namespace kestrow {

CastDetector::CastDetector(double surfaceThreshold, std::int64_t settleMs, CastDetectorState state)
    : m_threshold(surfaceThreshold)
    , m_settleMs(settleMs)
    , m_state(std::move(state))
{}

void CastDetector::takeNumber(int number)
{
    if (m_state.open)
        m_state.open->number = number;
    // With cast 7 running, takeNumber(9) renames it 9 and the next becomes 10; with none running,
    // the next cast is 9.
    m_state.nextNumber = m_state.open ? number + 1 : number;
}

CastDetector::Change CastDetector::feed(const HistoryFrame &frame)
{
    const bool inZone = !(frame.depth > m_threshold); // NaN counts as the surface
    Change change = Change::None;
    if (!m_state.open) {
        if (!inZone) {
            CastSummary cast;
            cast.number = m_state.nextNumber++;
            cast.startMs = frame.utcMs;
            cast.maxDepth = frame.depth;
            cast.maxDepthMs = frame.utcMs;
            cast.maxTension = frame.tension;
            cast.maxTensionDepth = frame.depth;
            cast.maxTensionMs = frame.utcMs;
            cast.lastFrameMs = frame.utcMs;
            // Without an earlier, shallower frame the direction is unknown, so the speed is not
            // counted as payout.
            if (m_state.lastDepth && frame.depth > *m_state.lastDepth)
                cast.maxPayoutSpeed = frame.speed;
            m_state.open = cast;
            m_state.surfaceSinceMs.reset();
            change = Change::Started;
        }
    } else {
        CastSummary &cast = *m_state.open;
        update(cast, frame);
        if (!inZone) {
            m_state.surfaceSinceMs.reset();
        } else if (!m_state.surfaceSinceMs) {
            m_state.surfaceSinceMs = frame.utcMs;
        } else if (frame.utcMs - *m_state.surfaceSinceMs >= m_settleMs) {
            // The end is backdated to the return: with a settle time of 5000, in the zone at 10000
            // and still there at 15000, the cast ends at 10000. A deep frame at 12000 would have
            // restarted the wait.
            cast.endMs = *m_state.surfaceSinceMs;
            m_lastEnded = cast;
            m_state.open.reset();
            m_state.surfaceSinceMs.reset();
            change = Change::Ended;
        }
    }
    // Stored last, because update compares this frame with the one before it.
    m_state.lastDepth = frame.depth;
    return change;
}

void CastDetector::update(CastSummary &cast, const HistoryFrame &frame) const
{
    cast.lastFrameMs = std::max(cast.lastFrameMs, frame.utcMs);
    if (frame.depth > cast.maxDepth) {
        cast.maxDepth = frame.depth;
        cast.maxDepthMs = frame.utcMs;
    }
    if (frame.tension > cast.maxTension) {
        cast.maxTension = frame.tension;
        cast.maxTensionDepth = frame.depth;
        cast.maxTensionMs = frame.utcMs;
    }
    // The speed is unsigned on the bus; the direction is the depth's.
    if (m_state.lastDepth) {
        if (frame.depth > *m_state.lastDepth)
            cast.maxPayoutSpeed = std::max(cast.maxPayoutSpeed, frame.speed);
        else if (frame.depth < *m_state.lastDepth)
            cast.maxHaulSpeed = std::max(cast.maxHaulSpeed, frame.speed);
    }
}

} // namespace kestrow
