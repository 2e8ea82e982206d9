pragma ComponentBehavior: Bound
import QtQuick
import Kestrow.Core
import Kestrow.Keypad
import Kestrow.Wire

// "钢缆": the wires (the one in use first), the chosen one's use along its length and its
// events, and the register's operations with the keypad.
Item {
    id: page

    // How far the keypad panel reaches up from the bottom edge; the banners stay above it.
    readonly property real bottomPanelHeight: keypadPanel.height
    // How far the banners reach up above the keypad panel (the side panel sets it): the form
    // ends above them, so that none of its buttons lies under a banner.
    property real bannerReach: 0

    objectName: "wirePage"

    component ActionButton: Rectangle {
        id: button

        required property string label
        property bool chosen: false

        signal tapped

        width: Math.max(112, caption.implicitWidth + 32)
        height: 56
        radius: 16
        color: tap.pressed ? Theme.pressed : chosen ? Theme.primaryContainer : Theme.key

        Text {
            id: caption

            anchors.centerIn: parent
            text: button.label
            font.family: Theme.fontFamily
            font.pixelSize: 24
            color: button.chosen ? Theme.primaryContainerText : Theme.nearBlack
        }
        MouseArea {
            id: tap

            anchors.fill: parent
            onClicked: button.tapped()
        }
    }

    WireScreen {
        id: screen
    }

    Rectangle {
        id: listCard

        x: 16
        y: 8
        width: 560
        // Shorter while the keypad and the banners take the foot, so that the operations'
        // two rows of buttons below it stay clear of them.
        height: Math.max(176, Math.min(440, page.height - y - 12 - (2 * 56 + 10) - page.bottomPanelHeight - page.bannerReach - 8))
        radius: 16
        color: Theme.card
        clip: true

        ListView {
            objectName: "wireList"
            anchors.fill: parent
            anchors.margins: 8
            model: screen.wires

            delegate: Rectangle {
                id: row

                required property var modelData

                objectName: "wire_" + modelData.id
                width: ListView.view.width
                height: 88
                radius: 12
                color: modelData.chosen ? Theme.shade : "transparent"

                Column {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    Row {
                        spacing: 12

                        Text {
                            text: row.modelData.title
                            font.family: Theme.fontFamily
                            font.pixelSize: 26
                            font.weight: Font.Bold
                            color: row.modelData.retired ? Theme.faint : Theme.nearBlack
                        }
                        Text {
                            text: row.modelData.inUse ? "在用" : row.modelData.retired ? "已报废" : ""
                            font.family: Theme.fontFamily
                            font.pixelSize: 22
                            color: Theme.seed
                        }
                        Text {
                            text: row.modelData.overdue ? "钢缆试验过期" : ""
                            font.family: Theme.fontFamily
                            font.pixelSize: 22
                            font.weight: Font.Bold
                            color: Theme.warning
                        }
                    }
                    Text {
                        objectName: "wireDetail"
                        text: row.modelData.detail
                        font.family: Theme.fontFamily
                        font.pixelSize: 20
                        color: Theme.secondaryText
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: screen.choose(row.modelData.id)
                }
            }
        }
        Text {
            anchors.centerIn: parent
            visible: screen.wires.length === 0
            text: "尚无登记的钢缆"
            font.family: Theme.fontFamily
            font.pixelSize: 26
            color: Theme.hintText
        }
    }

    Flow {
        x: 16
        y: listCard.y + listCard.height + 12
        width: listCard.width
        spacing: 10

        ActionButton { objectName: "wireInstall"; label: "安装"; onTapped: screen.startInstall() }
        ActionButton { objectName: "wireUse"; label: "投入使用"; onTapped: screen.useChosen() }
        ActionButton { objectName: "wireUnuse"; label: "停用"; onTapped: screen.unuse() }
        ActionButton { objectName: "wireCut"; label: "截短"; onTapped: screen.startCut() }
        ActionButton { objectName: "wireTest"; label: "破断试验"; onTapped: screen.startTest() }
        ActionButton { objectName: "wireRetire"; label: "报废"; onTapped: screen.retireChosen() }

        Text {
            objectName: "wireMessage"
            width: listCard.width
            text: screen.message
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 22
            color: Theme.nearBlack
        }
    }

    WireUseChart {
        objectName: "wireUseChart"
        x: listCard.width + 32
        y: 8
        width: page.width - x - 16
        height: 300
        bins: screen.use
        length: screen.chosenLength
        swl: screen.chosenSwl
    }

    ListView {
        objectName: "wireEvents"
        x: listCard.width + 32
        y: 320
        width: page.width - x - 16
        height: page.height - y - 16
        clip: true
        model: screen.events

        delegate: Text {
            required property string modelData

            text: modelData
            font.family: Theme.fontFamily
            font.pixelSize: 20
            color: Theme.secondaryText
        }
    }

    // The form of an operation, over the chart and the events.
    Rectangle {
        objectName: "wireForm"
        x: listCard.width + 32
        y: 8
        width: page.width - x - 16
        height: page.height - y - page.bottomPanelHeight - page.bannerReach - 8
        visible: screen.form !== ""
        radius: 16
        color: Theme.card

        MouseArea {
            anchors.fill: parent
        }
        // The values scroll; the choices and "取消" stay at the form's foot, always in reach.
        Flickable {
            id: formScroll

            objectName: "wireFormScroll"
            width: parent.width
            height: parent.height - choices.height - 32
            clip: true
            contentWidth: width
            contentHeight: fields.height + 28
            boundsBehavior: Flickable.StopAtBounds

            Flow {
                id: fields

                x: 16
                y: 16
                width: formScroll.width - 32
                spacing: 12

                Repeater {
                    model: screen.fields

                    ValueBox {
                        required property var modelData
                        required property int index

                        objectName: "wireField" + index
                        width: (parent.width - 12) / 2
                        editing: modelData.editing
                        name: modelData.name
                        valueText: modelData.valueText
                        refusal: modelData.refusal
                        onTapped: screen.editField(index)
                    }
                }
            }
        }
        Flow {
            id: choices

            x: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            width: parent.width - 32
            spacing: 8

            Repeater {
                model: screen.form === "install" ? screen.kinds : []

                ActionButton {
                    required property string modelData
                    required property int index

                    objectName: "wireKind" + index
                    label: modelData
                    chosen: screen.kindIndex === index
                    onTapped: screen.setKind(index)
                }
            }
            Repeater {
                model: screen.form === "install" ? screen.factors : []

                ActionButton {
                    required property string modelData
                    required property int index

                    objectName: "wireFactor" + index
                    label: "FS " + modelData
                    chosen: screen.factorIndex === index
                    onTapped: screen.setFactor(index)
                }
            }
            ActionButton {
                objectName: "wireFormCancel"
                label: "取消"
                onTapped: screen.cancelForm()
            }
        }
    }

    Rectangle {
        id: keypadPanel

        objectName: "wireKeypadPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: screen.form !== "" ? keypad.height : 0
        clip: true
        color: Theme.panel
        radius: 24

        MouseArea {
            anchors.fill: parent
        }
        NumericKeyboard {
            id: keypad

            objectName: "wireKeypad"
            width: parent.width
            visible: screen.form !== ""
            keys: screen.keys
            onKeyTap: key => screen.key(key)
        }
    }
}
