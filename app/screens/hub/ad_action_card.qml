import QtQuick
import Lunor

// One hub card: icon, title and subtitle (in capitals), tinted with its accent and
// glowing while selected. Selection comes from the hub's position, not from focus.
FocusGlow {
    id: root
    property bool selected: false
    property string icon
    property string title
    property string subtitle
    property color accent: AppTheme.primary
    signal tapped()
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    focused: selected
    radius: 18
    implicitHeight: 150

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: root.selected ? Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.16) : AppTheme.glassFill
        border.color: root.selected ? root.accent : AppTheme.glassTint
        border.width: root.selected ? 2 : 1
        Behavior on color { ColorAnimation { duration: 180 } }
        Column {
            anchors.centerIn: parent
            width: parent.width - 2 * root.unit * 3
            spacing: root.unit * 1.5
            MaterialIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: root.icon
                size: root.fs * 34
                color: root.accent
            }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                elide: Text.ElideRight
                textStyle: AppType.headingStyle(root.fs * 16)
            }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.subtitle.toUpperCase()
                elide: Text.ElideRight
                textStyle: AppType.labelStyle(root.fs * 10, 800, AppTheme.caption)
            }
        }
        TapHandler { onTapped: root.tapped() }
    }
}
