import QtQuick
import Lunor

// Shown after a relative seek: the side of the seek in green, the fixed "10" "SEC".
Rectangle {
    id: root
    property bool forward: true
    color: AppTheme.scrimLight

    GlassSurface {
        anchors.centerIn: parent
        radius: 22
        inset: 20
        Row {
            spacing: 16
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "fast_rewind"
                size: 40
                color: root.forward ? AppTheme.muted : AppTheme.primary
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                StyledText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "10"
                    textStyle: AppType.headingStyle(32, AppTheme.onBackground)
                }
                StyledText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "SEC"
                    textStyle: AppType.labelStyle(10, 700, AppTheme.muted)
                }
            }
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "fast_forward"
                size: 40
                color: root.forward ? AppTheme.primary : AppTheme.muted
            }
        }
    }
}
