import QtQuick
import Lunor

// A rail column that fills the available height (so flexible spacers spread it) and
// scrolls when its content needs more. Put the column's children inside; give spacers
// `Layout`-free heights through `spare` (the height left over, 0 when it scrolls).
Flickable {
    id: root
    default property alias content: column.data
    // The height the column's children leave unused; spacers share it.
    readonly property real spare: Math.max(0, height - column.childrenHeight)
    property real spacing: 6

    clip: true
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight)
    boundsBehavior: Flickable.StopAtBounds
    interactive: column.implicitHeight > height

    Column {
        id: column
        width: root.width
        spacing: root.spacing
        // The children's own heights without spacers (which report 0 while measuring).
        readonly property real childrenHeight: {
            let h = 0
            let n = 0
            for (let i = 0; i < children.length; ++i) {
                const c = children[i]
                if (!c.visible)
                    continue
                ++n
                if (!c.isRailSpacer)
                    h += c.height
            }
            return h + Math.max(0, n - 1) * spacing
        }
    }
}
