import QtQuick
import Lunor

// "Forgot your PIN?": "Email Support" answers "email", "Wipe PIN on this Device"
// answers "wipe"; Cancel, a tap outside, Back or Escape close it without an answer.
FocusScope {
    id: root
    objectName: "pinRecoveryDialog"
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: 420
    height: panel.implicitHeight

    GlassSurface {
        id: panel
        width: parent.width
        radius: 22
        inset: root.unit * 5
        Column {
            width: root.width - 2 * root.unit * 5
            spacing: root.unit * 3
            MaterialIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "help_outline"
                size: root.fs * 32
                color: AppTheme.tertiary
            }
            StyledText {
                width: parent.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: "Forgot your PIN?"
                textStyle: AppType.headingStyle(root.fs * 18)
            }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Contact LUNOR support to reset your parental PIN. You can also wipe the PIN on this device — all locked channels will be unlocked."
                textStyle: AppType.bodyStyle(root.fs * 12, 500, AppTheme.muted)
            }
            QrActionButton {
                objectName: "recoveryEmail"
                width: parent.width
                label: "Email Support"
                icon: "mail"
                primary: true
                expand: true
                autofocus: true
                onPressed: Navigator.closeRouteOf(root, "email")
            }
            QrActionButton {
                objectName: "recoveryWipe"
                width: parent.width
                label: "Wipe PIN on this Device"
                icon: "restart_alt"
                danger: true
                expand: true
                onPressed: Navigator.closeRouteOf(root, "wipe")
            }
            QrActionButton {
                objectName: "recoveryCancel"
                width: parent.width
                label: "Cancel"
                expand: true
                onPressed: Navigator.closeRouteOf(root)
            }
        }
    }
}
