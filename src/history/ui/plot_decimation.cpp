/*
 * Reduces a cast's frames to a low and a high per pixel column, finds each series' peak with its
 * time, and picks a round axis maximum. The functions share no state; decimateColumns() seeds a
 * column from its first frame and widen() stretches it with later ones.
 */
#include "history/ui/plot_decimation.h"

#include <cmath>

namespace kestrow {
namespace {

// The flag follows the end that moved last: 5, 9, 2 leaves low 2, high 9 and lowFirst false, so
// the line goes from 9 to 2.
void widen(ColumnSpan &span, float value)
{
    if (value < span.low)
        span.low = value, span.lowFirst = false;
    if (value > span.high)
        span.high = value, span.lowFirst = true;
}

} // namespace

std::vector<PlotColumn> decimateColumns(std::span<const CastSample> samples, qint64 fromMs,
                                        qint64 toMs, int columns)
{
    std::vector<PlotColumn> out(static_cast<size_t>(std::max(columns, 0)));
    if (out.empty() || toMs < fromMs)
        return out;
    // The whole range maps onto the columns; toMs itself falls in the last column.
    const double perMs = static_cast<double>(columns) / static_cast<double>(toMs - fromMs + 1);
    for (const CastSample &s : samples) {
        if (s.ms < fromMs || s.ms > toMs)
            continue;
        const auto at = static_cast<size_t>(static_cast<double>(s.ms - fromMs) * perMs);
        PlotColumn &c = out[std::min(at, out.size() - 1)];
        if (c.empty) {
            // Seeding with the first frame keeps the default 0 from posing as a low.
            c.depth = {s.depth, s.depth, true};
            c.tension = {s.tension, s.tension, true};
            c.empty = false;
            continue;
        }
        widen(c.depth, s.depth);
        widen(c.tension, s.tension);
    }
    return out;
}

SeriesPeaks findPeaks(std::span<const CastSample> samples)
{
    SeriesPeaks peaks;
    bool first = true;
    for (const CastSample &s : samples) {
        // The first time a maximum is reached is where it is marked.
        if (first || s.depth > peaks.maxDepth)
            peaks.maxDepth = s.depth, peaks.maxDepthMs = s.ms;
        if (first || s.tension > peaks.maxTension)
            peaks.maxTension = s.tension, peaks.maxTensionMs = s.ms;
        first = false;
    }
    return peaks;
}

double roundScale(double value)
{
    // Written as a negation so that NaN also ends here.
    if (!(value > 0) || !std::isfinite(value))
        return 1;
    // For 340 the power is 100, and 5 * 100 is the first step to reach it, giving 500.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double step : {1.0, 2.0, 5.0, 10.0}) {
        if (step * power >= value)
            return step * power;
    }
    return 10 * power;
}

} // namespace kestrow
