import QtQuick
import Lunor

// The reminder check around every screen: its child is shown unchanged; the state
// prompts "Starting now" over the navigator and tunes.
FocusScope {
    id: root
    objectName: "reminderWatcher"
    focus: true
    default property alias content: holder.data
    readonly property alias watcherState: screenState

    ReminderWatcherState {
        id: screenState
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
