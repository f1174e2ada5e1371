import QtQuick
import Lunor

// The favourites re-sync on a change of signed-in user and the subscription-expiry
// notice, around the navigator. SablewaveWatcherState decides; this view only passes
// its child through.
FocusScope {
    id: root
    objectName: "sablewaveWatcher"
    focus: true
    default property alias content: holder.data

    SablewaveWatcherState {
        id: watcher
        objectName: "sablewaveWatcherState"
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
