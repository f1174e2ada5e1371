import QtQuick
import Lunor

// Draws the current snack bar floating above the bottom edge.
Item {
    id: root
    Rectangle {
        id: bar
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: SnackBars.showing ? 24 : -height
        width: Math.min(root.width - 32, Math.max(280, row.implicitWidth + 32))
        height: row.implicitHeight + 28
        radius: 12
        color: AppTheme.surfaceContainerHighest
        opacity: SnackBars.showing ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 16
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.width - 96)
                wrapMode: Text.WordWrap
                text: SnackBars.text
                textStyle: AppType.bodyStyle(14, 500)
            }
            StyledText {
                visible: SnackBars.actionLabel.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: SnackBars.actionLabel.toUpperCase()
                textStyle: AppType.labelStyle(12, 800, AppTheme.primary)
                TapHandler { onTapped: SnackBars.triggerAction() }
            }
        }
    }
}
