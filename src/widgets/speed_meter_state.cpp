/*
 * Runs the eased movement of a displayed value from one target to the next, driven by frames from
 * a shared clock. setUp places the value without movement, update starts a run, and onFrame
 * advances it, asking for another frame until the run completes. value() derives the current
 * reading from the run's progress and its two ends.
 */
#include "widgets/speed_meter_state.h"

#include "widgets/easing.h"

#include <algorithm>
#include <utility>

namespace kestrow::detail {

SpeedometerState::SpeedometerState(Hooks hooks)
    : m_hooks(std::move(hooks))
{}

SpeedometerState::~SpeedometerState()
{
    // Tear-down: stop the controller first so no completion step can follow, then the clock.
    m_subscription = {};
    _controller.running = false;
    m_clock.reset();
}

void SpeedometerState::setUp(double value)
{
    m_setUp = true;
    _displaySpeed = value;
    _anim = {value, value};
    _controller = {};
}

void SpeedometerState::update(double target)
{
    _anim = {_displaySpeed, target};
    // The start time stays empty until the first frame, so waiting for that frame does not use up
    // the run.
    _controller = {0.0, true, std::nullopt};
    if (m_clock)
        m_clock->requestFrame();
}

void SpeedometerState::setFrameClock(std::shared_ptr<FrameClock> clock)
{
    if (clock == m_clock)
        return;
    if (_controller.startMs && m_clock && clock) {
        // Carries the elapsed time over: a run started at 900 on a clock now at 1000 gets start
        // 4900 on one now at 5000.
        const qint64 elapsed = m_clock->nowMs() - *_controller.startMs;
        _controller.startMs = clock->nowMs() - elapsed;
    } else {
        _controller.startMs.reset(); // no common time base: the run restarts its timing
    }
    m_subscription = {};
    m_clock = std::move(clock);
    if (!m_clock)
        return;
    m_subscription = m_clock->subscribe([this](qint64 nowMs) { onFrame(nowMs); });
    // Before setUp a frame is needed to reach unplacedFrame; a settled value needs none.
    if (!m_setUp || _controller.running)
        m_clock->requestFrame();
}

double SpeedometerState::value() const
{
    const double p = _controller.progress;
    // The ends are returned as stored, free of rounding from the interpolation.
    if (p <= 0.0)
        return _anim.begin;
    if (p >= 1.0)
        return _anim.end;
    return _anim.begin + (_anim.end - _anim.begin) * gauge::easeOutCubic(p);
}

void SpeedometerState::onFrame(qint64 nowMs)
{
    if (!m_setUp) {
        m_hooks.unplacedFrame();
        return;
    }
    if (!_controller.running)
        return;
    if (!_controller.startMs)
        _controller.startMs = nowMs;
    const qint64 elapsed = nowMs - *_controller.startMs;
    // A frame at exactly kRunMs only reaches progress 1; completion takes a later one.
    if (elapsed > kRunMs) {
        _controller.progress = 1.0;
        _controller.running = false;
        _displaySpeed = _anim.end; // the completion step
        m_hooks.changed();
        return;
    }
    _controller.progress = std::min(static_cast<double>(elapsed) / kRunMs, 1.0);
    m_clock->requestFrame();
    m_hooks.changed();
}

} // namespace kestrow::detail
