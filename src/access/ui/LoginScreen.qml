pragma ComponentBehavior: Bound
import QtQuick
import Kestrow.Core
import Kestrow.Access

// "技术员登录": over every page while a locked control waits for a technician. The names on the
// left, the PIN as dots and its keypad on the right. Alarm banners stay above it.
Rectangle {
    id: screen

    objectName: "loginScreen"
    visible: login.shown
    color: Theme.background

    LoginPanel {
        id: login
    }

    // Nothing beneath takes a tap while the login is shown.
    MouseArea {
        anchors.fill: parent
    }

    Text {
        objectName: "loginTitle"
        x: 96
        y: 16
        text: "技术员登录"
        font.family: Theme.fontFamily
        font.pixelSize: 32
        font.weight: Font.Bold
        color: Theme.nearBlack
    }

    CircleButton {
        objectName: "loginCancel"
        x: 12
        y: 12
        glyph: Theme.iconArrowBack
        onClicked: login.cancel()
    }

    Rectangle {
        x: 48
        y: 96
        width: 420
        height: parent.height - 144
        radius: 16
        color: Theme.card

        ListView {
            anchors.fill: parent
            anchors.margins: 8
            clip: true
            model: login.names

            delegate: Rectangle {
                id: nameRow

                required property string modelData

                objectName: "loginName_" + modelData
                width: ListView.view.width
                height: 72
                radius: 12
                color: login.chosen === nameRow.modelData ? Theme.editingFill : nameArea.pressed ? Theme.pressed : "transparent"
                border.width: login.chosen === nameRow.modelData ? 3 : 0
                border.color: Theme.editingBorder

                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: nameRow.modelData
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: 28
                    font.weight: login.chosen === nameRow.modelData ? Font.Bold : Font.Normal
                    color: Theme.nearBlack
                }
                MouseArea {
                    id: nameArea

                    anchors.fill: parent
                    onClicked: login.choose(nameRow.modelData)
                }
            }
        }
    }

    Column {
        x: 520
        y: 96
        width: parent.width - x - 48
        spacing: 16

        Row {
            objectName: "pinDots"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            height: 32

            Repeater {
                model: Math.max(6, login.dots)

                delegate: Rectangle {
                    required property int index

                    objectName: index < login.dots ? "pinDotFilled" : "pinDotEmpty"
                    width: 24
                    height: 24
                    radius: 12
                    color: index < login.dots ? Theme.nearBlack : "transparent"
                    border.width: 2
                    border.color: Theme.nearBlack
                }
            }
        }

        Text {
            objectName: "loginMessage"
            anchors.horizontalCenter: parent.horizontalCenter
            text: login.message
            font.family: Theme.fontFamily
            font.pixelSize: 28
            font.weight: login.locked ? Font.Bold : Font.Normal
            color: login.locked || text === "密码错误" ? Theme.refusal : Theme.secondaryText
        }

        Grid {
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 3
            spacing: 12

            Repeater {
                model: login.keys

                delegate: Rectangle {
                    id: pinKey

                    required property string modelData

                    objectName: "pinKey_" + modelData
                    width: 150
                    height: 96
                    radius: 24
                    color: keyArea.pressed ? Theme.pressed : Theme.key
                    opacity: login.locked ? 0.4 : 1

                    Text {
                        anchors.centerIn: parent
                        text: pinKey.modelData
                        font.family: Theme.fontFamily
                        font.pixelSize: 36
                        font.weight: Font.Bold
                        color: Theme.nearBlack
                    }
                    MouseArea {
                        id: keyArea

                        anchors.fill: parent
                        onClicked: login.key(pinKey.modelData)
                    }
                }
            }
        }
    }
}
