pragma ComponentBehavior: Bound
import QtQuick
import Kestrow.Core
import Kestrow.Trend

// The home page's trend strip on its card, with a legend naming each line and its scale.
Rectangle {
    id: card

    required property real speedMax
    required property real tensionMax

    radius: 16
    color: Theme.card

    Row {
        x: 16
        y: 8
        spacing: 24

        Text {
            text: "SPD km/h 0–" + card.speedMax
            font.family: Theme.fontFamily
            font.pixelSize: 16
            color: strip.speedColor
        }
        Text {
            text: "TEN kg 0–" + card.tensionMax
            font.family: Theme.fontFamily
            font.pixelSize: 16
            color: strip.tensionColor
        }
    }
    Text {
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 8
        text: "2 min"
        font.family: Theme.fontFamily
        font.pixelSize: 16
        color: Theme.faint
    }

    Item {
        id: plotArea

        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 36
        anchors.bottomMargin: 12

        // Guides at half and full scale, drawn once under the moving lines.
        Repeater {
            model: [0, 0.5]

            delegate: Rectangle {
                required property real modelData

                y: Math.round(plotArea.height * modelData)
                width: plotArea.width
                height: 1
                color: Theme.divider
            }
        }
        Rectangle {
            y: plotArea.height - 1
            width: plotArea.width
            height: 1
            color: Theme.faint
        }
        TrendStrip {
            id: strip

            objectName: "trendStrip"
            anchors.fill: parent
            speedMax: card.speedMax
            tensionMax: card.tensionMax
        }
    }
}
