import QtQuick
import Lunor

// Stand-in of the skeleton list (its owner's version replaces it): placeholder rows.
Column {
    id: root
    property int count: 10
    spacing: 8
    Repeater {
        model: root.count
        Rectangle { width: root.width; height: 64; radius: 12; color: Qt.rgba(1, 1, 1, 0.05) }
    }
}
