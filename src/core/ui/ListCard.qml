import QtQuick
import Kestrow.Core

// The card both list pages draw: rows of a history icon, a text and the row number, built on
// demand as they scroll into view.
Rectangle {
    id: card

    // A list of texts, or a list model with one text role named modelData.
    required property var rows
    // The caller's own content (a placeholder) replaces the list while this is set.
    property bool listHidden: false

    anchors.fill: parent
    anchors.leftMargin: 20
    anchors.rightMargin: 20
    anchors.bottomMargin: 20
    anchors.topMargin: 80
    radius: 16
    color: Theme.card
    clip: true

    ListView {
        id: list

        objectName: "rows"
        anchors.fill: parent
        visible: !card.listHidden
        model: card.listHidden ? [] : card.rows
        delegate: Item {
            id: row

            required property string modelData
            required property int index

            width: ListView.view.width
            height: Math.max(56, title.implicitHeight + 16)

            Text {
                id: icon

                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: Theme.iconHistory
                font.family: Theme.iconFamily
                font.pixelSize: 24
                color: Theme.listIcon
            }
            Text {
                id: title

                objectName: "rowTitle"
                anchors.left: icon.right
                anchors.leftMargin: 32
                anchors.right: number.left
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 18
                lineHeight: 1.4
                color: Theme.nearBlack
                // A long line goes on over further lines of its row; nothing is cut off.
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            }
            Text {
                id: number

                objectName: "rowNumber"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: row.index + 1
                font.family: Theme.fontFamily
                font.pixelSize: 12
                color: Theme.chevron
            }
        }
    }
}
