import QtQuick
import Lunor

// The player's overflow sheet on phones: one entry per line (icon and label), the
// channel entry (live only) followed by a divider. Choosing an entry closes the sheet
// with its choice; the player runs it once the sheet has gone.
FocusScope {
    id: root
    objectName: "playerOverflowSheet"
    property var entries: []
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: Math.min(Responsive.width, 560)
    height: column.implicitHeight + 24

    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: -24 // square bottom corners
        radius: 24
        color: AppTheme.card
        border.width: 0.6
        border.color: AppTheme.divider
    }

    Column {
        id: column
        width: parent.width
        topPadding: 10
        bottomPadding: 12
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44; height: 4; radius: 2
            color: AppTheme.outlineVariant
            DragHandler {
                target: null
                xAxis.enabled: false
                onActiveChanged: if (!active && translation.y > 60) Navigator.closeRouteOf(root, "")
            }
        }
        Item { width: 1; height: 8 }
        Repeater {
            id: entryList
            model: root.entries
            delegate: Column {
                id: line
                required property var modelData
                required property int index
                width: column.width
                TvFocusable {
                    id: tile
                    objectName: "overflow_" + line.modelData.choice
                    width: parent.width
                    height: root.fs * 18 + 30
                    autofocus: line.index === 0
                    onSelect: Navigator.closeRouteOf(root, line.modelData.choice)
                    Rectangle {
                        anchors.fill: parent
                        color: tile.highlighted ? AppTheme.rowHighlight : "transparent"
                    }
                    MaterialIcon {
                        id: icon
                        x: root.unit * 5
                        anchors.verticalCenter: parent.verticalCenter
                        name: line.modelData.icon
                        size: root.fs * 20
                        color: line.modelData.accent ? AppTheme.primary : AppTheme.onSurface
                    }
                    StyledText {
                        anchors { left: icon.right; leftMargin: root.unit * 4; verticalCenter: parent.verticalCenter }
                        text: line.modelData.label
                        textStyle: AppType.bodyStyle(root.fs * 15, 600, AppTheme.onSurface)
                    }
                }
                Rectangle {
                    visible: line.modelData.divider
                    x: root.unit * 5
                    width: parent.width - 2 * x
                    height: visible ? 0.6 : 0
                    color: AppTheme.divider
                }
            }
        }
    }
}
