import QtQuick
import Lunor

// "Starting now": the programme and its channel, Dismiss (false) and Watch (true,
// focused when it opens). A tap outside or Back close it without an answer.
FocusScope {
    id: root
    objectName: "reminderPrompt"
    property string programme
    property string channel
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: Responsive.deviceClass <= 1 ? 340 : 440
    height: panel.implicitHeight

    GlassSurface {
        id: panel
        width: parent.width
        radius: 20
        inset: root.unit * 5
        Column {
            width: root.width - 2 * root.unit * 5
            spacing: root.unit * 3
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.fs * 52
                height: width
                radius: 14
                color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.16)
                MaterialIcon {
                    anchors.centerIn: parent
                    name: "notifications_active"
                    size: root.fs * 28
                    color: AppTheme.secondary
                }
            }
            StyledText {
                objectName: "reminderPromptHeading"
                width: parent.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: "Starting now"
                textStyle: AppType.headingStyle(root.fs * 18)
            }
            StyledText {
                objectName: "reminderPromptLine"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.programme + " \u2014 " + root.channel
                textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
            }
            Row {
                width: parent.width
                spacing: root.unit * 3
                QrActionButton {
                    objectName: "reminderDismiss"
                    width: (parent.width - parent.spacing) / 2
                    label: "Dismiss"
                    expand: true
                    onPressed: Navigator.closeRouteOf(root, false)
                }
                QrActionButton {
                    objectName: "reminderWatch"
                    width: (parent.width - parent.spacing) / 2
                    label: "Watch"
                    icon: "play_arrow"
                    primary: true
                    expand: true
                    autofocus: true
                    onPressed: Navigator.closeRouteOf(root, true)
                }
            }
        }
    }
}
