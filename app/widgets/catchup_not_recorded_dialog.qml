import QtQuick
import Lunor

// The notice for an ended programme the panel did not record: its title, the reason
// and "OK" (focused when it opens), which closes it.
FocusScope {
    id: root
    objectName: "catchupNotRecordedDialog"
    property string title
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
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: root.title
                textStyle: AppType.headingStyle(root.fs * 17)
            }
            StyledText {
                objectName: "catchupNotRecordedText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "This programme was not recorded, so it cannot be watched again. Pick a more recent one."
                textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
            }
            SwButton {
                objectName: "catchupNotRecordedOk"
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width / 2
                label: "OK"
                icon: "check"
                filled: true
                autofocus: true
                onTap: Navigator.closeRouteOf(root, true)
            }
        }
    }
}
