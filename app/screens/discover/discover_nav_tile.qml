import QtQuick
import Lunor

// One entry of the Discover navigation rail or bottom bar: icon over label; the
// selected entry and a highlighted one are drawn in the brand green.
TvFocusable {
    id: root
    property string icon
    property string label
    property bool selected: false
    property bool compact: false
    signal tap()

    readonly property bool lit: selected || highlighted
    implicitWidth: compact ? 64 : 80
    implicitHeight: column.implicitHeight + 16
    onSelect: root.tap()

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: root.lit ? AppTheme.focusGlow : "transparent"
        border.width: root.highlighted ? 1.5 : 0
        border.color: AppTheme.primary
        Behavior on color { ColorAnimation { duration: 180 } }
    }
    Column {
        id: column
        anchors.centerIn: parent
        spacing: 4
        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 22 * Responsive.fsScale
            color: root.lit ? AppTheme.primary : AppTheme.muted
        }
        StyledText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.label
            textStyle: AppType.labelStyle(10 * Responsive.fsScale, 700, root.lit ? AppTheme.primary : AppTheme.muted)
        }
    }
}
