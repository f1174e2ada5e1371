import QtQuick
import Lunor

// A network picture through the image cache, decoded no larger than it is drawn (its
// own width and height; 0 counts as unbounded). The owner decides the looks:
// `errorDelegate` is shown instead of the picture with `errorText` set ("empty url" for
// an empty address, which requests nothing); `placeholder` while the picture loads.
// Fades in over 180 ms and out over 100 ms.
Item {
    id: root
    property string url
    property int fillMode: Image.PreserveAspectCrop
    property Component errorDelegate
    property Component placeholder

    readonly property string source: ImageViews.source(url)
    readonly property bool failed: url.length === 0 || source.length === 0 || image.status === Image.Error
    readonly property string errorText: url.length === 0 ? "empty url"
                                        : source.length === 0 ? "unsupported address"
                                        : image.status === Image.Error ? "load failed" : ""
    readonly property alias status: image.status

    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        cache: true
        fillMode: root.fillMode
        source: root.source.length > 0 ? root.source : ""
        sourceSize: ImageViews.sourceSize(root.width, root.height)
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: image.opacity > 0.5 ? 100 : 180 } }
    }
    Loader {
        anchors.fill: parent
        active: root.placeholder !== null && image.status === Image.Loading
        sourceComponent: root.placeholder
    }
    // The error view reads `parent.errorText`.
    Loader {
        readonly property string errorText: root.errorText
        anchors.fill: parent
        active: root.errorDelegate !== null && root.failed
        sourceComponent: root.errorDelegate
    }
}
