/*
 * Measures packed colours for contrast and brightness, ignoring their alpha.
 */
#include "core/palette.h"

#include <algorithm>
#include <cmath>

namespace kestrow::palette {
namespace {

double channel(Argb colour, int shift)
{
    return static_cast<double>((colour >> shift) & 0xFFu);
}

// One sRGB channel, 0 to 255, as linear light.
double linear(double value)
{
    const double c = value / 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(Argb colour)
{
    return 0.2126 * linear(channel(colour, 16)) + 0.7152 * linear(channel(colour, 8)) +
           0.0722 * linear(channel(colour, 0));
}

double contrastRatio(Argb a, Argb b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The 0.05 keeps the divisor above zero: black and white give 1.05 / 0.05 = 21, in either
    // order.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double nightBrightness(Argb colour)
{
    // Weighs the raw channels without linear(), so the grey 0xFF646464 gives 100.
    return 0.2126 * channel(colour, 16) + 0.7152 * channel(colour, 8) + 0.0722 * channel(colour, 0);
}

} // namespace kestrow::palette
