pragma ComponentBehavior: Bound
import QtQuick
import Kestrow.Core

// One row of square keys; a tap sends the key's label. The keypad has no state of its own.
Grid {
    id: keypad

    required property var keys

    signal keyTap(string key)

    columns: keys.length
    spacing: 0

    Repeater {
        model: keypad.keys

        delegate: Item {
            id: cell

            required property string modelData

            objectName: "key_" + modelData
            width: keypad.width / keypad.columns
            height: width

            Rectangle {
                anchors.fill: parent
                anchors.margins: 4
                radius: 24
                color: Theme.key

                Text {
                    anchors.centerIn: parent
                    text: cell.modelData
                    font.family: Theme.fontFamily
                    font.pixelSize: 32
                    font.weight: Font.Bold
                    color: Theme.nearBlack
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: keypad.keyTap(cell.modelData)
            }
        }
    }
}
