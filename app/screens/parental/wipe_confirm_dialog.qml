import QtQuick
import Lunor

// "Are you sure?": "Wipe" answers true; Cancel (focused when it opens), a tap outside,
// Back or Escape answer false.
FocusScope {
    id: root
    objectName: "wipeConfirmDialog"
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: 360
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
                name: "warning_amber"
                size: root.fs * 32
                color: AppTheme.error
            }
            StyledText {
                width: parent.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: "Are you sure?"
                textStyle: AppType.headingStyle(root.fs * 17)
            }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "This will remove the parental PIN and unlock all channels on this device."
                textStyle: AppType.bodyStyle(root.fs * 12, 500, AppTheme.muted)
            }
            Row {
                width: parent.width
                spacing: root.unit * 3
                QrActionButton {
                    objectName: "wipeCancel"
                    width: (parent.width - parent.spacing) / 2
                    label: "Cancel"
                    expand: true
                    autofocus: true
                    onPressed: Navigator.closeRouteOf(root, false)
                }
                QrActionButton {
                    objectName: "wipeConfirm"
                    width: (parent.width - parent.spacing) / 2
                    label: "Wipe"
                    primary: true
                    danger: true
                    expand: true
                    onPressed: Navigator.closeRouteOf(root, true)
                }
            }
        }
    }
}
