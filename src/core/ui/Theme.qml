pragma Singleton
import QtQuick
import Kestrow.Core

// The one theme, every text in "NotoSansSC"; its colours are those of the look in force
// (ThemeColors), so every binding follows a change of look.
QtObject {
    readonly property string fontFamily: "NotoSansSC"
    readonly property string iconFamily: "Material Icons"

    // Text style sizes (the rest of each style is the default light theme's).
    readonly property int bodyLarge: 32
    readonly property int bodyMedium: 32
    readonly property int bodySmall: 24
    readonly property int headlineLarge: 32

    // The Material controls' theme and their text colour follow the look as well.
    readonly property bool dark: ThemeColors.dark
    readonly property color seed: ThemeColors.seed
    readonly property color background: ThemeColors.pageBackground
    readonly property color card: ThemeColors.card
    // Tonal roles generated from the seed, as a floating button uses them.
    readonly property color primaryContainer: ThemeColors.primaryContainer
    readonly property color primaryContainerText: ThemeColors.primaryContainerText

    readonly property color nearBlack: ThemeColors.text
    readonly property color secondaryText: ThemeColors.secondaryText
    readonly property color hintText: ThemeColors.hintText
    readonly property color faint: ThemeColors.faintText
    readonly property color divider: ThemeColors.divider
    readonly property color shade: ThemeColors.shade
    readonly property color panel: ThemeColors.panel
    readonly property color pressed: ThemeColors.pressed
    readonly property color accentBlue: ThemeColors.accent
    readonly property color listIcon: ThemeColors.listIcon
    readonly property color chevron: ThemeColors.chevron
    readonly property color error: ThemeColors.error
    readonly property color key: ThemeColors.key
    readonly property color boxBorder: ThemeColors.boxBorder
    readonly property color editingFill: ThemeColors.editingFill
    readonly property color editingBorder: ThemeColors.editingBorder
    readonly property color editingText: ThemeColors.editingText
    readonly property color refusal: ThemeColors.refusal
    readonly property color speed: ThemeColors.speed
    readonly property color tension: ThemeColors.tension
    readonly property color warning: ThemeColors.warning
    // Banners: an alarm's keeps its red and white, a warning's its amber and black, in every
    // look; the others (notices) follow the look.
    readonly property color bannerRed: ThemeColors.alarmBanner
    readonly property color bannerText: ThemeColors.alarmBannerText
    readonly property color statusBanner: ThemeColors.statusBanner
    readonly property color statusBannerText: ThemeColors.statusBannerText
    readonly property color cautionBanner: ThemeColors.cautionBanner
    readonly property color cautionBannerText: ThemeColors.cautionBannerText
    readonly property color warningBanner: ThemeColors.warningBanner
    readonly property color warningText: ThemeColors.warningBannerText
    // The other fill of an unacknowledged alarm's flashing banner.
    readonly property color bannerFlashDark: ThemeColors.bannerFlashDark
    // Behind the opened side panel, its opacity set by the panel's slide.
    readonly property color scrim: ThemeColors.scrim
    readonly property color remoteLabel: ThemeColors.remoteLabel
    readonly property color noteFill: ThemeColors.noteFill
    readonly property color noteText: ThemeColors.noteText

    // Material Icons code points.
    readonly property string iconChevronRight: "\ue5cc"
    readonly property string iconSend: "\ue163"
    readonly property string iconAdd: "\ue145"
    readonly property string iconArrowBack: "\ue5c4"
    readonly property string iconArrowForward: "\ue5c8"
    readonly property string iconHistory: "\ue889"
    readonly property string iconDescription: "\ue873"
}
