import QtQuick
import Lunor

// A navigation entry of the guide: a rail tile (icon over label) or a bottom-bar tile.
TvFocusable {
    id: root
    property string icon
    property string label
    property color accent: AppTheme.primary
    property bool selected: false
    readonly property real fs: Responsive.fsScale
    implicitWidth: 72
    implicitHeight: column.implicitHeight + 12

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.selected ? Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.16)
                             : root.activeFocus ? AppTheme.glassTint : "transparent"
        border.width: root.activeFocus ? 1.5 : 0
        border.color: AppTheme.secondary
    }
    Column {
        id: column
        anchors.centerIn: parent
        spacing: 2
        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: root.fs * 20
            color: root.selected || root.activeFocus ? root.accent : AppTheme.muted
        }
        StyledText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.label
            textStyle: AppType.labelStyle(root.fs * 8.5, 800, root.selected ? root.accent : AppTheme.muted)
        }
    }
}
