import QtQuick
import Lunor

// Stand-in of the picture through the image cache (its owner's version replaces it).
Item {
    id: root
    property string url
    property int fillMode: Image.PreserveAspectCrop
    property Component errorDelegate
    property Component placeholder
    readonly property alias status: image.status
    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        fillMode: root.fillMode
        source: root.url.startsWith("https://") || root.url.startsWith("http://") ? root.url : ""
    }
    Loader { anchors.fill: parent; active: image.status === Image.Error || root.url.length === 0; sourceComponent: root.errorDelegate }
}
