import QtQuick
import Lunor

// The preview tile of the selected channel; a tap runs `tap`.
Rectangle {
    id: root
    property string url
    signal tap()
    color: "black"
    radius: 12
    MaterialIcon {
        anchors.centerIn: parent
        name: "live_tv"
        size: 32
        color: "#4E5462"
    }
    TapHandler { onTapped: root.tap() }
}
