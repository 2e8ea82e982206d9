import QtQuick
import Kestrow.Core
import Kestrow.Calibration

// One editable value: its name and its text, highlighted while it is being edited. A refused
// commit shows the text in red with the reason (the accepted range) below it.
Item {
    id: box

    required property bool editing
    required property string name
    required property string valueText
    required property string refusal

    signal tapped

    implicitWidth: Math.max(360, column.implicitWidth + 48)
    implicitHeight: column.implicitHeight + 32

    // The glow of the box being edited: blue at 30 % fading out over 12.
    Repeater {
        model: box.editing ? 6 : 0

        delegate: Rectangle {
            required property int index

            anchors.fill: parent
            anchors.margins: -2 * (index + 1)
            radius: 20 + 2 * (index + 1)
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(0x21 / 255, 0x96 / 255, 0xF3 / 255, 0.3 * (1 - index / 6))
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: box.editing ? "#E3F2FD" : Theme.card
        border.width: box.editing ? 4 : 2
        border.color: box.editing ? "#2196F3" : "#BDBDBD"
    }

    Column {
        id: column

        anchors.centerIn: parent
        spacing: 4

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: box.name
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyLarge
            color: Theme.nearBlack
        }
        Text {
            objectName: "valueText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: box.valueText
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.headlineLarge
            font.weight: Font.Bold
            color: box.refusal !== "" ? "#D32F2F" : box.editing ? "#1565C0" : Theme.nearBlack
            // Keeps the box's height when the typed text is erased.
            height: Math.max(implicitHeight, fontMetrics.height)

            FontMetrics {
                id: fontMetrics

                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineLarge
            }
        }
        Text {
            objectName: "refusalText"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: box.refusal !== ""
            text: box.refusal
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 20
            color: "#D32F2F"
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: box.tapped()
    }
}
