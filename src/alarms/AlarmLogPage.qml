import QtQuick
import Kestrow

// "报警记录": every alarm change kept in the history, newest first.
Item {
    id: page

    AlarmLog {
        id: log
    }

    ListCard {
        objectName: "alarmLog"
        rows: log.rows
    }
}
