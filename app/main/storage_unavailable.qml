import QtQuick
import Lunor

// Shown instead of the application when its storage on this device cannot be opened:
// what happened and a Quit button. Quitting, or closing the window, ends the program
// with a non-zero exit code.
CinemaBackdrop {
    id: root
    objectName: "storageUnavailable"
    width: 1280
    height: 720
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * root.unit * 6, 480)
        spacing: root.unit * 4
        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "sd_card_alert"
            size: root.fs * 40
            color: AppTheme.error
        }
        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Storage unavailable"
            textStyle: AppType.headingStyle(root.fs * 24)
        }
        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Lunor Live could not open its storage on this device. Quit and start it again."
            textStyle: AppType.bodyStyle(root.fs * 14, 500, AppTheme.muted)
        }
        BrandButton {
            id: quit
            objectName: "storageQuit"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Quit"
            focus: true
            focused: activeFocus
            onPressed: StartupFailure.quit()
        }
    }
}
