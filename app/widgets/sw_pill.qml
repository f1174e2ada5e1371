import QtQuick
import Lunor

// A selectable chip of the series screens (categories, seasons). Never takes focus by
// itself.
TvFocusable {
    id: root
    property string label
    property string icon
    property bool selected: false
    signal tap()

    readonly property color ink: selected ? AppTheme.scaffold : AppTheme.onBackground

    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 16
    onSelect: root.tap()

    Rectangle {
        objectName: "swPillFace"
        anchors.fill: parent
        radius: height / 2
        color: root.selected ? AppTheme.primary : (root.highlighted ? AppTheme.pillFillHighlighted : AppTheme.pillFill)
        border.width: root.highlighted ? 2 : 1
        border.color: root.highlighted ? AppTheme.secondary : AppTheme.pillBorder
        Behavior on color { ColorAnimation { duration: 150 } }
        Behavior on border.color { ColorAnimation { duration: 150 } }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: root.icon.length > 0 ? 6 : 0
            MaterialIcon {
                visible: root.icon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: root.icon
                size: Responsive.fsScale * 14
                color: root.ink
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                maximumLineCount: 1
                textStyle: AppType.bodyStyle(Responsive.fsScale * 12, 700, root.ink)
            }
        }
    }
}
