pragma ComponentBehavior: Bound
import QtQuick
import Kestrow.Core
import Kestrow.Alarms
import Kestrow

// The panel that slides in from the right over any page, and the screens its entries open.
// Stays out of the way of taps while nothing of it is shown.
Item {
    id: root

    // How far a panel of the chosen screen that takes taps (a keypad, the export's status)
    // reaches up from the bottom edge.
    readonly property real bottomPanelHeight: menu.screen !== "" ? (screenLoader.item?.bottomPanelHeight ?? 0) : 0
    // Whether a screen is shown, and whether what it changes needs a technician.
    readonly property bool screenShown: menu.screen !== ""
    readonly property bool governedScreen: menu.screenGoverned
    // How far the banners reach up above the bottom panel; a screen's form keeps clear of them.
    property real bannerReach: 0

    function open() {
        menu.show();
    }

    SideMenu {
        id: menu
    }

    AlarmGauges {
        id: alarmLimits
    }

    // A chosen screen covers the pages and their buttons until its back button is tapped.
    Rectangle {
        objectName: "sideScreen"
        anchors.fill: parent
        visible: menu.screen !== ""
        color: Theme.background

        MouseArea {
            // Taps on the screen's empty parts never reach the page beneath.
            anchors.fill: parent
        }
        Loader {
            id: screenLoader

            anchors.fill: parent
            anchors.topMargin: 80
            active: menu.screen !== ""
            source: menu.screen
        }
        // The casts' plot draws the tension limits, which the alarms own.
        Binding {
            target: screenLoader.item
            property: "tensionWarnLimit"
            value: alarmLimits.tensionWarnLimit
            when: screenLoader.item?.objectName === "castsPage"
        }
        Binding {
            target: screenLoader.item
            property: "tensionAlarmLimit"
            value: alarmLimits.tensionAlarmLimit
            when: screenLoader.item?.objectName === "castsPage"
        }
        Binding {
            target: screenLoader.item
            property: "bannerReach"
            value: root.bannerReach
            when: screenLoader.item?.objectName === "wirePage"
        }
        CircleButton {
            objectName: "closeScreen"
            x: 12
            y: 12
            glyph: Theme.iconArrowBack
            onClicked: menu.closeScreen()
        }
        Text {
            objectName: "screenTitle"
            x: 96
            y: 16
            text: menu.screenTitle
            font.family: Theme.fontFamily
            font.pixelSize: 32
            font.weight: Font.Bold
            color: Theme.nearBlack
        }
    }

    Rectangle {
        objectName: "sideScrim"
        anchors.fill: parent
        visible: panel.x < root.width
        color: Theme.scrim
        opacity: 0.32 * (root.width - panel.x) / panel.width

        MouseArea {
            // Only while open: the page takes taps again as soon as the panel starts sliding out.
            anchors.fill: parent
            enabled: menu.open
            onClicked: menu.close()
        }
    }

    Rectangle {
        id: panel

        objectName: "sidePanel"
        x: menu.open ? root.width - width : root.width
        width: 360
        height: root.height
        visible: x < root.width
        color: Theme.background

        Behavior on x {
            NumberAnimation {
                duration: 200
                easing.type: Easing.OutCubic
            }
        }

        MouseArea {
            // Taps between the entries keep the panel open.
            anchors.fill: parent
            enabled: menu.open
        }
        CircleButton {
            objectName: "closePanel"
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 12
            glyph: "\ue5cd"
            enabled: menu.open
            onClicked: menu.close()
        }
        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            y: 92

            Repeater {
                model: menu.entries

                delegate: Rectangle {
                    id: entry

                    required property var modelData
                    required property int index

                    objectName: "entry_" + modelData.key
                    width: parent.width
                    height: 72
                    color: tapArea.pressed ? Theme.pressed : "transparent"

                    Text {
                        id: icon

                        anchors.left: parent.left
                        anchors.leftMargin: 24
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.icon
                        font.family: Theme.iconFamily
                        font.pixelSize: 32
                        color: Theme.seed
                    }
                    Text {
                        objectName: "entryTitle"
                        anchors.left: icon.right
                        anchors.leftMargin: 24
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.title
                        font.family: Theme.fontFamily
                        font.pixelSize: 28
                        color: Theme.nearBlack
                    }
                    MouseArea {
                        id: tapArea

                        anchors.fill: parent
                        enabled: menu.open
                        onClicked: menu.choose(entry.index)
                    }
                }
            }
        }
    }
}
