pragma ComponentBehavior: Bound
import QtQuick
import Kestrow.Core
import Kestrow.History

// "作业记录": the casts newest first on the left; the tapped cast's plot on the right.
Item {
    id: page

    objectName: "castsPage"

    // The tension limits for the plot, set by the screen that opens this one.
    property real tensionWarnLimit
    property real tensionAlarmLimit

    CastList {
        id: castList
    }

    Rectangle {
        id: listCard

        x: 20
        width: 460
        height: parent.height - 20
        radius: 16
        color: Theme.card
        clip: true

        // Why nothing is being recorded, over the list, in the operator's words.
        Text {
            id: faultText

            objectName: "recordingFault"
            x: 16
            y: 12
            width: parent.width - 32
            visible: castList.recordingFault !== ""
            text: castList.recordingFault
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 20
            color: Theme.bannerRed
        }
        Text {
            objectName: "castsEmpty"
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            // A wire log that cannot be read for the reason above says no more than that.
            visible: castList.rows.length === 0 && !castList.loading && !faultText.visible
            text: castList.error !== "" ? "读取失败：" + castList.error : "暂无作业记录"
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.italic: true
            color: Theme.hintText
        }
        ListView {
            objectName: "castRows"
            anchors.fill: parent
            anchors.topMargin: faultText.visible ? faultText.height + 24 : 0
            model: castList.rows

            delegate: Rectangle {
                id: row

                required property var modelData
                required property int index

                objectName: "castRow"
                width: ListView.view.width
                height: 84
                color: castList.opened === index ? Theme.pressed : "transparent"

                // The winch display's own number: a follower shows the same one.
                Text {
                    id: castNumber

                    objectName: "castNumber"
                    x: 16
                    y: 10
                    text: "#" + row.modelData.number
                    font.family: Theme.fontFamily
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: Theme.nearBlack
                }
                Text {
                    objectName: "castStart"
                    anchors.left: castNumber.right
                    anchors.leftMargin: 16
                    y: 10
                    text: row.modelData.start
                    font.family: Theme.fontFamily
                    font.pixelSize: 22
                    color: Theme.nearBlack
                }
                Text {
                    objectName: "castDuration"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    y: 10
                    text: row.modelData.duration
                    font.family: Theme.fontFamily
                    font.pixelSize: 22
                    color: Theme.nearBlack
                }
                Text {
                    objectName: "castMaxima"
                    x: 16
                    y: 46
                    text: "最大深度 " + row.modelData.depth + "   最大张力 " + row.modelData.tension + (row.modelData.wire !== "" ? "   钢缆 " + row.modelData.wire : "")
                    font.family: Theme.fontFamily
                    font.pixelSize: 18
                    color: Theme.secondaryText
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: castList.open(row.index)
                }
            }
        }
    }

    CastView {
        x: listCard.x + listCard.width + 20
        width: parent.width - x - 20
        height: parent.height - 20
        casts: castList
        // A cast on a registered wire is judged against its SWL and 90 % of it.
        tensionWarnLimit: castList.openedSwl > 0 ? 0.9 * castList.openedSwl : page.tensionWarnLimit
        tensionAlarmLimit: castList.openedSwl > 0 ? castList.openedSwl : page.tensionAlarmLimit
    }
}
