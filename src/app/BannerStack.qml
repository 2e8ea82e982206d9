import QtQuick
import Kestrow.Core
import Kestrow

// The red banners, stacked top to bottom in the model's order; a tap is forwarded by id.
Column {
    id: stack

    required property var model
    // A short answer to a tap the display does not act on, under the banners.
    property string note: ""

    signal tapped(string bannerId)

    spacing: 8

    Repeater {
        model: stack.model

        Rectangle {
            id: banner

            required property string bannerId
            required property string text
            required property bool flashing

            objectName: "banner"
            anchors.horizontalCenter: parent.horizontalCenter
            width: label.implicitWidth + 64
            height: label.implicitHeight + 24
            radius: 12
            color: Theme.bannerRed

            Text {
                id: label

                objectName: "bannerText"
                anchors.centerIn: parent
                text: banner.text
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 28
                font.weight: Font.Bold
            }

            MouseArea {
                anchors.fill: parent
                onClicked: stack.tapped(banner.bannerId)
            }

            // An unacknowledged alarm flashes at 1 Hz by its fill alone: the text stays
            // fully readable.
            SequentialAnimation on color {
                running: banner.flashing
                loops: Animation.Infinite
                onStopped: banner.color = Theme.bannerRed

                // Each step holds one fill for half a second: a switch, not a fade.
                ColorAnimation { from: Theme.bannerRed; to: Theme.bannerRed; duration: 500 }
                ColorAnimation { from: Theme.bannerFlashDark; to: Theme.bannerFlashDark; duration: 500 }
            }
        }
    }

    Rectangle {
        objectName: "note"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: stack.note !== ""
        width: noteText.implicitWidth + 48
        height: noteText.implicitHeight + 16
        radius: 8
        color: Theme.noteFill

        Text {
            id: noteText

            objectName: "noteText"
            anchors.centerIn: parent
            text: stack.note
            color: Theme.bannerText
            font.family: Theme.fontFamily
            font.pixelSize: 24
        }
    }
}
