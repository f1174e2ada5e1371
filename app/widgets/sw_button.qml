import QtQuick
import Lunor

// Stand-in of the series and account button (its owner's version replaces it): a
// focusable pill with an icon and a label; filled or outlined.
TvFocusable {
    id: root
    property string label
    property string icon
    property bool filled: false
    property bool danger: false
    property bool actionEnabled: true
    signal tap()
    readonly property color accent: danger ? AppTheme.error : AppTheme.primary
    readonly property color ink: filled ? AppTheme.scaffold : "white"
    implicitWidth: row.implicitWidth + 32
    implicitHeight: 40
    opacity: actionEnabled ? 1 : 0.4
    onSelect: if (root.actionEnabled) root.tap()
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.filled ? root.accent : Qt.rgba(1, 1, 1, root.highlighted ? 0.16 : 0.07)
        border.width: root.highlighted ? 2 : 1
        border.color: root.highlighted ? "white" : Qt.rgba(1, 1, 1, 0.12)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            MaterialIcon { visible: root.icon.length > 0; name: root.icon; size: 18; color: root.ink; anchors.verticalCenter: parent.verticalCenter }
            StyledText { anchors.verticalCenter: parent.verticalCenter; text: root.label; textStyle: AppType.bodyStyle(13, 700, root.ink) }
        }
    }
}
