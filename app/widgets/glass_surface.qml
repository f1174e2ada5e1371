import QtQuick
import Lunor

// The translucent rounded panel: a diagonal sheen from 0x22FFFFFF to 0x05FFFFFF painted
// at the fill colour's opacity (85 % by default), a hairline border, and the content
// `inset` from the edge. Its size follows the content unless set.
Item {
    id: root
    property real radius: 0
    property real inset: 0
    property color fill: Qt.rgba(0x16 / 255, 0x18 / 255, 0x1F / 255, 0.85)
    property color borderColor: Qt.rgba(1, 1, 1, 0.06)
    property real borderWidth: 1
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width + 2 * inset
    implicitHeight: holder.childrenRect.height + 2 * inset

    GradientRect {
        anchors.fill: parent
        radius: root.radius
        direction: GradientRect.Diagonal
        startColor: "#22FFFFFF"
        endColor: "#05FFFFFF"
        opacity: root.fill.a
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.color: root.borderColor
        border.width: root.borderWidth
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: root.inset
    }
}
