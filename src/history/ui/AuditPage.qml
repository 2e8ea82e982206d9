import QtQuick
import Kestrow.Core
import Kestrow.History

// "审计记录": logins, lockouts and every change of what governs safety, newest first.
Item {
    id: page

    AuditLog {
        id: log
    }

    ListCard {
        objectName: "auditLog"
        anchors.topMargin: 8 // the side screen already keeps its title clear
        rows: log.rows
    }
}
