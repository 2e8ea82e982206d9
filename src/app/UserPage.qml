import QtQuick
import Kestrow
import Kestrow.Core
import Kestrow.Access
import Kestrow.Alarms
import Kestrow.Calibration
import Kestrow.Gauge
import Kestrow.History
import Kestrow.Trend
import Kestrow.Wire

// The main screen: one of four pages in place, with the three buttons and the title on top.
Item {
    id: screen

    // How far a panel that takes taps reaches up from the bottom edge (a keypad, the export's
    // status); the banners stay above it, so that a tap meant for a key never lands on a banner.
    readonly property real bottomPanelHeight: Math.max(sidePanel.bottomPanelHeight, parametersPage.item?.bottomPanelHeight ?? 0)

    // False until the window has shown its first frame. The gauges' first picture is costly and
    // the window's first frame waits for it with the event loop blocked; on a starved machine
    // that left the window black for many seconds. So the first frame goes without them.
    property bool firstFrameShown: false

    HomePage {
        id: home
    }

    BannerModel {
        id: banners
    }

    BannerModel {
        id: cautions

        standing: true
    }

    RemoteLabel {
        id: remote
    }

    // frameSwapped comes from the render thread; the connection delivers it on this one.
    Connections {
        target: screen.Window.window
        enabled: !screen.firstFrameShown

        function onFrameSwapped() {
            screen.firstFrameShown = true;
        }
    }

    Loader {
        id: homePage

        anchors.fill: parent
        active: home.page === 0
        visible: screen.firstFrameShown
        sourceComponent: Item {
            // Created with page 0 only: leaving the page discards the gauges and their watch.
            Meters {
                id: meters
            }
            CastPeaks {
                id: peaks
            }
            AlarmGauges {
                id: alarms
            }
            WireGauge {
                id: wire

                tension: meters.tension
            }

            Column {
                id: meterRow

                width: parent.width

                Item {
                    width: 1
                    height: 64
                }
                Row {
                    readonly property real gap: Math.max(0, (width - speedGauge.width - tensionGauge.width) / 3)

                    width: parent.width
                    leftPadding: gap
                    spacing: gap

                    Speedometer {
                        id: speedGauge

                        objectName: "speedGauge"
                        speed: meters.speed
                        peakValue: peaks.speed
                        maxValue: 11000
                        size: 480
                        label: "SPD km/h"
                        alarmLimit: alarms.speedAlarmLimit
                        valueColor: alarms.speedColor
                        stale: !meters.live
                    }
                    Speedometer {
                        id: tensionGauge

                        objectName: "tensionGauge"
                        speed: meters.tension
                        peakValue: peaks.tension
                        maxValue: 5500
                        size: 480
                        label: "TEN kg"
                        // With a wire in use its SWL is marked: amber from 90 %, red past it.
                        warnLimit: wire.active ? wire.warnBand : alarms.tensionWarnLimit
                        alarmLimit: wire.active ? wire.swl : alarms.tensionAlarmLimit
                        markValue: wire.swl
                        valueColor: alarms.tensionColor
                        stale: !meters.live

                        Column {
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: parent.height * 0.5 + 112
                            visible: wire.active

                            Text {
                                objectName: "safetyFactor"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: wire.safetyText
                                font.family: Theme.fontFamily
                                font.pixelSize: 22
                                font.weight: Font.Bold
                                color: meters.live ? Theme.nearBlack : Theme.faint
                            }
                            Text {
                                objectName: "swlPercent"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: wire.percentText
                                font.family: Theme.fontFamily
                                font.pixelSize: 22
                                color: meters.live ? Theme.secondaryText : Theme.faint
                            }
                            Text {
                                objectName: "wireOverdue"
                                anchors.horizontalCenter: parent.horizontalCenter
                                visible: text !== ""
                                text: wire.overdueText
                                font.family: Theme.fontFamily
                                font.pixelSize: 22
                                font.weight: Font.Bold
                                color: Theme.warning
                            }
                        }
                    }
                }
            }

            TrendCard {
                x: 40
                y: 556
                width: parent.width - 80
                height: 200
                speedMax: speedGauge.maxValue
                tensionMax: tensionGauge.maxValue
            }

            ShadowText {
                objectName: "depth"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 15 - margin
                text: meters.depthText
                pixelSize: 72
                bold: true
                color: Theme.accentBlue
                // Grey while the link is not live: the last value stays, but not as a live one.
                stale: !meters.live
                fontFamily: Theme.fontFamily
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: home.page === 1
        sourceComponent: LogPage {}
    }

    Loader {
        id: parametersPage

        anchors.fill: parent
        active: home.page === 2
        sourceComponent: ParametersPage {}
    }

    Loader {
        anchors.fill: parent
        active: home.page === 3
        sourceComponent: ListCard {
            objectName: "listing"
            rows: listing.infoRows

            // The page's own, made with it as the home page's holders are.
            HomePage {
                id: listing
            }
        }
    }

    CircleButton {
        objectName: "next"
        x: 12
        y: 12
        glyph: Theme.iconChevronRight
        onClicked: home.next()
    }

    Row {
        id: pageButtons

        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        spacing: 12

        CircleButton {
            objectName: "sendTest1"
            glyph: Theme.iconSend
            onClicked: home.sendTest()
        }
        CircleButton {
            objectName: "addValue"
            glyph: Theme.iconAdd
            onClicked: sidePanel.open()
        }
    }

    Text {
        objectName: "version"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        visible: home.page === 0
        text: home.versionText
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.italic: true
        color: Theme.faint
    }

    Text {
        objectName: "title"
        x: 96
        y: 16
        visible: home.page !== 0
        text: home.title
        font.family: Theme.fontFamily
        font.pixelSize: 32
        font.weight: Font.Bold
        color: Theme.nearBlack
    }

    // On every page: this screen follows another display's winch, it is not the winch's own.
    Text {
        objectName: "remoteLabel"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4
        visible: remote.text !== ""
        text: remote.text
        font.family: Theme.fontFamily
        font.pixelSize: 20
        color: Theme.remoteLabel
    }

    SidePanel {
        id: sidePanel

        anchors.fill: parent
        bannerReach: bannerStack.height > 0 ? bannerStack.height + 24 : 0
    }

    // Over everything too, at the top between the title and the buttons: an alarm switched off
    // or a silent tone is said on every page.
    CautionStrip {
        // Left of the depth on the home page, which has no title there; centred elsewhere, or,
        // while the access strip stands at the right, between the screen's title and it.
        readonly property bool besideDepth: home.page === 0 && !sidePanel.screenShown
        readonly property bool besideAccess: !besideDepth && accessStrip.width > 0
        readonly property real titleEnd: 280

        objectName: "cautions"
        x: besideDepth ? 84 : besideAccess ? titleEnd : (parent.width - implicitWidth) / 2
        y: remote.text !== "" ? 36 : 14
        width: besideDepth ? 400 : besideAccess ? pageButtons.x - 32 - accessStrip.width - titleEnd
                                                : 760
        model: cautions
    }

    // Over the side screens too: who is logged in, and the note of a page any passer-by may change.
    AccessStrip {
        id: accessStrip

        anchors.right: parent.right
        anchors.rightMargin: parent.width - pageButtons.x + 16
        y: 16
        showNote: sidePanel.governedScreen || (home.page === 2 && !sidePanel.screenShown)
    }

    LoginScreen {
        anchors.fill: parent
    }

    // Over everything, the side panel included: an alarm is never hidden.
    BannerStack {
        id: bannerStack

        objectName: "banners"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24 + screen.bottomPanelHeight
        model: banners
        note: banners.note
        onTapped: bannerId => banners.tap(bannerId)
        onSilenced: banners.silence()
    }
}
