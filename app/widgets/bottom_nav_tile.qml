import QtQuick
import Lunor

// A bottom-bar tile: `item` is the entry (icon, label, color, selected). The selected
// entry grows an underline and a tinted background; `cursor` draws the owner's zone
// cursor with the focus look; a tap, a click or the activation keys emit `tap`.
TvFocusable {
    id: root
    property var item: ({})
    property bool cursor: false
    signal tap()

    readonly property bool selected: item.selected === true
    readonly property color ink: selected ? item.color : AppTheme.faint

    implicitHeight: column.implicitHeight + 2 * Responsive.spUnit * 1.2
    onSelect: root.tap()

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: root.selected ? Qt.rgba(root.item.color.r, root.item.color.g, root.item.color.b, 0.14) : "transparent"
        border.width: root.focusShown || root.cursor ? 1.5 : 0
        border.color: AppTheme.navTileBorder
        Behavior on color { ColorAnimation { duration: 260; easing.type: Easing.OutCubic } }
    }
    Column {
        id: column
        anchors.centerIn: parent
        Rectangle {
            objectName: "bottomUnderline"
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.selected ? 16 : 0
            height: 3
            radius: 2
            color: root.item.color
            Behavior on width { NumberAnimation { duration: 220 } }
        }
        Item {
            width: 1
            height: root.selected ? Responsive.spUnit * 0.8 : 0
            Behavior on height { NumberAnimation { duration: 220 } }
        }
        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.item.icon || ""
            size: NavTiles.bottomIconSize(Responsive.deviceClass)
            color: root.ink
        }
        Item { width: 1; height: Responsive.spUnit * 0.4 }
        StyledText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.item.label || ""
            maximumLineCount: 1
            textStyle: AppType.labelStyle(Responsive.fsScale * 9.5, root.selected ? 700 : 500, root.ink)
        }
    }
}
