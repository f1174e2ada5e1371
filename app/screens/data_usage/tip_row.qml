import QtQuick
import Lunor

// One line of the quality tips: a dot in its colour, the label, the value at the end.
Item {
    id: root
    property string label
    property string value
    property color dot
    implicitHeight: Math.max(labelText.implicitHeight, 20)

    Rectangle {
        id: dotMark
        anchors.verticalCenter: parent.verticalCenter
        width: 8; height: 8; radius: 4
        color: root.dot
    }
    StyledText {
        id: labelText
        anchors.left: dotMark.right
        anchors.leftMargin: 12
        anchors.right: valueText.left
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        elide: Text.ElideRight
        textStyle: AppType.bodyStyle(Responsive.fsScale * 13, 500, AppTheme.softText)
    }
    StyledText {
        id: valueText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: root.value
        textStyle: AppType.monoStyle(AppTheme.onSurface, 12)
    }
}
