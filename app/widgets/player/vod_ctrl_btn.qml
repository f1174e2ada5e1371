import QtQuick
import Lunor

// A round transport button: the primary one a green disc with a black icon, the others
// a dark disc with a faint outline and a white icon.
Item {
    id: root
    property string icon
    property bool primary: false
    signal tapped()
    readonly property real fs: Responsive.fsScale
    width: (primary ? 56 : 44) * fs
    height: width

    GradientRect {
        anchors.fill: parent
        visible: root.primary
        radius: width / 2
        startColor: "#9FE36E"
        endColor: "#5E9C3A"
    }
    Rectangle {
        anchors.fill: parent
        visible: !root.primary
        radius: width / 2
        color: Qt.rgba(0x16 / 255, 0x18 / 255, 0x1F / 255, 0.85)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }
    MaterialIcon {
        anchors.centerIn: parent
        name: root.icon
        size: (root.primary ? 28 : 22) * root.fs
        color: root.primary ? "black" : "white"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.tapped()
    }
}
