import QtQuick
import Lunor

// The focus decoration around a control whose owner tracks focus: a ring (brand green,
// or white and wider with high-contrast focus), a soft green glow and a slight lift
// while `focused` or hovered. The ring's width never changes, so nothing shifts. Takes
// no focus and handles no keys.
Item {
    id: root
    property bool focused: false
    property real radius: 14
    property real inset: 0
    default property alias content: holder.data

    readonly property bool active: focused || hover.hovered
    readonly property color ringColor: FocusKit.ringColor(active)
    readonly property real ringWidth: FocusKit.ringWidth()

    scale: active ? 1.035 : 1.0
    Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

    BoxShadow {
        anchors.fill: parent
        anchors.margins: -28
        blur: 28
        spread: 1
        radius: root.radius
        color: AppTheme.focusGlow
        opacity: root.active ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: root.inset + root.ringWidth
        Behavior on anchors.margins { NumberAnimation { duration: 180 } }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius + root.inset
        color: "transparent"
        border.color: root.ringColor
        border.width: root.ringWidth
        Behavior on border.color { ColorAnimation { duration: 180 } }
    }
    HoverHandler { id: hover }
}
