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
        startColor: AppTheme.secondary
        endColor: AppTheme.secondaryDeep
    }
    Rectangle {
        anchors.fill: parent
        visible: !root.primary
        radius: width / 2
        color: AppTheme.glassFill
        border.width: 1
        border.color: AppTheme.glassEdge
    }
    MaterialIcon {
        anchors.centerIn: parent
        name: root.icon
        size: (root.primary ? 28 : 22) * root.fs
        color: root.primary ? AppTheme.inkOnLight : AppTheme.onBackground
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.tapped()
    }
}
