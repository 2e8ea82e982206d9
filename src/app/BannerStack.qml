pragma ComponentBehavior: Bound
import QtQuick
import Kestrow.Core

// The banners, stacked top to bottom in the model's order: alarms red, warnings amber (both the
// same in every look), notices (red) and cautions (amber) in the look's own colours. A tap on a banner is forwarded by id, a tap on "静音" as silenced().
Column {
    id: stack

    required property var model
    // A short answer to a tap the display does not act on, under the banners.
    property string note: ""

    signal tapped(string bannerId)
    signal silenced()

    spacing: 8

    Repeater {
        model: stack.model

        Rectangle {
            id: banner

            required property string bannerId
            required property string text
            required property bool flashing
            required property string kind
            required property bool silenceButton

            readonly property bool warning: kind === "warning"
            readonly property bool notice: kind === "notice"
            readonly property bool caution: kind === "caution"
            readonly property color fill: warning ? Theme.warningBanner : notice ? Theme.statusBanner : caution ? Theme.cautionBanner : Theme.bannerRed
            // The label stays centred in the part of the banner that the button leaves free.
            readonly property real buttonSpace: silenceButton ? silence.width + 24 : 0

            objectName: "banner"
            anchors.horizontalCenter: parent.horizontalCenter
            width: label.implicitWidth + 64 + buttonSpace
            height: label.implicitHeight + 24
            radius: 12
            color: fill

            Text {
                id: label

                objectName: "bannerText"
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: -banner.buttonSpace / 2
                text: banner.text
                color: banner.warning ? Theme.warningText : banner.notice ? Theme.statusBannerText : banner.caution ? Theme.cautionBannerText : Theme.bannerText
                font.family: Theme.fontFamily
                font.pixelSize: 28
                font.weight: Font.Bold
            }

            MouseArea {
                anchors.fill: parent
                onClicked: stack.tapped(banner.bannerId)
            }

            // Stops the tone, not the flashing: the alarm still waits for its acknowledgement.
            Rectangle {
                id: silence

                objectName: "silenceButton"
                visible: banner.silenceButton
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                // As tall as the banner's text: a banner with the button is no taller.
                width: silenceLabel.implicitWidth + 32
                height: label.implicitHeight
                radius: 8
                color: Theme.bannerText

                Text {
                    id: silenceLabel

                    anchors.centerIn: parent
                    text: "静音"
                    color: Theme.bannerRed
                    font.family: Theme.fontFamily
                    font.pixelSize: 28
                    font.weight: Font.Bold
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: stack.silenced()
                }
            }

            // An unacknowledged alarm flashes at 1 Hz by its fill alone: the text stays
            // fully readable.
            SequentialAnimation on color {
                running: banner.flashing
                loops: Animation.Infinite
                onStopped: banner.color = banner.fill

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
            color: Theme.noteText
            font.family: Theme.fontFamily
            font.pixelSize: 24
        }
    }
}
