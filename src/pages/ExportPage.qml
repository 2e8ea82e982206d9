import QtQuick
import Kestrow

// "导出": a cast or a time range written as CSV.
Item {
    objectName: "exportPage"

    Text {
        objectName: "exportEmpty"
        anchors.centerIn: parent
        text: "暂无可导出的记录"
        font.family: Theme.fontFamily
        font.pixelSize: 24
        font.italic: true
        color: "#61000000"
    }
}
