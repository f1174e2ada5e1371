import QtQuick
import Lunor

// A live channel card of a Discover rail: the logo on a surface tinted with the
// genre's accent, "CH <number>", the name and, with a programme on air, its title, a
// LIVE badge and (with progress) a thin bar. Highlighted it rises by 4 px with a green
// outline and glow.
TvFocusable {
    id: root
    property var card: ({})
    property int index: 0
    signal tap()

    readonly property real fs: Responsive.fsScale
    // The entry animation (0..1), from the screen.
    property real shown: 1
    opacity: shown
    transform: Translate { x: (1 - root.shown) * root.width * 0.15; y: root.highlighted ? -4 : 0 }
    onSelect: root.tap()

    Rectangle {
        anchors.fill: parent
        radius: AppTheme.cardRadius * 0.8
        color: AppTheme.card
        border.width: root.highlighted ? 2 : 1
        border.color: root.highlighted ? AppTheme.primary : AppTheme.outlineVariant
        Behavior on border.width { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: root.card.accent || AppTheme.primary
            opacity: 0.12
        }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -4
        radius: AppTheme.cardRadius
        color: "transparent"
        border.width: 4
        border.color: AppTheme.focusGlow
        visible: root.highlighted
    }
    RailLogo {
        id: logo
        url: root.card.image || ""
        width: parent.width * 0.42
        height: parent.height * 0.36
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: parent.height * 0.1
    }
    Rectangle {
        visible: root.card.onAir === true
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 10
        width: liveText.implicitWidth + 12
        height: liveText.implicitHeight + 4
        radius: 4
        color: AppTheme.error
        StyledText {
            id: liveText
            anchors.centerIn: parent
            text: "LIVE"
            textStyle: AppType.labelStyle(9 * root.fs, 800, AppTheme.onError)
        }
    }
    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 3
        Row {
            spacing: 6
            Rectangle { width: 6; height: 6; radius: 3; color: root.card.accent || AppTheme.primary; anchors.verticalCenter: parent.verticalCenter }
            StyledText {
                text: root.card.chip || ""
                textStyle: AppType.labelStyle(10 * root.fs, 800, root.card.accent || AppTheme.primary)
            }
        }
        StyledText {
            width: parent.width
            text: root.card.name || ""
            textStyle: AppType.bodyStyle(14 * root.fs, 700)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        StyledText {
            visible: (root.card.program || "").length > 0
            width: parent.width
            text: root.card.program || ""
            textStyle: AppType.bodyStyle(12 * root.fs, 500, AppTheme.muted)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            visible: (root.card.progress === undefined ? -1 : root.card.progress) >= 0
            width: parent.width
            height: 3
            radius: 1.5
            color: AppTheme.outlineVariant
            Rectangle {
                width: parent.width * Math.max(0, root.card.progress || 0)
                height: parent.height
                radius: 1.5
                color: root.card.accent || AppTheme.primary
            }
        }
    }
}
