import QtQuick
import Lunor

// A navigation rail tile: `item` is the entry (icon, label, color, selected). Lit when
// selected, hovered or showing focus; `cursor` draws the owner's zone cursor with the
// focus look. The activation keys (Space included), a tap or a click emit `tap`.
TvFocusable {
    id: root
    property var item: ({})
    property bool cursor: false
    signal tap()

    readonly property bool tvClass: Responsive.deviceClass === 5
    readonly property var look: NavTiles.sideLook(item.color, item.selected === true, hovered, focusShown || cursor)
    readonly property real padV: tvClass ? 12 : 10
    readonly property real padH: tvClass ? 10 : 8

    implicitWidth: column.implicitWidth + 2 * padH
    implicitHeight: column.implicitHeight + 2 * padV
    onSelect: root.tap()
    scale: look.scale
    Behavior on scale { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

    Rectangle {
        objectName: "sideTileFace"
        anchors.fill: parent
        radius: 14
        color: root.look.fill
        border.width: 1
        border.color: root.look.border
        Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.OutCubic } }
        Behavior on border.color { ColorAnimation { duration: 220; easing.type: Easing.OutCubic } }
    }
    Rectangle {
        visible: root.look.marker
        x: 2
        anchors.verticalCenter: parent.verticalCenter
        width: 3; height: 18; radius: 2
        color: root.item.color
    }
    Column {
        id: column
        anchors.centerIn: parent
        spacing: Responsive.spUnit * 0.8
        width: root.width > 0 ? root.width - 2 * root.padH : implicitWidth
        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.item.icon || ""
            size: NavTiles.sideIconSize(Responsive.deviceClass)
            color: root.look.ink
        }
        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.item.label || ""
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: AppType.labelStyle(Responsive.fsScale * 9, root.look.labelWeight,
                                          root.look.active ? root.item.color : AppTheme.faint)
            font.letterSpacing: 1.6
        }
    }
}
