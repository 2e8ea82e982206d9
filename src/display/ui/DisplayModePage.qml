pragma ComponentBehavior: Bound
import QtQuick
import Kestrow.Core
import Kestrow.Display

// "显示模式": one row per look; the chosen one carries a check mark. "自动" names its hours.
Item {
    id: page

    DisplayModeMenu {
        id: menu
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 8 // the side screen already keeps its title clear
        radius: 16
        color: Theme.card

        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            y: 8

            Repeater {
                model: menu.choices

                delegate: Rectangle {
                    id: row

                    required property var modelData
                    required property int index

                    objectName: "displayChoice_" + modelData.key
                    width: parent.width
                    height: 96
                    color: tapArea.pressed ? Theme.pressed : "transparent"

                    Text {
                        id: mark

                        anchors.left: parent.left
                        anchors.leftMargin: 32
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        text: menu.chosen === row.index ? "\ue5ca" : ""
                        font.family: Theme.iconFamily
                        font.pixelSize: 36
                        color: Theme.seed
                    }
                    Column {
                        anchors.left: mark.right
                        anchors.leftMargin: 24
                        anchors.verticalCenter: parent.verticalCenter

                        Text {
                            objectName: "displayChoiceTitle"
                            text: row.modelData.title
                            font.family: Theme.fontFamily
                            font.pixelSize: 32
                            font.weight: menu.chosen === row.index ? Font.Bold : Font.Normal
                            color: Theme.nearBlack
                        }
                        Text {
                            visible: row.modelData.key === "auto"
                            text: menu.schedule
                            font.family: Theme.fontFamily
                            font.pixelSize: 22
                            color: Theme.secondaryText
                        }
                    }
                    MouseArea {
                        id: tapArea

                        anchors.fill: parent
                        onClicked: menu.choose(row.index)
                    }
                }
            }
        }
    }
}
