import QtQuick
import Lunor

// The in-player channel rail: the header "Group: ALL" with its close button, the chips
// "Recently Watched" and "ALL", and a horizontal list of channel cards (or the empty
// state, or the error state with Retry). The rows, the cursor and the filter belong to
// the player; this view draws them, keeps the focused card in view and publishes how
// many cards fit.
Item {
    id: root
    objectName: "channelRail"
    // The player's state (PlayerState).
    property var player
    property bool hasError: false
    readonly property var rows: player ? player.railRows : null
    readonly property int focusedIndex: player ? player.overlayIndex : 0
    readonly property int filter: player ? player.overlayFilter : 0
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    implicitHeight: content.implicitHeight + root.unit * 6

    PlayerChannelOverlayState {
        id: rail
        rows: root.rows
    }
    // Pointer activity over the rail keeps it open, like activity over the backdrop.
    HoverHandler { onPointChanged: if (root.player) root.player.bumpChannelsIdle() }
    PointHandler { onActiveChanged: if (active && root.player) root.player.bumpChannelsIdle() }

    // The focused card slides into view (220 ms).
    function scrollToFocused() {
        if (list.count === 0 || list.width <= 0)
            return
        scroll.to = rail.scrollTargetFor(root.focusedIndex, list.count, Math.max(0, list.contentWidth - list.width))
        scroll.restart()
    }
    // A drag on the dimmed backdrop moves the list, not the cursor.
    function dragBy(dx) {
        scroll.stop()
        list.contentX = Math.max(0, Math.min(Math.max(0, list.contentWidth - list.width), list.contentX - dx))
    }
    onFocusedIndexChanged: scrollToFocused()
    Component.onCompleted: Qt.callLater(scrollToFocused)
    NumberAnimation {
        id: scroll
        target: list
        property: "contentX"
        duration: 220
        easing.type: Easing.OutCubic
    }

    component Chip: Rectangle {
        id: chip
        property string label
        property bool chosen: false
        signal tap()
        width: chipText.implicitWidth + 24
        height: chipText.implicitHeight + 12
        radius: height / 2
        color: chosen ? AppTheme.primary : "transparent"
        border.width: chosen ? 0 : 1
        border.color: AppTheme.railChipBorder
        StyledText {
            id: chipText
            anchors.centerIn: parent
            text: chip.label
            textStyle: AppType.labelStyle(root.fs * 12, 800, chip.chosen ? AppTheme.onPrimary : AppTheme.onSurface)
        }
        TapHandler { onTapped: chip.tap() }
    }

    Column {
        id: content
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: root.unit * 3 }
        spacing: root.unit * 2

        // The error state.
        Column {
            objectName: "railError"
            visible: root.hasError
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: root.unit * 2
            StyledText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Failed to load channels"
                textStyle: AppType.bodyStyle(root.fs * 15, 700, AppTheme.onSurface)
            }
            BrandButton {
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Retry"
                icon: "refresh"
                onPressed: root.player.retryChannels()
            }
        }

        // The header and the chips.
        Item {
            visible: !root.hasError
            width: parent.width
            height: Math.max(header.implicitHeight, closeButton.height)
            StyledText {
                id: header
                objectName: "railHeader"
                anchors.verticalCenter: parent.verticalCenter
                text: "Group: ALL"
                textStyle: AppType.headingStyle(root.fs * 16, AppTheme.onSurface)
            }
            GlassIconButton {
                id: closeButton
                objectName: "railClose"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                icon: "close"
                tooltip: "Close"
                onTap: root.player.closeChannelsFromView()
            }
        }
        Row {
            visible: !root.hasError
            spacing: root.unit * 2
            Chip {
                objectName: "chipHistory"
                label: "Recently Watched"
                chosen: root.filter === 1
                onTap: root.player.setOverlayFilter(1)
            }
            Chip {
                objectName: "chipAll"
                label: "ALL"
                chosen: root.filter === 0
                onTap: root.player.setOverlayFilter(0)
            }
        }

        // The cards.
        ListView {
            id: list
            objectName: "railList"
            visible: !root.hasError && count > 0
            width: parent.width
            height: rail.cardHeight
            orientation: ListView.Horizontal
            spacing: rail.cardGap
            clip: true
            reuseItems: true
            interactive: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.rows
            currentIndex: -1
            onWidthChanged: root.scrollToFocused()
            onCountChanged: root.scrollToFocused()
            delegate: Rectangle {
                id: card
                required property int index
                required property string title
                required property string image
                required property string subtitle
                required property real progress
                required property bool progressKnown
                readonly property bool focused: index === root.focusedIndex
                objectName: focused ? "railFocusedCard" : "railCard"
                width: rail.cardWidth
                height: rail.cardHeight
                radius: 12
                color: focused ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.16) : AppTheme.card
                border.width: focused ? 2 : 1
                border.color: focused ? AppTheme.primary : AppTheme.divider
                Behavior on color { ColorAnimation { duration: 160 } }
                Behavior on border.width { NumberAnimation { duration: 160 } }

                readonly property real inner: Math.max(0, width - 2 * root.unit * 1.6)
                Column {
                    x: root.unit * 1.6
                    y: root.unit * 1.6
                    width: card.inner
                    spacing: 4
                    AppNetworkImage {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.max(56, Math.min(200, card.inner))
                        height: rail.logoHeight
                        url: card.image
                        fillMode: Image.PreserveAspectFit
                        placeholderIcon: "live_tv"
                    }
                    StyledText {
                        objectName: "railCardTitle"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: card.title
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        textStyle: AppType.bodyStyle(root.fs * 11, 700, card.focused ? AppTheme.primary : AppTheme.onSurface)
                    }
                    StyledText {
                        id: guideLine
                        objectName: "railCardGuide"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: card.subtitle.length > 0 ? card.subtitle : "No Information"
                        wrapMode: Text.Wrap
                        // At most the lines the rail allows, and no more than fit above
                        // the progress bar: the text ends inside its card.
                        readonly property real room: card.height - parent.y - y - 12
                        readonly property real lineStep: textStyle.linePixels > 0 ? textStyle.linePixels : textStyle.size * 1.3
                        maximumLineCount: Math.max(1, Math.min(rail.guideLines, Math.floor(room / lineStep)))
                        visible: room >= lineStep
                        elide: Text.ElideRight
                        textStyle: AppType.bodyStyle(root.fs * 9, 500, AppTheme.muted)
                    }
                }
                Rectangle {
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 6 }
                    height: 3
                    radius: 1.5
                    color: AppTheme.progressTrackStrong
                    Rectangle {
                        width: parent.width * (card.progressKnown ? card.progress : 0)
                        height: parent.height
                        radius: 1.5
                        color: AppTheme.primary
                    }
                }
                TapHandler { onTapped: root.player.tapOverlayRow(card.index) }
            }
        }

        // No rows.
        Column {
            objectName: "railEmpty"
            visible: !root.hasError && list.count === 0
            width: parent.width
            height: rail.cardHeight
            spacing: root.unit * 2
            topPadding: root.unit * 4
            MaterialIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "tv_off"
                size: 32
                color: AppTheme.muted
            }
            StyledText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "No channels here yet"
                textStyle: AppType.bodyStyle(root.fs * 14, 700, AppTheme.onSurface)
            }
            StyledText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Tap ALL to see the full list."
                textStyle: AppType.bodyStyle(root.fs * 12, 500, AppTheme.muted)
            }
        }
    }
}
