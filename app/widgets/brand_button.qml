import QtQuick
import Lunor

// The primary call-to-action button: a green gradient with the label in capitals
// inside a FocusGlow whose focus the owner reports (`focused`). Without an action
// (actionEnabled: false) it looks the same and does nothing.
Item {
    id: root
    property string label
    property string icon
    property bool focused: false
    property bool actionEnabled: true
    property real buttonHeight: 46
    signal pressed()

    implicitHeight: buttonHeight
    implicitWidth: row.implicitWidth + 44
    activeFocusOnTab: true

    Keys.onPressed: (e) => {
        if (RemoteKeys.activates(e)) {
            e.accepted = true
            if (root.actionEnabled)
                root.pressed()
        }
    }

    FocusGlow {
        anchors.fill: parent
        focused: root.focused
        radius: 14
        GradientRect {
            anchors.fill: parent
            radius: 14
            startColor: AppTheme.secondary
            endColor: AppTheme.primary
            Row {
                id: row
                anchors.centerIn: parent
                spacing: root.icon.length > 0 ? 10 : 0
                MaterialIcon {
                    visible: root.icon.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.icon
                    size: 18
                    color: AppTheme.onPrimary
                }
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.label.toUpperCase()
                    textStyle: AppType.bodyStyle(13, 800, AppTheme.onPrimary, 0)
                    font.letterSpacing: 1.4
                }
            }
        }
    }
    TapHandler {
        onTapped: if (root.actionEnabled) root.pressed()
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
