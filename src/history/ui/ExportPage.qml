pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import Kestrow.Core
import Kestrow.History

// "导出": a cast or the last hours as CSV; the progress, a cancel button and where the file went.
Item {
    id: page

    objectName: "exportPage"

    // How far the status panel (with its cancel button) reaches up from the bottom edge; the
    // banners stay above it.
    readonly property real bottomPanelHeight: statusPanel.visible ? statusPanel.height + 20 : 0

    ExportState {
        id: exporter
    }

    component Choice: Rectangle {
        id: choice

        required property string label
        // Taps wait while an export runs.
        required property bool busy

        signal chosen

        width: parent.width
        height: 64
        radius: 12
        color: tapArea.pressed ? Theme.pressed : Theme.card
        opacity: choice.busy ? 0.5 : 1

        Text {
            objectName: "choiceLabel"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: choice.label
            font.family: Theme.fontFamily
            font.pixelSize: 22
            color: Theme.nearBlack
        }
        MouseArea {
            id: tapArea

            anchors.fill: parent
            enabled: !choice.busy
            onClicked: choice.chosen()
        }
    }

    Column {
        x: 20
        width: 620
        spacing: 8

        Text {
            text: "作业"
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.Bold
            color: Theme.nearBlack
        }
        Text {
            objectName: "exportNoCasts"
            visible: exporter.casts.length === 0
            text: "暂无作业记录"
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.italic: true
            color: Theme.hintText
        }
        ListView {
            width: parent.width
            height: Math.min(contentHeight, 440)
            clip: true
            spacing: 8
            model: exporter.casts

            delegate: Choice {
                required property var modelData

                objectName: "exportCast"
                label: modelData.label
                busy: exporter.running
                onChosen: exporter.exportCast(modelData.number)
            }
        }
    }

    Column {
        x: 660
        width: parent.width - x - 20
        spacing: 8

        Text {
            text: "时间段"
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.Bold
            color: Theme.nearBlack
        }
        Repeater {
            model: exporter.ranges

            delegate: Choice {
                required property string modelData
                required property int index

                objectName: "exportRange"
                label: modelData
                busy: exporter.running
                onChosen: exporter.exportRange(index)
            }
        }
        Text {
            text: "钢缆记录"
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.Bold
            color: Theme.nearBlack
        }
        Choice {
            objectName: "exportWireLog"
            busy: exporter.running
            label: "每次作业的钢缆、最大张力与安全系数"
            onChosen: exporter.exportWireLog()
        }
    }

    Rectangle {
        id: statusPanel

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        height: 120
        radius: 16
        color: Theme.card
        visible: exporter.statusText !== ""

        Text {
            objectName: "exportStatus"
            x: 16
            y: 14
            width: parent.width - 32 - (cancelButton.visible ? cancelButton.width + 16 : 0)
            text: exporter.statusText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            font.family: Theme.fontFamily
            font.pixelSize: 20
            color: Theme.nearBlack
        }
        ProgressBar {
            objectName: "exportProgress"
            x: 16
            y: 86
            width: parent.width - 32 - (cancelButton.visible ? cancelButton.width + 16 : 0)
            value: exporter.progress
            indeterminate: exporter.running && exporter.progress === 0
        }
        Button {
            id: cancelButton

            objectName: "exportCancel"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: exporter.running
            text: "取消"
            font.family: Theme.fontFamily
            font.pixelSize: 22
            onClicked: exporter.cancel()
        }
    }
}
