import QtQuick
import Lunor

// A channel logo fitted inside a square, or the live-television icon when the address
// is empty or the picture fails.
Item {
    id: root
    property string url
    implicitWidth: 52
    implicitHeight: 52

    CachedImage {
        id: picture
        anchors.fill: parent
        url: root.url
        fillMode: Image.PreserveAspectFit
    }
    MaterialIcon {
        anchors.centerIn: parent
        visible: picture.failed
        name: "live_tv"
        size: root.width * 0.6
        color: AppTheme.muted
    }
}
