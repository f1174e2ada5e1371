import QtQuick
import Lunor

// The icon-and-label button of the catch-up choices, the expiry notice and the account
// screen. Green, or red with `danger`; solid with dark text when `filled`, else tinted.
// Without an action (actionEnabled: false) it is drawn at 40 % and still takes focus,
// doing nothing when activated.
TvFocusable {
    id: root
    property string label
    property string icon
    property bool filled: false
    property bool danger: false
    property bool actionEnabled: true
    signal tap()

    readonly property color accent: danger ? AppTheme.error : AppTheme.primary
    readonly property color ink: filled ? AppTheme.scaffold : AppTheme.onBackground

    opacity: actionEnabled ? 1 : 0.4
    readonly property real iconRoom: icon.length > 0 ? Responsive.fsScale * 16 + 8 : 0
    implicitWidth: iconRoom + Math.ceil(text.implicitWidth) + 1 + 28
    implicitHeight: Math.max(row.implicitHeight + 20, 40)
    onSelect: if (root.actionEnabled) root.tap()

    Rectangle {
        objectName: "swButtonFace"
        anchors.fill: parent
        radius: 12
        color: root.filled ? root.accent
                           : Qt.rgba(root.accent.r, root.accent.g, root.accent.b, root.highlighted ? 0.22 : 0.10)
        border.width: root.highlighted ? 2 : 1
        border.color: root.highlighted ? AppTheme.onBackground : Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.5)
        Behavior on color { ColorAnimation { duration: 150 } }
        Behavior on border.color { ColorAnimation { duration: 150 } }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: root.icon.length > 0 ? 8 : 0
            MaterialIcon {
                visible: root.icon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: root.icon
                size: Responsive.fsScale * 16
                color: root.ink
            }
            StyledText {
                id: text
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(Math.ceil(implicitWidth) + 1, root.width - 28 - root.iconRoom)
                text: root.label
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: AppType.bodyStyle(Responsive.fsScale * 13, 800, root.ink)
            }
        }
    }
}
