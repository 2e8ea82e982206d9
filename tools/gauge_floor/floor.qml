import QtQuick
import QtQuick.Shapes

// Two gauges and the depth as plain QML items over pictures made once.
Window {
    id: root

    required property QtObject feed
    required property url pictures

    width: 1280
    height: 800
    visible: true
    color: "#FAFAFA"

    component Gauge: Item {
        id: gauge

        required property string name
        required property real value
        required property real maxValue
        property real shown: value

        width: 480
        height: 480

        Behavior on shown {
            NumberAnimation {
                duration: 800
                easing.type: Easing.OutCubic
            }
        }

        Image {
            source: root.pictures + gauge.name + "_dial.png"
        }
        Shape {
            anchors.fill: parent

            ShapePath {
                strokeColor: "#CC448AFF"
                strokeWidth: 20
                capStyle: ShapePath.RoundCap
                fillColor: "transparent"

                PathAngleArc {
                    centerX: 240
                    centerY: 240
                    radiusX: 204
                    radiusY: 204
                    startAngle: -225
                    sweepAngle: 270 * Math.min(1, Math.max(0, gauge.shown / gauge.maxValue))
                }
            }
        }
        Image {
            x: 240 - 160
            y: 240 - 30
            source: root.pictures + "needle.png"
            rotation: -225 + 270 * gauge.shown / gauge.maxValue
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 240 + 72 - height / 2
            text: Math.trunc(gauge.shown)
            color: "#448AFF"
            font.pixelSize: 48
            font.bold: true
        }
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 15
        text: root.feed.depth.toFixed(1)
        color: "#448AFF"
        font.pixelSize: 72
        font.bold: true
    }
    Row {
        y: 64 + 100
        x: (root.width - 960) / 3
        spacing: (root.width - 960) / 3

        Gauge {
            name: "speed"
            value: root.feed.speed
            maxValue: 11000
        }
        Gauge {
            name: "tension"
            value: root.feed.tension
            maxValue: 5500
        }
    }
}
