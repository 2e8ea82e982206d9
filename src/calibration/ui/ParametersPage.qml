pragma ComponentBehavior: Bound
import QtQuick
import Kestrow.Core
import Kestrow.Calibration
import Kestrow.Keypad

// Page 2: one calibration group at a time, edited with the on-screen keypad.
Item {
    id: page

    // How far the keypad panel reaches up from the bottom edge, as it animates; the banners
    // stay above it.
    readonly property real bottomPanelHeight: panel.height

    ParameterEditor {
        id: editor
    }

    // A tap beside the controls ends an edit without committing it.
    MouseArea {
        objectName: "background"
        anchors.fill: parent
        onClicked: editor.cancel()
    }

    Column {
        anchors.centerIn: parent
        spacing: 16

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16

            CircleButton {
                objectName: "decrement"
                anchors.verticalCenter: parent.verticalCenter
                glyph: Theme.iconArrowBack
                font.pixelSize: 36
                onClicked: editor.previousGroup()
            }
            Text {
                objectName: "groupTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: 240
                text: editor.title
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 36
                font.weight: Font.Black
                color: Theme.nearBlack

                // The title swallows taps like the other controls.
                MouseArea {
                    anchors.fill: parent
                }
            }
            CircleButton {
                objectName: "increment"
                anchors.verticalCenter: parent.verticalCenter
                glyph: Theme.iconArrowForward
                font.pixelSize: 36
                onClicked: editor.nextGroup()
            }
        }

        // The display computes nothing from the table: it keeps it for the winch's controller,
        // which reads it from the broker. Said where the values are edited, so nobody takes a
        // commit for a recalibration of the readings.
        Text {
            objectName: "calibrationNote"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "修改参数不改变本屏读数"
            font.family: Theme.fontFamily
            font.pixelSize: 24
            color: Theme.secondaryText
        }
        ValueBox {
            objectName: "value1"
            anchors.horizontalCenter: parent.horizontalCenter
            editing: editor.editingField === "value1"
            name: editor.name1
            valueText: editor.value1Text
            refusal: editor.refusal1
            onTapped: editor.edit("value1")
        }
        ValueBox {
            objectName: "value2"
            anchors.horizontalCenter: parent.horizontalCenter
            editing: editor.editingField === "value2"
            name: editor.name2
            valueText: editor.value2Text
            refusal: editor.refusal2
            onTapped: editor.edit("value2")
        }
    }

    Rectangle {
        id: panel

        property bool animated: false

        objectName: "keypadPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // A page built mid-edit shows the panel at its full height at once.
        height: editor.editing ? 100 : 0
        clip: true
        color: Theme.panel
        radius: 24
        Component.onCompleted: animated = true

        Behavior on height {
            enabled: panel.animated

            NumberAnimation {
                duration: 350
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1.0, 1.0]
            }
        }

        // Square bottom corners under the rounded top ones.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(parent.height, 24)
            color: parent.color
        }
        // The panel swallows taps between its keys.
        MouseArea {
            anchors.fill: parent
        }
        NumericKeyboard {
            objectName: "keypad"
            width: parent.width
            visible: editor.editing
            keys: editor.keys
            onKeyTap: key => editor.key(key)
        }
    }

    // A soft shadow cast upwards by the panel: rounded layers behind it, each reaching a little
    // higher, so the shade fades over 12 above the top edge and follows the rounded corners.
    Repeater {
        model: 6

        delegate: Rectangle {
            required property int index
            readonly property real spread: 2 * (index + 1)

            objectName: "keypadShadow"
            x: panel.x
            y: panel.y - spread
            z: -1
            width: panel.width
            height: panel.height + spread
            visible: panel.height > 0
            radius: panel.radius + spread
            color: Theme.shade
        }
    }
}
