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
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.foreground: Theme.nearBlack
    Material.background: Theme.background
    Material.primary: Theme.seed
    Material.accent: Theme.seed

    UserPage {
        anchors.fill: parent
    }
}
