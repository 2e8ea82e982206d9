#include "trend/trend_provider.h"

#include "core/clock.h"

#include "gateway/gateway_taps.h"

namespace kestrow {

TrendRecorder::TrendRecorder(ProviderRef &ref)
    : m_clock(ref.read(trendClockProvider))
{
    // Only decoded status frames count: a line that does not decode leaves a gap, as silence
    // does, rather than the values seeming to hold.
    m_watch = ref.read(gatewayTapsProvider).statusFrames.add([this](const StatusFrame &frame) {
        m_buffer.add(m_clock(), frame.speed, frame.tension);
    });
    ref.onDispose([this] { m_watch.cancel(); });
}

const ValueProvider<TrendRecorder::Clock> trendClockProvider{
    "trendClockProvider", [](ProviderRef &) {
        return std::make_unique<TrendRecorder::Clock>(
            [start = clock::steadyMs()] { return clock::steadyMs() - start; });
    }};

const ValueProvider<TrendRecorder> trendProvider{
    "trendProvider", [](ProviderRef &ref) { return std::make_unique<TrendRecorder>(ref); }};

} // namespace kestrow
