import QtQuick
import QtQuick.Controls.Material
import Kestrow.Core

// A standard circular floating button with one icon; its objectName is its tag.
RoundButton {
    id: button

    required property string glyph

    width: 56
    height: 56
    // The Material style pads the visible button inside its item; without the padding the
    // visible edge is where the layout puts the item (12 from the screen edges, 12 apart).
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    radius: 16
    text: glyph
    font.family: Theme.iconFamily
    font.pixelSize: 24
    Material.background: Theme.primaryContainer
    Material.foreground: Theme.primaryContainerText
    Material.elevation: 6
}
