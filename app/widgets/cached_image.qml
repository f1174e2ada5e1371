import QtQuick

// A network picture, decoded no larger than it is drawn; `failed` while there is none.
Item {
    id: root
    property string url
    property int fillMode: Image.PreserveAspectCrop
    property Component errorDelegate
    property Component placeholder
    readonly property bool failed: url.length === 0 || image.status === Image.Error
    readonly property string errorText: url.length === 0 ? "empty url" : image.status === Image.Error ? "load failed" : ""
    readonly property alias status: image.status

    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        fillMode: root.fillMode
        source: root.url.startsWith("http://") || root.url.startsWith("https://") ? root.url : ""
        sourceSize: Qt.size(Math.max(1, root.width), Math.max(1, root.height))
    }
}
