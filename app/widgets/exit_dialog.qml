import QtQuick
import Lunor

// "Exit LUNOR?": No (focused when it opens) answers false, Yes answers true. Back,
// Escape and a tap outside answer Yes (the route's dismiss result).
FocusScope {
    id: root
    objectName: "exitDialog"
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: Responsive.pick(Responsive.deviceClass, 320, {"tablet": 400, "tv": 480})
    height: panel.implicitHeight

    GlassSurface {
        id: panel
        width: parent.width
        radius: 22
        inset: root.unit * 6
        Column {
            width: root.width - 2 * root.unit * 6
            spacing: root.unit * 3
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.fs * 28 + 24
                height: width
                radius: 14
                color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, 0.15)
                MaterialIcon {
                    anchors.centerIn: parent
                    name: "logout"
                    size: root.fs * 28
                    color: AppTheme.error
                }
            }
            StyledText {
                width: parent.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: "Exit LUNOR?"
                textStyle: AppType.headingStyle(root.fs * 18)
            }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Are you sure you want to close the app?"
                textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
            }
            Row {
                width: parent.width
                spacing: root.unit * 3
                ExitButton {
                    objectName: "exitNo"
                    width: (parent.width - parent.spacing) / 2
                    label: "No"
                    autofocus: true
                    onPressed: Navigator.closeRouteOf(root, false)
                }
                ExitButton {
                    objectName: "exitYes"
                    width: (parent.width - parent.spacing) / 2
                    label: "Yes"
                    onPressed: Navigator.closeRouteOf(root, true)
                }
            }
        }
    }
}
