#pragma once

#include <QPointF>
#include <QRgb>

#include "core/palette.h"

// The gauge's fixed look: sizes in logical pixels (or fractions of the dial's radius), colours
// as ARGB.
namespace kestrow::detail {

inline constexpr double kRingWidth = 18.0;
inline constexpr QRgb kRingLeft = 0xFFA0A0A0;
inline constexpr QRgb kRingRight = 0xFF404040;

inline constexpr double kMajorTickLength = 0.15;
inline constexpr double kMinorTickLength = 0.08;
inline constexpr QRgb kMajorTickColor = 0xFFAAAAAA;
inline constexpr QRgb kMinorTickColor = 0xFF555555;
inline constexpr double kMajorTickWidth = 2.5;
inline constexpr double kMinorTickWidth = 1.2;
inline constexpr double kLabelInset = 22.0;
inline constexpr QRgb kLabelColor = 0x8A000000;

inline constexpr double kArcWidth = 20.0;
inline constexpr QRgb kArcInner = 0xE618FFFF;
inline constexpr QRgb kArcMiddle = 0xCC448AFF;
inline constexpr QRgb kArcOuter = 0xB3E040FB;

inline constexpr double kNeedleHalfBase = 0.12;
inline constexpr double kNeedleTip = 0.78;
inline constexpr QRgb kNeedleLeft = 0xFFFF3B30;
inline constexpr QRgb kNeedleRight = 0xFFFF8C00;
inline constexpr QPointF kShadowOffset{2.0, 2.0};
inline constexpr QRgb kShadowColor = 0x42000000;
inline constexpr double kNeedleShadowSigma = 3.0;

inline constexpr double kHaloRadius = 36.0;
inline constexpr QRgb kHaloColor = 0x33FFFFFF;
inline constexpr double kHaloSigma = 12.0;
inline constexpr double kDiscRadius = 30.0;
inline constexpr QRgb kDiscInner = 0xFFE0E0E0;
inline constexpr QRgb kDiscRim = 0xFF888888;
inline constexpr double kDotRadius = 8.0;
inline constexpr QRgb kDotColor = 0xFFFF3B30;

inline constexpr QRgb kTextColor = 0xFF448AFF;
// "超量程" under the unit label while the value is past the scale's end.
inline constexpr QRgb kOverRangeColor = palette::kAlarmRed;
inline constexpr int kOverRangePixelSize = 16;
inline constexpr double kTextDrop = 72.0;
// Every coloured element of a gauge whose values are not live.
inline constexpr QRgb kStaleColor = 0xFF9E9E9E;
// Limit bands: a thin arc just outside the ring; the peak mark, a small triangle pointing at it.
inline constexpr QRgb kWarnBandColor = 0xFFFFA000;
inline constexpr QRgb kAlarmBandColor = 0xFFD32F2F;
inline constexpr double kBandGap = 2.0;
inline constexpr double kBandWidth = 5.0;
inline constexpr double kPeakMarkGap = 1.0;
inline constexpr double kPeakMarkLength = 16.0;
inline constexpr double kPeakMarkHalfWidth = 6.0;

// A text shadow's blur radius of 6 as a Gaussian sigma: 0.57735 * 6 + 0.5.
inline constexpr double kTextShadowSigma = 0.57735 * 6.0 + 0.5;

} // namespace kestrow::detail
