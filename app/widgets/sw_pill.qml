import QtQuick
import Lunor

// Stand-in of the series screens' chip (its owner's version replaces it).
TvFocusable {
    id: root
    property string label
    property string icon
    property bool selected: false
    signal tap()
    readonly property color ink: selected ? AppTheme.scaffold : "white"
    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 16
    onSelect: root.tap()
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.selected ? AppTheme.primary : Qt.rgba(1, 1, 1, root.highlighted ? 0.16 : 0.07)
        border.width: root.highlighted ? 2 : 1
        border.color: root.highlighted ? "white" : Qt.rgba(1, 1, 1, 0.10)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: root.icon.length > 0 ? 6 : 0
            MaterialIcon { visible: root.icon.length > 0; name: root.icon; size: 14; color: root.ink; anchors.verticalCenter: parent.verticalCenter }
            StyledText { anchors.verticalCenter: parent.verticalCenter; text: root.label; textStyle: AppType.bodyStyle(12, 700, root.ink) }
        }
    }
}
