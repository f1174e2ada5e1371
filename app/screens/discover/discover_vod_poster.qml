import QtQuick
import Lunor

// A film poster of a Discover rail: the poster (a film icon when it is missing), a
// "#<number>" chip, the name and the category in capitals. Highlighted: a veil with a
// green play glyph, a light-green outline and a 6 px rise.
TvFocusable {
    id: root
    property var card: ({})
    property int index: 0
    signal tap()

    readonly property real fs: Responsive.fsScale
    // The entry animation (0..1), from the screen.
    property real shown: 1
    opacity: shown
    transform: Translate { x: (1 - root.shown) * root.width * 0.2; y: root.highlighted ? -6 : 0 }
    onSelect: root.tap()

    Rectangle {
        id: picture
        width: parent.width
        height: parent.height - texts.height - 8
        radius: AppTheme.cardRadius * 0.7
        color: AppTheme.card
        clip: true
        border.width: root.highlighted ? 2 : 0
        border.color: AppTheme.secondary
        CachedImage {
            id: image
            anchors.fill: parent
            url: root.card.image || ""
        }
        MaterialIcon {
            anchors.centerIn: parent
            visible: image.failed
            name: "movie"
            size: 32 * root.fs
            color: AppTheme.muted
        }
        Rectangle {
            anchors.fill: parent
            color: AppTheme.barrier
            visible: root.highlighted
            Rectangle {
                anchors.centerIn: parent
                width: 44 * root.fs; height: width; radius: width / 2
                color: AppTheme.primary
                MaterialIcon { anchors.centerIn: parent; name: "play_arrow"; size: 28 * root.fs; color: AppTheme.onPrimary }
            }
        }
        Rectangle {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 8
            width: chip.implicitWidth + 10
            height: chip.implicitHeight + 4
            radius: 4
            color: AppTheme.barrier
            StyledText {
                id: chip
                anchors.centerIn: parent
                text: root.card.chip || "#"
                textStyle: AppType.labelStyle(10 * root.fs, 800)
            }
        }
    }
    Column {
        id: texts
        anchors.bottom: parent.bottom
        width: parent.width
        spacing: 2
        StyledText {
            width: parent.width
            text: root.card.name || ""
            textStyle: AppType.bodyStyle(13 * root.fs, 700)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        StyledText {
            visible: (root.card.category || "").length > 0
            width: parent.width
            text: root.card.category || ""
            textStyle: AppType.labelStyle(10 * root.fs, 700, AppTheme.muted)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
