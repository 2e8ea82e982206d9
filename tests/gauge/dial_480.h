#pragma once

#include <QPointF>

namespace kestrow::detail {

/// The 480-pixel gauge that the painter tests draw: its centre and dial radius in pixels.
inline constexpr QPointF kCentre(240, 240);
inline constexpr double kRadius = 204;

} // namespace kestrow::detail
