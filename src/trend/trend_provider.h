#pragma once

#include "core/registry.h"
#include "trend/trend_buffer.h"

#include <functional>
#include <memory>

namespace kestrow {

/// Keeps the last two minutes of speed and tension for the home page's trend strip, for the
/// whole run, so the strip is full again when the home page comes back.
class TrendRecorder {
public:
    /// A monotonic time in milliseconds.
    using Clock = std::function<qint64()>;

    /// Follows the decoded status frames from now on; each counts at the time of
    /// trendClockProvider's clock.
    explicit TrendRecorder(ProviderRef &ref);

    const TrendBuffer &buffer() const { return m_buffer; }
    qint64 nowMs() const { return m_clock(); }

private:
    TrendBuffer m_buffer;
    Clock m_clock;
    Subscription m_watch;
};

/// The trend's clock: steady milliseconds counted from its creation; tests set their own.
extern const ValueProvider<TrendRecorder::Clock> trendClockProvider;

extern const ValueProvider<TrendRecorder> trendProvider;

} // namespace kestrow
