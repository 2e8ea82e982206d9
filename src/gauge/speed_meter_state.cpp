#include "gauge/speed_meter_state.h"

#include "gauge/scenegraph/easing.h"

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
    const qint64 now = m_clock ? m_clock->nowMs() : 0;
    // The run starts where the needle is at this moment, so a feed faster than a run is
    // followed live instead of every run falling back to the settled value.
    double begin = value();
    if (m_clock && _controller.running && _controller.startMs)
        begin = valueAt(progressAt(now));
    _anim = {begin, target};
    _controller = {0.0, true, std::nullopt};
    if (!m_clock)
        return;
    // Timed from the value's arrival, not from the next frame: a feed faster than the display
    // would otherwise restart every run at progress 0 and the needle would never move.
    _controller.startMs = now;
    m_clock->requestFrame();
}

void SpeedometerState::setFrameClock(std::shared_ptr<FrameClock> clock)
{
    if (clock == m_clock)
        return;
    if (_controller.startMs && m_clock && clock) {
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
    if (!m_setUp || _controller.running)
        m_clock->requestFrame();
}

double SpeedometerState::value() const
{
    return valueAt(_controller.progress);
}

double SpeedometerState::valueAt(double p) const
{
    if (p <= 0.0)
        return _anim.begin;
    if (p >= 1.0)
        return _anim.end;
    return _anim.begin + (_anim.end - _anim.begin) * gauge::easeOutCubic(p);
}

double SpeedometerState::progressAt(qint64 nowMs) const
{
    return std::min(static_cast<double>(nowMs - *_controller.startMs) / kRunMs, 1.0);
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
    if (elapsed > kRunMs) {
        _controller.progress = 1.0;
        _controller.running = false;
        _displaySpeed = _anim.end; // the completion step
        m_hooks.changed();
        return;
    }
    _controller.progress = progressAt(nowMs);
    m_clock->requestFrame();
    m_hooks.changed();
}

} // namespace kestrow::detail
