#pragma once

#include <cstdint>

namespace kestrow::palette {

/// Colours as 0xAARRGGBB.
using Argb = std::uint32_t;

/// Every colour the screens draw, by role: the gauge, the trend strip, the cast plot and the
/// banners read it in C++, and the QML theme reads the same values (ThemeColors), so a look is
/// changed in one place.
struct Palette {
    /// The Material controls' own theme: dark for the dusk and night looks.
    bool dark;
    // Pages and cards.
    Argb pageBackground;
    Argb card;
    Argb text;
    Argb secondaryText;
    Argb hintText;
    Argb faintText;
    Argb divider;
    Argb shade;   // a faint wash over a card's part (the table's header row)
    Argb panel;   // the strip under a page's fixed controls
    Argb pressed; // a row or card under the finger
    Argb accent;
    Argb seed;
    Argb primaryContainer;
    Argb primaryContainerText;
    Argb listIcon;
    Argb chevron;
    Argb error;
    // The keypad and the boxes it edits.
    Argb key;
    Argb boxBorder;
    Argb editingFill;
    Argb editingBorder;
    Argb editingText;
    Argb refusal;
    // The two measured quantities wherever they are drawn as lines or numbers.
    Argb speed;
    Argb tension;
    // Alarms and warnings: number colours, limit bands and marks.
    Argb alarm;
    Argb warning;
    // Banners that are not alarms (the link, the saves, the recording): an alarm's banner keeps
    // its red in every look, so nothing can dim it away.
    Argb statusBanner;
    Argb statusBannerText;
    // Standing notices that an alarm cannot reach the operator as it should (an alarm switched
    // off, no sound for the tone): amber, dimmed with the page at night as the other notices.
    Argb cautionBanner;
    Argb cautionBannerText;
    // A short note under the banner stack ("请在绞车显示屏确认"), and the label that marks a
    // display following another's winch ("远程 · …").
    Argb noteFill;
    Argb noteText;
    Argb remoteLabel;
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
    .dark = false,
    .pageBackground = 0xFFFAFAFA,
    .card = 0xFFF5F5F5,
    .text = 0xDD000000,
    .secondaryText = 0x8A000000,
    .hintText = 0x61000000,
    .faintText = 0x42000000,
    .divider = 0x1F000000,
    .shade = 0x0C000000,
    .panel = 0xFFEEEEEE,
    .pressed = 0x1F673AB7,
    .accent = 0xFF448AFF,
    .seed = 0xFF673AB7,
    .primaryContainer = 0xFFEADDFF,
    .primaryContainerText = 0xFF21005D,
    .listIcon = 0xFF00BCD4,
    .chevron = 0xFF9E9E9E,
    .error = 0xFFB00020,
    .key = 0xFFE0E0E0,
    .boxBorder = 0xFFBDBDBD,
    .editingFill = 0xFFE3F2FD,
    .editingBorder = 0xFF2196F3,
    .editingText = 0xFF1565C0,
    .refusal = 0xFFD32F2F,
    .speed = 0xFF448AFF,
    .tension = 0xFFE65100,
    .alarm = 0xFFD32F2F,
    .warning = 0xFFFFA000,
    .statusBanner = 0xFFD32F2F,
    .statusBannerText = 0xFFFFFFFF,
    .cautionBanner = 0xFFFFC107,
    .cautionBannerText = 0xFF000000,
    .noteFill = 0xFF424242,
    .noteText = 0xFFFFFFFF,
    .remoteLabel = 0xFF757575,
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

/// Dusk: a dark page with light grey texts and dials; the gauges' blue and orange kept, darker.
inline constexpr Palette kDusk{
    .dark = true,
    .pageBackground = 0xFF121212,
    .card = 0xFF1E1E1E,
    .text = 0xFFC8C8C8,
    .secondaryText = 0xFF9A9A9A,
    .hintText = 0xFF7A7A7A,
    .faintText = 0xFF5A5A5A,
    .divider = 0xFF333333,
    .shade = 0x14FFFFFF,
    .panel = 0xFF1A1A1A,
    .pressed = 0x33B39DDB,
    .accent = 0xFF3A6FCC,
    .seed = 0xFF9575CD,
    .primaryContainer = 0xFF3A2C5C,
    .primaryContainerText = 0xFFD0C4F0,
    .listIcon = 0xFF00838F,
    .chevron = 0xFF7A7A7A,
    .error = 0xFFE57373,
    .key = 0xFF2C2C2C,
    .boxBorder = 0xFF4A4A4A,
    .editingFill = 0xFF17293D,
    .editingBorder = 0xFF3A6FCC,
    .editingText = 0xFF82AEEA,
    .refusal = 0xFFE53935,
    .speed = 0xFF3A6FCC,
    .tension = 0xFFC25200,
    .alarm = 0xFFD32F2F,
    .warning = 0xFFE69500,
    .statusBanner = 0xFFB71C1C,
    .statusBannerText = 0xFFE0E0E0,
    .cautionBanner = 0xFFC79100,
    .cautionBannerText = 0xFF000000,
    .noteFill = 0xFF424242,
    .noteText = 0xFFE0E0E0,
    .remoteLabel = 0xFF757575,
    .ringLeft = 0xFF8A8A8A,
    .ringRight = 0xFF3A3A3A,
    .majorTick = 0xFFA0A0A0,
    .minorTick = 0xFF606060,
    .tickLabel = 0xFFA8A8A8,
    .arcInner = 0xE6129C9C,
    .arcMiddle = 0xCC3A6FCC,
    .arcOuter = 0xB39A2DAE,
    .needleLeft = 0xFFD83228,
    .needleRight = 0xFFD07400,
    .shadow = 0x66000000,
    .halo = 0x1FFFFFFF,
    .discInner = 0xFF6A6A6A,
    .discRim = 0xFF3A3A3A,
    .dot = 0xFFD83228,
    .gaugeValue = 0xFF3A6FCC,
    .stale = 0xFF6E6E6E,
};

/// Night: a black page, and nothing outside the alarms' banners brighter than 40 % of white in
/// luminance, so the watch keeps its night vision; the speed stays blue and the tension orange.
inline constexpr Palette kNight{
    .dark = true,
    .pageBackground = 0xFF000000,
    .card = 0xFF0E0E0E,
    .text = 0xFF646464,
    .secondaryText = 0xFF545454,
    .hintText = 0xFF464646,
    .faintText = 0xFF383838,
    .divider = 0xFF202020,
    .shade = 0xFF141414,
    .panel = 0xFF0A0A0A,
    .pressed = 0xFF1C1630,
    .accent = 0xFF2F5FB0,
    .seed = 0xFF5E4B8C,
    .primaryContainer = 0xFF231A38,
    .primaryContainerText = 0xFF5E5E5E,
    .listIcon = 0xFF00606A,
    .chevron = 0xFF464646,
    .error = 0xFFA02828,
    .key = 0xFF161616,
    .boxBorder = 0xFF2A2A2A,
    .editingFill = 0xFF0C1A2A,
    .editingBorder = 0xFF2F5FB0,
    .editingText = 0xFF3A60A0,
    .refusal = 0xFFB02A2A,
    .speed = 0xFF2F5FB0,
    .tension = 0xFFB04A00,
    .alarm = 0xFFC62828,
    .warning = 0xFF8F5A00,
    // Within the brightness limit no grey text reaches 4.5:1 on any fill: the notices' texts
    // are a saturated red and orange (each at most 102) on a dark fill.
    .statusBanner = 0xFF3A0808,
    .statusBannerText = 0xFFFF3C28,
    .cautionBanner = 0xFF2A1A00,
    .cautionBannerText = 0xFFFF4000,
    .noteFill = 0xFF1E1E1E,
    .noteText = 0xFFFF3C28,
    .remoteLabel = 0xFF5A5A5A,
    .ringLeft = 0xFF4A4A4A,
    .ringRight = 0xFF1E1E1E,
    .majorTick = 0xFF585858,
    .minorTick = 0xFF363636,
    .tickLabel = 0xFF585858,
    .arcInner = 0xE60E6A6A,
    .arcMiddle = 0xCC2F5FB0,
    .arcOuter = 0xB3702090,
    .needleLeft = 0xFF9A2A20,
    .needleRight = 0xFF8A5000,
    .shadow = 0x66000000,
    .halo = 0x14FFFFFF,
    .discInner = 0xFF3C3C3C,
    .discRim = 0xFF242424,
    .dot = 0xFF9A2A20,
    .gaugeValue = 0xFF2F5FB0,
    .stale = 0xFF444444,
};

/// The relative luminance of a colour (its alpha ignored), as the WCAG contrast rule takes it.
double relativeLuminance(Argb colour);
/// The WCAG contrast ratio of two opaque colours: 1 (none) to 21 (black on white).
double contrastRatio(Argb a, Argb b);
/// The night look's brightness measure, 0.2126 R + 0.7152 G + 0.0722 B on 0 to 255.
double nightBrightness(Argb colour);
/// The night look keeps every pixel but the alarms' banners at or below this.
inline constexpr double kNightBrightnessLimit = 102;

/// The looks an operator can choose between.
enum class PaletteId { Day, Dusk, Night };

inline constexpr const Palette &paletteOf(PaletteId id)
{
    switch (id) {
    case PaletteId::Dusk:
        return kDusk;
    case PaletteId::Night:
        return kNight;
    case PaletteId::Day:
        break;
    }
    return kDay;
}

/// An alarm's banner, the same in every look: red with white text; a warning's amber with black.
inline constexpr Argb kAlarmRed = kDay.alarm;
inline constexpr Argb kWarningAmber = kDay.warning;
inline constexpr Argb kAlarmBannerText = 0xFFFFFFFF;
inline constexpr Argb kWarningBannerText = 0xFF000000;
/// An unacknowledged alarm's banner flashes between its red and this dark red, its text staying
/// readable throughout.
inline constexpr Argb kBannerFlashDark = 0xFF8E0000;
/// The blurred shadow under the depth's number, the same in every look.
inline constexpr Argb kTextShadow = 0x42000000;
/// What dims the page behind the opened side panel: black, faded in as the panel slides.
inline constexpr Argb kScrim = 0xFF000000;

} // namespace kestrow::palette
