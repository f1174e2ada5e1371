import QtQuick
import Lunor

// A keep-watching card: the picture, a LIVE or VOD badge, "RESUME" in the accent, the
// name, the programme or category line, and a pill "TUNE IN" or "RESUME" with the
// progress beside it. Highlighted it rises by 4 px with an accent outline.
TvFocusable {
    id: root
    property var card: ({})
    property int index: 0
    signal tap()

    readonly property real fs: Responsive.fsScale
    // The entry animation (0..1), from the screen.
    property real shown: 1
    readonly property color accent: card.accent || AppTheme.primary
    opacity: shown
    transform: Translate { x: (1 - root.shown) * root.width * 0.15; y: root.highlighted ? -4 : 0 }
    onSelect: root.tap()

    Rectangle {
        anchors.fill: parent
        radius: AppTheme.cardRadius * 0.8
        color: AppTheme.card
        clip: true
        border.width: root.highlighted ? 2 : 1
        border.color: root.highlighted ? root.accent : AppTheme.outlineVariant
        CachedImage {
            anchors.fill: parent
            url: root.card.image || ""
            opacity: 0.45
        }
    }
    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        width: badge.implicitWidth + 12
        height: badge.implicitHeight + 4
        radius: 4
        color: root.card.live ? AppTheme.error : AppTheme.barrier
        StyledText {
            id: badge
            anchors.centerIn: parent
            text: root.card.badge || ""
            textStyle: AppType.labelStyle(9 * root.fs, 800)
        }
    }
    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 14
        spacing: 3
        StyledText { text: "RESUME"; textStyle: AppType.labelStyle(10 * root.fs, 800, root.accent) }
        StyledText {
            width: parent.width
            text: root.card.name || ""
            textStyle: AppType.bodyStyle(15 * root.fs, 700)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        StyledText {
            width: parent.width
            text: root.card.subtitle || ""
            textStyle: AppType.bodyStyle(12 * root.fs, 500, AppTheme.muted)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Row {
            spacing: 10
            Rectangle {
                width: pill.implicitWidth + 30
                height: pill.implicitHeight + 8
                radius: height / 2
                color: root.accent
                Row {
                    anchors.centerIn: parent
                    spacing: 2
                    MaterialIcon { name: "play_arrow"; size: 14 * root.fs; color: AppTheme.onPrimary }
                    StyledText {
                        id: pill
                        text: root.card.action || ""
                        textStyle: AppType.labelStyle(10 * root.fs, 800, AppTheme.onPrimary)
                    }
                }
            }
            Rectangle {
                visible: (root.card.progress === undefined ? -1 : root.card.progress) >= 0
                anchors.verticalCenter: parent.verticalCenter
                width: 70 * root.fs
                height: 3
                color: AppTheme.outlineVariant
                Rectangle { width: parent.width * Math.max(0, root.card.progress || 0); height: 3; color: root.accent }
            }
        }
    }
}
