#pragma once

#include "history/ui/cast_source.h"

#include <span>
#include <vector>

namespace kestrow {

/// The range one series took in one pixel column, and which end came first in time.
struct ColumnSpan {
    float low = 0;
    float high = 0;
    bool lowFirst = true;
    float first() const { return lowFirst ? low : high; }
    float second() const { return lowFirst ? high : low; }
};

/// One pixel column of the cast plot; a column without frames is left out of the lines.
struct PlotColumn {
    ColumnSpan depth;
    ColumnSpan tension;
    bool empty = true;
};

/// Where each series peaked, in the frames themselves (not the columns).
struct SeriesPeaks {
    qint64 maxDepthMs = 0;
    float maxDepth = 0;
    qint64 maxTensionMs = 0;
    float maxTension = 0;
};

/// The frames from fromMs to toMs reduced to the lowest and highest value per column, so no
/// peak is ever lost however many frames share a column. Frames outside the range are skipped;
/// frames must be in time order.
std::vector<PlotColumn> decimateColumns(std::span<const CastSample> samples, qint64 fromMs,
                                        qint64 toMs, int columns);

SeriesPeaks findPeaks(std::span<const CastSample> samples);

/// A round scale maximum at or above value (1, 2 or 5 times a power of ten); 1 for nothing.
double roundScale(double value);

} // namespace kestrow
