import QtQuick
import Lunor

// Beside the greeting: profile and search buttons, a divider and the LIVE chip.
Rectangle {
    id: root
    property var screen
    readonly property real size: Responsive.pick(Responsive.deviceClass, 36, {tablet: 38, tabletLarge: 38, desktop: 38})
    implicitWidth: row.implicitWidth + 16
    implicitHeight: size + 12
    radius: height / 2
    color: AppTheme.card
    border.color: AppTheme.outlineVariant

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Repeater {
            model: [{icon: "person", entry: "profile"}, {icon: "search", entry: "search"}]
            delegate: TvFocusable {
                id: button
                required property var modelData
                objectName: "cluster_" + modelData.entry
                width: root.size
                height: root.size
                onSelect: root.screen.navigate(modelData.entry)
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: button.highlighted ? AppTheme.focusGlow : "transparent"
                    border.width: button.highlighted ? 1.5 : 0
                    border.color: AppTheme.primary
                    Behavior on color { ColorAnimation { duration: 180 } }
                }
                MaterialIcon {
                    anchors.centerIn: parent
                    name: button.modelData.icon
                    size: root.size * 0.46
                    color: button.highlighted ? AppTheme.primary : AppTheme.onSurface
                }
            }
        }
        Rectangle { width: 1; height: root.size * 0.6; color: AppTheme.outlineVariant; anchors.verticalCenter: parent.verticalCenter }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: live.implicitWidth + 28
            height: live.implicitHeight + 8
            radius: height / 2
            color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, 0.2)
            Row {
                anchors.centerIn: parent
                spacing: 6
                Rectangle {
                    id: dot
                    width: 6; height: 6; radius: 3
                    color: AppTheme.error
                    anchors.verticalCenter: parent.verticalCenter
                    SequentialAnimation on opacity {
                        loops: Animation.Infinite
                        NumberAnimation { from: 1; to: 0.35; duration: 1400 }
                        NumberAnimation { from: 0.35; to: 1; duration: 1400 }
                    }
                }
                StyledText { id: live; text: "LIVE"; textStyle: AppType.labelStyle(10 * Responsive.fsScale, 800, AppTheme.error) }
            }
        }
    }
}
