pragma Singleton
import QtQuick
import Kestrow.Core

// The one theme: light, seeded from deep purple, every text in "NotoSansSC"; its colours are
// the C++ palette's (ThemeColors).
QtObject {
    readonly property string fontFamily: "NotoSansSC"
    readonly property string iconFamily: "Material Icons"

    // Text style sizes (the rest of each style is the default light theme's).
    readonly property int bodyLarge: 32
    readonly property int bodyMedium: 32
    readonly property int bodySmall: 24
    readonly property int headlineLarge: 32

    readonly property color seed: "#673AB7"
    readonly property color background: ThemeColors.pageBackground
    readonly property color card: ThemeColors.card
    // Tonal roles generated from the seed, as a floating button uses them.
    readonly property color primaryContainer: "#EADDFF"
    readonly property color primaryContainerText: "#21005D"

    readonly property color nearBlack: ThemeColors.text
    readonly property color faint: ThemeColors.faintText
    readonly property color accentBlue: ThemeColors.accent
    readonly property color bannerRed: ThemeColors.alarm
    readonly property color bannerText: ThemeColors.bannerText
    readonly property color speed: ThemeColors.speed
    readonly property color tension: ThemeColors.tension
    readonly property color warning: ThemeColors.warning
    // The other fill of an unacknowledged alarm's flashing banner.
    readonly property color bannerFlashDark: ThemeColors.bannerFlashDark
    readonly property color remoteLabel: ThemeColors.remoteLabel
    readonly property color noteFill: ThemeColors.noteFill

    // Material Icons code points.
    readonly property string iconChevronRight: "\ue5cc"
    readonly property string iconSend: "\ue163"
    readonly property string iconAdd: "\ue145"
    readonly property string iconArrowBack: "\ue5c4"
    readonly property string iconArrowForward: "\ue5c8"
    readonly property string iconHistory: "\ue889"
    readonly property string iconDescription: "\ue873"
}
