import QtQuick
import Lunor

// A genre tile of the showcase: a gradient of the tile's two colours, its letter very
// large at the top right, an icon chip, and the label in capitals with the subtitle.
TvFocusable {
    id: root
    property var tile: ({})
    property int index: 0
    property bool selected: false
    signal tap()

    readonly property real fs: Responsive.fsScale
    // The entry animation (0..1), from the screen.
    property real shown: 1
    opacity: shown
    transform: Translate { x: (1 - root.shown) * root.width * 0.2; y: root.highlighted ? -5 : 0 }
    onSelect: root.tap()

    Rectangle {
        anchors.fill: parent
        radius: AppTheme.cardRadius
        clip: true
        border.width: root.highlighted || root.selected ? 2 : 1
        border.color: root.highlighted || root.selected ? AppTheme.onSurface : AppTheme.outlineVariant
        gradient: Gradient {
            GradientStop { position: 0.0; color: root.tile.from || AppTheme.card }
            GradientStop { position: 1.0; color: root.tile.to || AppTheme.card }
        }
        StyledText {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: -parent.width * 0.08
            anchors.topMargin: -parent.height * 0.12
            text: root.tile.letter || ""
            // Sized by the tile, which has no height until it is laid out.
            textStyle: AppType.displayStyle(Math.max(1, parent.height * 0.7))
            opacity: 0.25
        }
        Rectangle {
            x: 12; y: 12
            width: 30 * root.fs; height: width; radius: width / 2
            color: AppTheme.barrier
            MaterialIcon { anchors.centerIn: parent; name: root.tile.icon || ""; size: 18 * root.fs; color: AppTheme.onSurface }
        }
        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            spacing: 3
            Rectangle { width: 18; height: 3; radius: 1.5; color: AppTheme.onSurface }
            StyledText {
                width: parent.width
                text: (root.tile.label || "").toUpperCase()
                textStyle: AppType.labelStyle(13 * root.fs, 800)
                elide: Text.ElideRight
            }
            StyledText {
                width: parent.width
                text: root.tile.subtitle || ""
                textStyle: AppType.bodyStyle(11 * root.fs, 500)
                elide: Text.ElideRight
            }
        }
    }
}
