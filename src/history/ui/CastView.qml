import QtQuick
import Kestrow.Core
import Kestrow.History

// The opened cast: depth (downwards) and tension against time, each in its own band with its
// labelled axis, the maxima marked and named, the tension limits and the alarms raised on the
// plot.
Rectangle {
    id: view

    required property CastList casts
    // The tension limits drawn across the plot; the screen that opens the casts passes them.
    required property real tensionWarnLimit
    required property real tensionAlarmLimit

    radius: 16
    color: Theme.card

    // The wire log reduces the cast to one column per pixel of the plot.
    Binding {
        target: view.casts
        property: "plotWidth"
        value: Math.round(plot.width)
    }

    Text {
        anchors.centerIn: parent
        visible: view.casts.opened < 0
        text: "点选一次作业查看曲线"
        font.family: Theme.fontFamily
        font.pixelSize: 24
        font.italic: true
        color: Theme.hintText
    }

    Item {
        anchors.fill: parent
        visible: view.casts.opened >= 0

        Text {
            objectName: "castTitle"
            x: 16
            y: 10
            text: view.casts.openedTitle
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.Bold
            color: Theme.nearBlack
        }
        Text {
            objectName: "castWire"
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: 12
            text: view.casts.openedWireText
            font.family: Theme.fontFamily
            font.pixelSize: 18
            color: Theme.secondaryText
        }
        Row {
            x: 16
            y: 44
            spacing: 24

            Text {
                objectName: "maxDepthText"
                text: "最大深度 " + view.casts.maxDepthText + " (0–" + plot.depthScale + " m)"
                font.family: Theme.fontFamily
                font.pixelSize: 18
                color: plot.depthColor
            }
            Text {
                objectName: "maxTensionText"
                text: "最大张力 " + view.casts.maxTensionText + " (0–" + plot.tensionScale + " kg)"
                font.family: Theme.fontFamily
                font.pixelSize: 18
                color: plot.tensionColor
            }
        }

        Text {
            objectName: "seriesError"
            anchors.centerIn: parent
            visible: view.casts.seriesError !== ""
            text: "读取失败：" + view.casts.seriesError
            font.family: Theme.fontFamily
            font.pixelSize: 20
            color: Theme.error
        }
        CastPlot {
            id: plot

            objectName: "castPlot"
            x: 88
            y: 80
            width: parent.width - 88 - 16
            height: parent.height - 80 - 48
            cast: view.casts
            tensionWarnLimit: view.tensionWarnLimit
            tensionAlarmLimit: view.tensionAlarmLimit

            component PeakMark: Rectangle {
                required property point at

                x: at.x - width / 2
                y: at.y - height / 2
                width: 14
                height: 14
                radius: 7
                color: "transparent"
                border.width: 3
            }

            PeakMark {
                objectName: "maxDepthMark"
                visible: plot.hasData
                at: plot.maxDepthPoint
                border.color: plot.depthColor
            }
            PeakMark {
                objectName: "maxTensionMark"
                visible: plot.hasData
                at: plot.maxTensionPoint
                border.color: plot.tensionColor
            }
        }
        // Each band's axis: its line, its name with the unit, and the scale's two ends. Depth
        // grows downwards, tension upwards.
        component AxisLabel: Text {
            // The plot's left edge: each label ends 8 short of it.
            required property real plotLeft

            x: plotLeft - 8 - width
            font.family: Theme.fontFamily
            font.pixelSize: 16
        }

        Rectangle {
            x: plot.x - 1
            y: plot.y + plot.depthBandTop
            width: 1
            height: plot.depthBandHeight
            color: Theme.faint
        }
        Rectangle {
            x: plot.x - 1
            y: plot.y + plot.tensionBandTop
            width: 1
            height: plot.tensionBandHeight
            color: Theme.faint
        }
        Rectangle {
            x: plot.x
            y: plot.y + plot.tensionBandTop + plot.tensionBandHeight
            width: plot.width
            height: 1
            color: Theme.faint
        }
        AxisLabel {
            objectName: "depthAxisTitle"
            plotLeft: plot.x
            y: plot.y + plot.depthBandTop + (plot.depthBandHeight - height) / 2
            text: "深度 m"
            color: plot.depthColor
            font.weight: Font.Bold
        }
        AxisLabel {
            objectName: "depthAxisTop"
            plotLeft: plot.x
            y: plot.y + plot.depthBandTop
            text: "0"
            color: Theme.secondaryText
        }
        AxisLabel {
            objectName: "depthAxisBottom"
            plotLeft: plot.x
            y: plot.y + plot.depthBandTop + plot.depthBandHeight - height
            text: plot.depthScale
            color: Theme.secondaryText
        }
        AxisLabel {
            objectName: "tensionAxisTitle"
            plotLeft: plot.x
            y: plot.y + plot.tensionBandTop + (plot.tensionBandHeight - height) / 2
            text: "张力 kg"
            color: plot.tensionColor
            font.weight: Font.Bold
        }
        AxisLabel {
            objectName: "tensionAxisTop"
            plotLeft: plot.x
            y: plot.y + plot.tensionBandTop
            text: plot.tensionScale
            color: Theme.secondaryText
        }
        AxisLabel {
            objectName: "tensionAxisBottom"
            plotLeft: plot.x
            y: plot.y + plot.tensionBandTop + plot.tensionBandHeight - height
            text: "0"
            color: Theme.secondaryText
        }
        Text {
            objectName: "timeAxisTitle"
            anchors.horizontalCenter: plot.horizontalCenter
            y: plot.y + plot.height + 6
            text: "时间"
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Bold
            color: Theme.secondaryText
        }
        Text {
            x: plot.x
            y: plot.y + plot.height + 6
            text: view.casts.fromText
            font.family: Theme.fontFamily
            font.pixelSize: 16
            color: Theme.secondaryText
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: plot.y + plot.height + 6
            text: view.casts.toText
            font.family: Theme.fontFamily
            font.pixelSize: 16
            color: Theme.secondaryText
        }
    }
}
