import QtQuick
import QtQuick.Controls.Material
import Kestrow

// A standard circular floating button with one icon; its objectName is its tag.
RoundButton {
    id: button

    required property string glyph

    width: 56
    height: 56
    radius: 16
    text: glyph
    font.family: Theme.iconFamily
    font.pixelSize: 24
    Material.background: Theme.primaryContainer
    Material.foreground: Theme.primaryContainerText
    Material.elevation: 6
}
