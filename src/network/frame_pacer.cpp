/*
 * Passes status frames through at once, or keeps the newest and delivers it on a timer.
 */
#include "network/frame_pacer.h"

#include "core/state_notifier.h"

#include <cmath>
#include <utility>

namespace kestrow {

FramePacer::FramePacer(double rateHz, Deliver deliver)
    : m_deliver(std::move(deliver))
    , m_everyFrame(rateHz <= 0)
{
    if (m_everyFrame)
        return;
    m_timer.setTimerType(Qt::PreciseTimer); // an even pace, not the coarse timer's 5 % slack
    // 30 Hz gives 33 ms; above 2000 Hz the result rounds to 0 and is raised to 1.
    m_timer.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / rateHz))));
    QObject::connect(&m_timer, &QTimer::timeout, [this] { runGuarded([this] { tick(); }); });
    m_timer.start();
}

void FramePacer::offer(const StatusFrame &frame)
{
    if (m_everyFrame)
        m_deliver(frame);
    else
        m_pending = frame;
}

void FramePacer::tick()
{
    // Emptied before delivery, so a frame offered during m_deliver survives.
    if (auto frame = std::exchange(m_pending, std::nullopt))
        m_deliver(*frame);
}

} // namespace kestrow
