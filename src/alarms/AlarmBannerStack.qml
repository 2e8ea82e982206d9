import QtQuick
import Kestrow

// The alarm and warning banners, newest on top; a tap on one acknowledges it.
Column {
    id: stack

    required property AlarmBanners alarms

    spacing: 8

    Repeater {
        model: stack.alarms.banners

        Rectangle {
            id: banner

            required property var modelData
            // Unacknowledged alarms flash: the dark half swaps fill and text colours.
            readonly property bool lit: !modelData.unacknowledged || stack.alarms.flashOn
            readonly property color signal: modelData.warning ? "#FFA000" : "#D32F2F"

            objectName: "alarmBanner"
            anchors.horizontalCenter: parent.horizontalCenter
            width: label.implicitWidth + 48
            height: label.implicitHeight + 20
            radius: 12
            color: lit ? signal : "#FFFFFF"
            border.color: signal
            border.width: 3

            Text {
                id: label

                objectName: "alarmBannerText"
                anchors.centerIn: parent
                text: banner.modelData.text
                font.family: Theme.fontFamily
                font.pixelSize: 28
                font.weight: Font.Bold
                color: banner.lit ? (banner.modelData.warning ? "#DD000000" : "#FFFFFF") : banner.signal
            }

            TapHandler {
                onTapped: stack.alarms.tap(banner.modelData.bannerId)
            }
        }
    }
}
