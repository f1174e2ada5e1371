import QtQuick
import Lunor

// A small pill action among a screen header's actions.
Item {
    id: root
    property string label
    property color accent: AppTheme.error
    signal tap()

    implicitWidth: text.implicitWidth + 2 * Responsive.spUnit * 3
    implicitHeight: text.implicitHeight + 2 * Responsive.spUnit * 1.5
    activeFocusOnTab: true
    Keys.onPressed: (e) => { if (RemoteKeys.activates(e)) { e.accepted = true; root.tap() } }

    FocusGlow {
        anchors.fill: parent
        focused: root.activeFocus
        radius: 10
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.14)
            border.color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.40)
            border.width: 1
            StyledText {
                id: text
                anchors.centerIn: parent
                text: root.label
                textStyle: AppType.labelStyle(Responsive.fsScale * 10.5, 900, root.accent)
            }
        }
    }
    TapHandler { onTapped: root.tap() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
