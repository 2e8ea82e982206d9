#pragma once

#include <cstdint>

namespace kestrow::palette {

/// Colours as 0xAARRGGBB.
using Argb = std::uint32_t;

/// Every colour the screens draw, by role: the gauge, the trend strip, the cast plot and the
/// banners read it in C++, and the QML theme reads the same values (ThemeColors), so a look is
/// changed in one place.
struct Palette {
    // Pages and cards.
    Argb pageBackground;
    Argb card;
    Argb text;
    Argb faintText;
    Argb accent;
    // The two measured quantities wherever they are drawn as lines or numbers.
    Argb speed;
    Argb tension;
    // Alarms and warnings: banners, number colours, limit bands and marks.
    Argb alarm;
    Argb warning;
    Argb bannerText;
    // The dial.
    Argb ringLeft;
    Argb ringRight;
    Argb majorTick;
    Argb minorTick;
    Argb tickLabel;
    Argb arcInner;
    Argb arcMiddle;
    Argb arcOuter;
    Argb needleLeft;
    Argb needleRight;
    Argb shadow;
    Argb halo;
    Argb discInner;
    Argb discRim;
    Argb dot;
    Argb gaugeValue;
    // Every coloured element of a reading that is not live.
    Argb stale;
};

/// The day look, the display's own.
inline constexpr Palette kDay{
    .pageBackground = 0xFFFAFAFA,
    .card = 0xFFF5F5F5,
    .text = 0xDD000000,
    .faintText = 0x42000000,
    .accent = 0xFF448AFF,
    .speed = 0xFF448AFF,
    .tension = 0xFFE65100,
    .alarm = 0xFFD32F2F,
    .warning = 0xFFFFA000,
    .bannerText = 0xFFFFFFFF,
    .ringLeft = 0xFFA0A0A0,
    .ringRight = 0xFF404040,
    .majorTick = 0xFFAAAAAA,
    .minorTick = 0xFF555555,
    .tickLabel = 0x8A000000,
    .arcInner = 0xE618FFFF,
    .arcMiddle = 0xCC448AFF,
    .arcOuter = 0xB3E040FB,
    .needleLeft = 0xFFFF3B30,
    .needleRight = 0xFFFF8C00,
    .shadow = 0x42000000,
    .halo = 0x33FFFFFF,
    .discInner = 0xFFE0E0E0,
    .discRim = 0xFF888888,
    .dot = 0xFFFF3B30,
    .gaugeValue = 0xFF448AFF,
    .stale = 0xFF9E9E9E,
};

inline constexpr Argb kAlarmRed = kDay.alarm;
inline constexpr Argb kWarningAmber = kDay.warning;
/// An unacknowledged alarm's banner flashes between its red and this dark red, its text staying
/// readable throughout.
inline constexpr Argb kBannerFlashDark = 0xFF8E0000;
/// The label that marks a display following another's winch ("远程 · …").
inline constexpr Argb kRemoteLabel = 0xFF757575;
/// The fill of the note under the banner stack.
inline constexpr Argb kNoteFill = 0xFF424242;

} // namespace kestrow::palette
