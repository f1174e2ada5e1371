import QtQuick
import Lunor

// The live channels screen as the Home browser's body shows it in live mode.
FocusScope {
    focus: true
    Rectangle {
        anchors.fill: parent
        color: AppTheme.scaffold
    }
    Channels {
        anchors.fill: parent
        focus: true
    }
}
