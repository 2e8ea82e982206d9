#pragma once

#include <cstdint>

namespace kestrow::palette {

/// Colours as 0xAARRGGBB, shared by every screen that draws in C++; the QML theme reads the
/// same values, so that a look is changed in one place.
using Argb = std::uint32_t;

inline constexpr Argb kAlarmRed = 0xFFD32F2F;
inline constexpr Argb kWarningAmber = 0xFFFFA000;
/// An unacknowledged alarm's banner flashes between its red and this dark red, its text staying
/// readable throughout.
inline constexpr Argb kBannerFlashDark = 0xFF8E0000;

} // namespace kestrow::palette
