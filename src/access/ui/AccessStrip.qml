import QtQuick
import Kestrow.Core
import Kestrow.Access

// At the top of every page: "技术员 <name>" and "退出" while a technician is logged in; on a
// page governed by a PIN (showNote), the note that says it is not governed yet.
Item {
    id: strip

    required property bool showNote

    implicitWidth: Math.max(bar.visible ? bar.width : 0, noteText.visible ? noteText.implicitWidth : 0)
    implicitHeight: 48

    AccessBar {
        id: access
    }

    Rectangle {
        id: bar

        objectName: "accessBar"
        anchors.right: parent.right
        visible: access.loggedIn
        width: row.implicitWidth + 24
        height: 48
        radius: 24
        color: Theme.primaryContainer

        Row {
            id: row

            anchors.centerIn: parent
            spacing: 16

            Text {
                objectName: "accessUser"
                anchors.verticalCenter: parent.verticalCenter
                text: access.userText
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 24
                font.weight: Font.Bold
                color: Theme.primaryContainerText
            }
            Rectangle {
                objectName: "accessLogout"
                anchors.verticalCenter: parent.verticalCenter
                width: logoutText.implicitWidth + 32
                height: 40
                radius: 20
                color: logoutArea.pressed ? Theme.pressed : Theme.card

                Text {
                    id: logoutText

                    anchors.centerIn: parent
                    text: "退出"
                    font.family: Theme.fontFamily
                    font.pixelSize: 22
                    color: Theme.nearBlack
                }
                MouseArea {
                    id: logoutArea

                    anchors.fill: parent
                    onClicked: access.logout()
                }
            }
        }
    }

    Text {
        id: noteText

        objectName: "accessNote"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: strip.showNote && access.note !== "" && !access.loggedIn
        text: access.note
        font.family: Theme.fontFamily
        font.pixelSize: 22
        font.weight: Font.Bold
        color: Theme.warning
    }
}
