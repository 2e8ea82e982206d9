#pragma once

#include <QtGlobal>

#include <vector>

namespace kestrow {

/// One cast as the cast list shows it. Times are UTC milliseconds.
struct CastSummary {
    qint64 number = 0;
    qint64 startMs = 0;
    qint64 endMs = -1; // -1 while the cast is running
    double maxDepth = 0;
    double maxTension = 0;
};

/// One recorded frame of a cast, as the cast plot draws it.
struct CastSample {
    qint64 ms = 0;
    float depth = 0;
    float tension = 0;
};

/// What the cast screens read from the wire log: the casts and a cast's frames. Reached only
/// through castSourceProvider, so the screens can be shown on a fake in tests.
class CastSource {
public:
    virtual ~CastSource() = default;

    /// Every cast, in any order.
    virtual std::vector<CastSummary> casts() = 0;
    /// The frames of one cast in time order; empty for an unknown number.
    virtual std::vector<CastSample> samples(qint64 number) = 0;
};

} // namespace kestrow
