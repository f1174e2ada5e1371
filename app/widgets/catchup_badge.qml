import QtQuick
import Lunor

// The catch-up badge of a guide entry: a replay icon for start-over (2), a history
// icon for a past programme (1), in light blue after a small gap; nothing for none (0).
Item {
    id: root
    property int kind: 0
    property real size: 16
    readonly property real gap: kind === 0 ? 0 : 6
    implicitWidth: kind === 0 ? 0 : size + gap
    implicitHeight: kind === 0 ? 0 : size
    visible: kind !== 0

    MaterialIcon {
        objectName: "catchupBadgeIcon"
        x: root.gap
        name: root.kind === 2 ? "replay" : "history"
        size: root.size
        color: AppTheme.tertiary
    }
}
