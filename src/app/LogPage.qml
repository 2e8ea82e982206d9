import QtQuick
import Kestrow.Core
import Kestrow

// Page 1: the most recent gateway messages, newest first, or a placeholder.
ListCard {
    id: page

    objectName: "logCard"
    rows: feed
    listHidden: feed.empty

    LogFeed {
        id: feed
    }

    component EmptyState: Column {
        spacing: 0

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Theme.iconDescription
            font.family: Theme.iconFamily
            font.pixelSize: 64
            color: Theme.faint
        }
        Item {
            width: 1
            height: 16
        }
        Text {
            objectName: "emptyTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "暂无日志"
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.italic: true
            color: Theme.hintText
        }
        Item {
            width: 1
            height: 8
        }
        Text {
            objectName: "emptyHint"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "操作记录将显示在这里"
            font.family: Theme.fontFamily
            font.pixelSize: 14
            color: Theme.faint
        }
    }

    EmptyState {
        objectName: "placeholder"
        anchors.centerIn: parent
        visible: feed.empty
    }
}
