import QtQuick
import Lunor

// "Forgot your password?": who can give a new password, and one OK button that takes
// the focus at once. A tap outside closes it too.
FocusScope {
    id: root
    objectName: "passwordHelp"
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: Math.min(440, Responsive.width - 48)
    height: panel.implicitHeight

    GlassSurface {
        id: panel
        width: parent.width
        radius: 20
        inset: root.unit * 5
        Column {
            width: root.width - 2 * root.unit * 5
            spacing: root.unit * 3
            MaterialIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "lock_reset"
                size: root.fs * 34
                color: AppTheme.primary
            }
            StyledText {
                width: parent.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: "Forgot your password?"
                textStyle: AppType.headingStyle(root.fs * 17)
            }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Ask the shop or the person you bought your subscription from: they can give you a new password for your username. Signed in on another device? Change it in My account."
                textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
            }
            QrActionButton {
                objectName: "helpOk"
                width: parent.width
                label: "OK"
                primary: true
                expand: true
                autofocus: true
                onPressed: Navigator.closeRouteOf(root, true)
            }
        }
    }
}
