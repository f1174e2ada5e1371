import QtQuick
import Lunor

// A network picture with the house look: a grey tile with `placeholderIcon` for a
// missing or broken picture, a small spinner box while it loads. Decoded at the size it
// is given. An empty address shows the tile and requests nothing.
Item {
    id: root
    property string url
    property int fillMode: Image.PreserveAspectCrop
    property real radius: 0
    property string placeholderIcon: "tv"

    readonly property string source: ImageViews.source(url)
    readonly property alias status: image.status
    readonly property bool showsTile: source.length === 0 || image.status === Image.Error

    Rectangle {
        objectName: "imageTile"
        anchors.fill: parent
        visible: root.showsTile
        radius: root.radius
        color: AppTheme.card
        MaterialIcon {
            anchors.centerIn: parent
            name: root.placeholderIcon
            size: 20
            color: AppTheme.dimIcon
        }
    }
    Rectangle {
        objectName: "imageLoading"
        anchors.fill: parent
        visible: image.status === Image.Loading
        radius: root.radius
        color: AppTheme.card
        BusyIndicatorRing {
            anchors.centerIn: parent
            size: 14
            stroke: 1.5
            color: AppTheme.primary
        }
    }
    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        fillMode: root.fillMode
        source: root.source
        sourceSize: ImageViews.sourceSize(root.width, root.height)
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: image.opacity > 0.5 ? 120 : 180 } }
    }
}
