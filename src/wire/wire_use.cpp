/*
 * Keeps a wire's wear as a map of 10 m stretches counted from the outboard end, so that a
 * stretch's index follows from the payout that puts it at the sheave. recordUse adds the movement
 * between two frames, and cutUse shifts the map when the outboard end is cut off.
 */
#include "wire/wire_use.h"

#include <algorithm>
#include <cmath>

namespace kestrow {
namespace {

constexpr int kMaxBins = 100000; // a million metres: no wire is longer

int binCount(double length)
{
    if (!(length > 0))
        return 0;
    return static_cast<int>(std::min<double>(kMaxBins, std::ceil(length / kWireUseBinMetres)));
}

} // namespace

int useBinAt(double payout)
{
    if (!(payout > 0))
        return 0;
    // The limit is applied before the cast, since a huge or infinite payout would not fit an int.
    return static_cast<int>(std::min<double>(kMaxBins, std::floor(payout / kWireUseBinMetres)));
}

void recordUse(std::vector<WireUseBin> &use, double length, double fromPayout, double toPayout,
               double tension, double swl)
{
    const int bins = binCount(length);
    if (bins == 0 || !std::isfinite(fromPayout) || !std::isfinite(toPayout) ||
        !std::isfinite(tension))
        return;
    const double low = std::clamp(std::min(fromPayout, toPayout), 0.0, length);
    const double high = std::clamp(std::max(fromPayout, toPayout), 0.0, length);
    // A payout equal to the length would fall one past the end: 100 m of a 100 m wire gives bin
    // 10, held to 9.
    const int first = std::min(useBinAt(low), bins - 1);
    const int last = std::min(useBinAt(high), bins - 1);
    // The map grows only as far as the payout has reached.
    if (static_cast<int>(use.size()) <= last)
        use.resize(static_cast<size_t>(last) + 1);
    const bool loaded = swl > 0 && tension > 0.1 * swl;
    for (int i = first; i <= last; ++i) {
        WireUseBin &bin = use[static_cast<size_t>(i)];
        bin.maxTension = std::max(bin.maxTension, tension);
        // A stretch has run over the sheave once its middle has: one pass per crossing.
        const double middle = (i + 0.5) * kWireUseBinMetres;
        // From 12 to 27 m the middles at 15 and 25 m are crossed, a pass each; going back to 24 m
        // crosses only 25 m again. A payout exactly on a middle counts as beyond it, so stopping
        // there does not count twice.
        const bool crossed = (fromPayout < middle) != (toPayout < middle);
        if (loaded && crossed)
            ++bin.passes;
    }
}

void cutUse(std::vector<WireUseBin> &use, double metres)
{
    if (!(metres > 0) || use.empty())
        return;
    std::vector<WireUseBin> moved;
    const double total = static_cast<double>(use.size()) * kWireUseBinMetres;
    // Five stretches cut by 15 m: the new first one covers the old 15 to 25 m and takes the worst
    // of bins 1 and 2. Four stretches remain, the last drawn from bin 4 alone.
    for (double start = 0; start + metres < total; start += kWireUseBinMetres) {
        const double oldFrom = start + metres;
        const auto first = static_cast<size_t>(std::floor(oldFrom / kWireUseBinMetres));
        const auto last = std::min(
            use.size() - 1,
            static_cast<size_t>(std::ceil((oldFrom + kWireUseBinMetres) / kWireUseBinMetres) - 1));
        WireUseBin worst;
        for (size_t i = first; i <= last; ++i) {
            worst.passes = std::max(worst.passes, use[i].passes);
            worst.maxTension = std::max(worst.maxTension, use[i].maxTension);
        }
        moved.push_back(worst);
    }
    use = std::move(moved);
}

} // namespace kestrow
