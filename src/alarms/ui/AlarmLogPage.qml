import QtQuick
import Kestrow.Core
import Kestrow.Alarms

// "报警记录": every alarm change kept in the history, newest first.
Item {
    id: page

    AlarmLog {
        id: log
    }

    ListCard {
        objectName: "alarmLog"
        anchors.topMargin: 8 // the side screen already keeps its title clear
        rows: log.rows
    }
}
