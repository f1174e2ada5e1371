import QtQuick
import Lunor

// "Sign in a TV to your account?": Approve (focused when it opens) answers "approve",
// Deny "deny"; a tap outside, Back or Escape close it without an answer.
FocusScope {
    id: root
    objectName: "qrApproveDialog"
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: 380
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
                name: "tv"
                size: root.fs * 32
                color: AppTheme.primary
            }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Sign in a TV to your account?"
                textStyle: AppType.headingStyle(root.fs * 17)
            }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Only approve if you started this sign-in on a TV in front of you. The TV will use one of your device slots."
                textStyle: AppType.bodyStyle(root.fs * 12, 500, AppTheme.muted)
            }
            Row {
                width: parent.width
                spacing: root.unit * 3
                QrActionButton {
                    id: deny
                    objectName: "qrDeny"
                    width: (parent.width - parent.spacing) / 2
                    label: "Deny"
                    expand: true
                    onPressed: Navigator.closeRouteOf(root, "deny")
                    DirectionalFocus.right: approve
                }
                QrActionButton {
                    id: approve
                    objectName: "qrApprove"
                    width: (parent.width - parent.spacing) / 2
                    label: "Approve"
                    icon: "check"
                    primary: true
                    expand: true
                    autofocus: true
                    onPressed: Navigator.closeRouteOf(root, "approve")
                    DirectionalFocus.left: deny
                }
            }
        }
    }
}
