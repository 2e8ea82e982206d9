import QtQuick
import Kestrow.Core
import Kestrow

// The standing cautions, side by side at the top of every page: an alarm switched off, a tone
// that cannot sound. Amber in the look's own shade; they stay until their condition ends, so
// they keep out of the way of the gauges and of the banners at the bottom.
Row {
    id: strip

    required property var model

    spacing: 12

    Repeater {
        model: strip.model

        Rectangle {
            id: caution

            required property string bannerId
            required property string text

            objectName: "caution"
            width: label.implicitWidth + 32
            height: label.implicitHeight + 12
            radius: 8
            color: Theme.cautionBanner

            Text {
                id: label

                objectName: "cautionText"
                anchors.centerIn: parent
                text: caution.text
                color: Theme.cautionBannerText
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.Bold
            }
        }
    }
}
