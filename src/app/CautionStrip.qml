import QtQuick
import Kestrow.Core

// The standing cautions, side by side at the top of every page: an alarm switched off, a tone
// that cannot sound. Amber in the look's own shade; they stay until their condition ends, so
// they keep out of the way of the gauges and of the banners at the bottom, wrapping onto a
// second row where the width given runs out.
Flow {
    id: strip

    required property var model

    spacing: 8

    Repeater {
        model: strip.model

        Rectangle {
            id: caution

            required property string bannerId
            required property string text

            objectName: "caution"
            width: label.implicitWidth + 28
            height: label.implicitHeight + 8
            radius: 8
            color: Theme.cautionBanner

            Text {
                id: label

                objectName: "cautionText"
                anchors.centerIn: parent
                text: caution.text
                color: Theme.cautionBannerText
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.Bold
            }
        }
    }
}
