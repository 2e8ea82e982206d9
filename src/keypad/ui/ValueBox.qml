import QtQuick
import Kestrow.Core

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
            border.color: Qt.rgba(Theme.editingBorder.r, Theme.editingBorder.g, Theme.editingBorder.b, 0.3 * (1 - index / 6))
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: box.editing ? Theme.editingFill : Theme.card
        border.width: box.editing ? 4 : 2
        border.color: box.editing ? Theme.editingBorder : Theme.boxBorder
    }

    Column {
        id: column

        anchors.centerIn: parent
        spacing: 4

        Text {
            objectName: "nameText"
            anchors.horizontalCenter: parent.horizontalCenter
            // A name longer than a narrow box wraps inside it instead of running past its edges.
            width: Math.min(implicitWidth, box.width - 24)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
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
            color: box.refusal !== "" ? Theme.refusal : box.editing ? Theme.editingText : Theme.nearBlack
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
            width: Math.min(implicitWidth, box.width - 24)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: box.refusal !== ""
            text: box.refusal
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 20
            color: Theme.refusal
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: box.tapped()
    }
}
