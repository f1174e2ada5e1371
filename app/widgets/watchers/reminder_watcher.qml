import QtQuick
import Lunor

// The reminder check around every screen. For now it passes its child through.
FocusScope {
    id: root
    objectName: "reminderWatcher"
    focus: true
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }
}
