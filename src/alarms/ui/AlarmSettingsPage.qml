pragma ComponentBehavior: Bound
import QtQuick
import Kestrow.Keypad
import Kestrow.Alarms
import Kestrow.Core

// "报警设置": one box per alarm limit, edited with the parameters page's keypad and rules.
Item {
    id: page

    // How far the keypad panel reaches up from the bottom edge; the banners stay above it.
    readonly property real bottomPanelHeight: keypadPanel.height

    AlarmSettings {
        id: settings
    }

    // A tap beside the boxes ends an edit without committing it.
    MouseArea {
        objectName: "alarmSettingsBackground"
        anchors.fill: parent
        onClicked: settings.cancel()
    }

    Grid {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        columns: 3
        spacing: 16

        Repeater {
            model: settings.rows

            ValueBox {
                required property var modelData
                required property int index

                objectName: "alarmLimit" + index
                editing: modelData.editing
                name: modelData.name
                valueText: modelData.valueText
                refusal: modelData.refusal
                onTapped: settings.edit(index)
            }
        }
    }

    Rectangle {
        id: keypadPanel

        objectName: "alarmKeypadPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: settings.editing ? keypad.height : 0
        clip: true
        color: Theme.panel
        radius: 24

        // The panel swallows taps between its keys.
        MouseArea {
            anchors.fill: parent
        }
        NumericKeyboard {
            id: keypad

            objectName: "alarmKeypad"
            width: parent.width
            visible: settings.editing
            keys: settings.keys
            onKeyTap: key => settings.key(key)
        }
    }
}
