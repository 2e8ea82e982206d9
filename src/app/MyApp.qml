import QtQuick
import QtQuick.Controls.Material
import Kestrow
import Kestrow.Core

ApplicationWindow {
    id: window

    width: 1280
    height: 800
    visible: true
    title: "kestrow"
    color: Theme.background
    font.family: Theme.fontFamily
    Material.theme: Material.Light
    Material.primary: Theme.seed
    Material.accent: Theme.seed

    UserPage {
        anchors.fill: parent
    }
}
