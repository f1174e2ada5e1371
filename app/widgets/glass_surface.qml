import QtQuick
import Lunor

// The translucent rounded panel: a diagonal sheen from 0x22FFFFFF to 0x05FFFFFF painted
// at the fill colour's opacity (85 % by default), a hairline border, and the content
// `inset` from the edge. Its size follows the content unless set.
Item {
    id: root
    property real radius: 0
    property real inset: 0
    property color fill: AppTheme.glassFill
    property color borderColor: AppTheme.hairline
    property real borderWidth: 1
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width + 2 * inset
    implicitHeight: holder.childrenRect.height + 2 * inset

    GradientRect {
        anchors.fill: parent
        radius: root.radius
        direction: GradientRect.Diagonal
        startColor: AppTheme.glassSheen
        endColor: AppTheme.glassSheenFade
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
