import QtQuick
import Lunor

// The wrapper of the top-level screens: Back never leaves the application directly.
// Two Back presses within 2 s (after the first 1.2 s) ask "Exit LUNOR?"; only Yes
// closes the application. The screen goes inside.
FocusScope {
    id: root
    default property alias content: holder.data
    readonly property alias state: guard

    BackExitGuardState { id: guard }
    FocusScope {
        id: holder
        anchors.fill: parent
        focus: true
    }
}
