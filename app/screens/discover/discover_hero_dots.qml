import QtQuick
import Lunor

// The page indicator under the hero: `count` dots, the active one wide and light green.
Row {
    id: root
    property int count: 0
    property int active: 0
    spacing: 6
    Repeater {
        model: root.count
        delegate: Rectangle {
            required property int index
            height: 8
            radius: 4
            width: index === root.active ? 26 : 8
            color: index === root.active ? AppTheme.secondary : AppTheme.outlineVariant
            Behavior on width { NumberAnimation { duration: 260; easing.type: Easing.OutQuart } }
        }
    }
}
