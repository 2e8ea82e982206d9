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

    // The three round buttons at the top corners, as the home page has them.
    Repeater {
        model: [12, root.width - 12 - 56 - 12 - 56, root.width - 12 - 56]

        delegate: Rectangle {
            required property real modelData

            x: modelData
            y: 12
            width: 56
            height: 56
            radius: 16
            color: "#EADDFF"

            Text {
                anchors.centerIn: parent
                text: "+"
                font.pixelSize: 24
                color: "#21005D"
            }
        }
    }

    // The trend strip on its card: legend, guides and the two lines as polylines.
    Rectangle {
        x: 40
        y: 556
        width: 1200
        height: 200
        radius: 16
        color: "#F5F5F5"

        Row {
            x: 16
            y: 8
            spacing: 24

            Text {
                text: "SPD km/h 0–11000"
                font.pixelSize: 16
                color: "#448AFF"
            }
            Text {
                text: "TEN kg 0–5500"
                font.pixelSize: 16
                color: "#E65100"
            }
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: 8
            text: "2 min"
            font.pixelSize: 16
            color: "#9E9E9E"
        }
        Item {
            x: 16
            y: 36
            width: 1168
            height: 152
            clip: true

            Repeater {
                model: [0, 76]

                delegate: Rectangle {
                    required property real modelData

                    y: modelData
                    width: 1168
                    height: 1
                    color: "#1F000000"
                }
            }
            Rectangle {
                y: 151
                width: 1168
                height: 1
                color: "#42000000"
            }
            Shape {
                anchors.fill: parent

                ShapePath {
                    strokeColor: "#448AFF"
                    strokeWidth: 2
                    fillColor: "transparent"

                    PathPolyline {
                        path: root.feed.speedTrend
                    }
                }
                ShapePath {
                    strokeColor: "#E65100"
                    strokeWidth: 2
                    fillColor: "transparent"

                    PathPolyline {
                        path: root.feed.tensionTrend
                    }
                }
            }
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
        y: 64 // as on the home page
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
