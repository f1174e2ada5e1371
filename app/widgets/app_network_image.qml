import QtQuick
import Lunor

// Stand-in of the rounded network picture (its owner's version, through the image cache,
// replaces it): a placeholder icon for an empty address or a failed load.
Item {
    id: root
    property string url
    property int fillMode: Image.PreserveAspectCrop
    property real radius: 0
    property string placeholderIcon: "tv"
    readonly property alias status: image.status
    Rectangle { anchors.fill: parent; radius: root.radius; color: Qt.rgba(1, 1, 1, 0.05) }
    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        fillMode: root.fillMode
        source: root.url.startsWith("https://") || root.url.startsWith("http://") ? root.url : ""
        sourceSize.width: width
        sourceSize.height: height
    }
    MaterialIcon {
        anchors.centerIn: parent
        visible: image.status !== Image.Ready
        name: root.placeholderIcon
        size: Math.min(root.width, root.height) * 0.4
        color: AppTheme.muted
    }
}
