import QtQuick
import Lunor

// Draws the application's navigator: every route of its stack (and routes still
// animating out), bottom first.
FocusScope {
    id: host
    Repeater {
        model: Navigator.model
        delegate: RouteFrameView {}
    }
    Component.onCompleted: Navigator.attachHost(host)
    Component.onDestruction: Navigator.detachHost(host)
}
