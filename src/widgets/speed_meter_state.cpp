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
    m_controller.running = false;
    m_clock.reset();
}

void SpeedometerState::setUp(double value)
{
    m_setUp = true;
    m_displaySpeed = value;
    m_anim = {value, value};
    m_controller = {};
}

void SpeedometerState::update(double target)
{
    m_anim = {m_displaySpeed, target};
    m_controller = {0.0, true, std::nullopt};
    if (m_clock)
        m_clock->requestFrame();
}

void SpeedometerState::setFrameClock(std::shared_ptr<FrameClock> clock)
{
    if (clock == m_clock)
        return;
    if (m_controller.startMs && m_clock && clock) {
        const qint64 elapsed = m_clock->nowMs() - *m_controller.startMs;
        m_controller.startMs = clock->nowMs() - elapsed;
    } else {
        m_controller.startMs.reset(); // no common time base: the run restarts its timing
    }
    m_subscription = {};
    m_clock = std::move(clock);
    if (!m_clock)
        return;
    m_subscription = m_clock->subscribe([this](qint64 nowMs) { onFrame(nowMs); });
    if (!m_setUp || m_controller.running)
        m_clock->requestFrame();
}

double SpeedometerState::value() const
{
    const double p = m_controller.progress;
    if (p <= 0.0)
        return m_anim.begin;
    if (p >= 1.0)
        return m_anim.end;
    return m_anim.begin + (m_anim.end - m_anim.begin) * gauge::easeOutCubic(p);
}

void SpeedometerState::onFrame(qint64 nowMs)
{
    if (!m_setUp) {
        m_hooks.unplacedFrame();
        return;
    }
    if (!m_controller.running)
        return;
    if (!m_controller.startMs)
        m_controller.startMs = nowMs;
    const qint64 elapsed = nowMs - *m_controller.startMs;
    if (elapsed > kRunMs) {
        m_controller.progress = 1.0;
        m_controller.running = false;
        m_displaySpeed = m_anim.end; // the completion step
        m_hooks.changed();
        return;
    }
    m_controller.progress = std::min(static_cast<double>(elapsed) / kRunMs, 1.0);
    m_clock->requestFrame();
    m_hooks.changed();
}

} // namespace kestrow::detail
