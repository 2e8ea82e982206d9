#include "trend/trend_provider.h"

#include "gateway/winch_provider.h"

#include <QElapsedTimer>

namespace kestrow {

TrendRecorder::TrendRecorder(ProviderRef &ref, Clock clock)
    : m_clock(std::move(clock))
{
    // A message publishes two or three equal records; recording each again changes nothing.
    m_watch = ref.registry().watch(winchDataProvider, [this](const WinchData &data) {
        m_buffer.add(m_clock(), data.speed, data.tension);
    });
    const WinchData &current = ref.read(winchDataProvider);
    m_buffer.add(m_clock(), current.speed, current.tension);
    ref.onDispose([this] { m_watch.cancel(); });
}

TrendRecorder::Clock steadyClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

const ValueProvider<TrendRecorder> trendProvider{
    "trendProvider",
    [](ProviderRef &ref) { return std::make_unique<TrendRecorder>(ref, steadyClock()); },
};

} // namespace kestrow
