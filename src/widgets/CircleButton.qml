import QtQuick
import QtQuick.Controls.Material
import Kestrow

// A standard circular floating button with one icon; its objectName is its tag.
RoundButton {
    id: button

    required property string icon

    width: 56
    height: 56
    radius: 16
    text: icon
    font.family: Theme.iconFamily
    font.pixelSize: 24
    Material.background: Theme.primaryContainer
    Material.foreground: Theme.onPrimaryContainer
    Material.elevation: 6
}
