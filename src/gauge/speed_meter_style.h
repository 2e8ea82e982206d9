#pragma once

#include <QPointF>
#include <QRgb>

#include "core/palette.h"

// The gauge's fixed look: sizes in logical pixels (or fractions of the dial's radius); its
// colours are those of the look in force (SpeedometerLook::palette).
namespace kestrow::detail {

inline constexpr double kRingWidth = 18.0;

inline constexpr double kMajorTickLength = 0.15;
inline constexpr double kMinorTickLength = 0.08;
inline constexpr double kMajorTickWidth = 2.5;
inline constexpr double kMinorTickWidth = 1.2;
inline constexpr double kLabelInset = 22.0;

inline constexpr double kArcWidth = 20.0;

inline constexpr double kNeedleHalfBase = 0.12;
inline constexpr double kNeedleTip = 0.78;
inline constexpr QPointF kShadowOffset{2.0, 2.0};
inline constexpr double kNeedleShadowSigma = 3.0;

inline constexpr double kHaloRadius = 36.0;
inline constexpr double kHaloSigma = 12.0;
inline constexpr double kDiscRadius = 30.0;
inline constexpr double kDotRadius = 8.0;

// "超量程" under the unit label while the value is past the scale's end, in the alarm colour.
inline constexpr int kOverRangePixelSize = 16;
inline constexpr double kTextDrop = 72.0;
// Limit bands: a thin arc just outside the ring; the peak mark, a small triangle pointing at it.
inline constexpr double kBandGap = 2.0;
inline constexpr double kBandWidth = 5.0;
inline constexpr double kMarkWidth = 3.0;
inline constexpr double kMarkOverhang = 6.0;
inline constexpr double kPeakMarkGap = 1.0;
inline constexpr double kPeakMarkLength = 16.0;
inline constexpr double kPeakMarkHalfWidth = 6.0;

// A text shadow's blur radius of 6 as a Gaussian sigma: 0.57735 * 6 + 0.5.
inline constexpr double kTextShadowSigma = 0.57735 * 6.0 + 0.5;

} // namespace kestrow::detail
