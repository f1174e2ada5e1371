import QtQuick
import Lunor

// The sign-in card's small link: icon and label; a tap or the activation keys run it.
// While it has keyboard focus it is drawn bright on a faint green fill with a green
// outline.
Rectangle {
    id: root
    property string label
    property string icon
    signal activated()
    signal focusChangedTo(bool focused)

    activeFocusOnTab: true
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 12
    radius: 10
    color: activeFocus ? AppTheme.primaryWash : "transparent"
    border.color: activeFocus ? AppTheme.primary : "transparent"
    border.width: 1
    Behavior on color { ColorAnimation { duration: 140 } }
    onActiveFocusChanged: root.focusChangedTo(activeFocus)

    Keys.onPressed: (e) => { if (RemoteKeys.activates(e)) { e.accepted = true; root.activated() } }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        MaterialIcon {
            visible: root.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 16
            color: root.activeFocus ? AppTheme.onSurface : AppTheme.secondary
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textStyle: AppType.bodyStyle(13, 600, root.activeFocus ? AppTheme.onSurface : AppTheme.secondary, 0)
        }
    }
    TapHandler { onTapped: root.activated() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
