import QtQuick
import Lunor

// The red "You're offline" strip that slides in at the top while the client is offline
// (220 ms). It covers the top of whatever is below without pushing it down, and takes
// the taps that land on it.
Item {
    id: root
    property bool offline: false
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }
    Rectangle {
        id: strip
        objectName: "offlineStrip"
        width: parent.width
        height: row.implicitHeight + 16
        color: AppTheme.error
        y: root.offline ? 0 : -height
        visible: y > -height
        z: 100
        Behavior on y { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        Row {
            id: row
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "cloud_off"
                size: 16
                color: AppTheme.onBackground
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                text: "You're offline"
                textStyle: AppType.labelStyle(12, 700, AppTheme.onBackground)
            }
        }
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
    }
}
