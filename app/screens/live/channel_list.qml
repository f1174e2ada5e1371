import QtQuick
import Lunor

// The channel list pane: the playlist's loading, error and empty states, or the rows of
// ChannelsState with the programme on air and its progress (refreshed every 30 s by the
// state). The first 15 rows animate in once per pane; the selected row stands at the top
// when the pane opens and is followed (220 ms, to 30 % of the height) when the selection
// moves. A tap plays, a long press opens the channel's menu.
Item {
    id: root
    objectName: "channelList"
    property ChannelsState channelsState
    readonly property ChannelRowsModel rows: channelsState ? channelsState.rows : null
    readonly property int view: channelsState ? channelsState.listView : ChannelListState.Loading
    readonly property real fs: Responsive.fsScale
    readonly property real unit: Responsive.spUnit
    readonly property real logoSize: Responsive.pick(Responsive.deviceClass, 46,
                                                     { "phone": 44, "phoneLarge": 44, "tablet": 50,
                                                       "tabletLarge": 50, "desktop": 50, "tv": 52 })
    readonly property real rowHeight: Math.round(logoSize + unit * 5)
    property real entry: 0
    property bool entryStarted: false
    property int lastSelection: -2

    // Messages: failed, empty playlist, nothing matches.
    Column {
        anchors.centerIn: parent
        width: parent.width - 2 * root.unit * 4
        spacing: root.unit * 2
        visible: root.view === ChannelListState.Failed || root.view === ChannelListState.EmptyPlaylist
                 || root.view === ChannelListState.NoMatch
        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.view === ChannelListState.Failed ? "cloud_off"
                : root.view === ChannelListState.EmptyPlaylist ? "playlist_remove" : "filter_alt_off"
            size: root.fs * 40
            color: AppTheme.faint
        }
        StyledText {
            objectName: "channelListMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.view === ChannelListState.Failed ? "Failed to load channels"
                : root.view === ChannelListState.EmptyPlaylist ? "No channels in your playlist"
                : "No channels match this filter"
            textStyle: AppType.headingStyle(root.fs * 16)
        }
        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            visible: root.view !== ChannelListState.EmptyPlaylist
            text: root.view === ChannelListState.Failed ? "Check your connection and try again"
                : "Tap ALL (categories) for every genre, or Lunor if you're on Recently Watched."
            textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
        }
        QrActionButton {
            objectName: "channelListReload"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.view === ChannelListState.Failed || root.view === ChannelListState.EmptyPlaylist
            label: root.view === ChannelListState.Failed ? "Retry" : "Refresh"
            icon: "refresh"
            onPressed: root.channelsState.refresh()
        }
    }

    ShimmerLoading {
        anchors.fill: parent
        visible: root.view === ChannelListState.Loading
    }

    ListView {
        id: list
        objectName: "channelListView"
        anchors.fill: parent
        clip: true
        visible: root.view === ChannelListState.List
        model: root.rows
        reuseItems: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        onHeightChanged: root.publishVisible()
        onCountChanged: {
            root.publishVisible()
            if (count > 0 && !root.entryStarted) {
                root.entryStarted = true
                entryAnim.start()
            }
            root.follow()
        }
        delegate: Item {
            id: row
            required property int index
            required property int playlistIndex
            required property string title
            required property string image
            required property string subtitle
            required property real progress
            required property bool progressKnown
            objectName: "channelRow" + index
            width: ListView.view.width
            height: root.rowHeight
            readonly property bool selected: playlistIndex === Controller.selectedChannelIndex
            readonly property var interval: root.channelsState && index < 15 ? root.channelsState.entryInterval(index) : []
            readonly property real shown: interval.length === 2
                ? 1 - Math.pow(1 - Math.max(0, Math.min(1, (root.entry - interval[0]) / (interval[1] - interval[0]))), 3)
                : 1
            opacity: shown
            transform: Translate { y: (1 - row.shown) * row.height * 0.15 }

            Rectangle {
                anchors.fill: parent
                anchors.margins: 3
                radius: 10
                color: row.selected ? AppTheme.rowHighlight : "transparent"
                border.width: row.selected ? 0 : 1
                border.color: AppTheme.rowEdge
                Behavior on color { ColorAnimation { duration: 160 } }
                Rectangle {
                    objectName: row.selected ? "selectedBar" : ""
                    width: 3
                    height: parent.height
                    radius: 1.5
                    color: AppTheme.tertiary
                    opacity: row.selected ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 160 } }
                }
            }
            AppNetworkImage {
                id: logo
                x: root.unit * 3
                anchors.verticalCenter: parent.verticalCenter
                width: root.logoSize
                height: root.logoSize
                url: row.image
                fillMode: Image.PreserveAspectFit
                radius: 8
                placeholderIcon: "live_tv"
            }
            Column {
                anchors.left: logo.right
                anchors.leftMargin: root.unit * 3
                anchors.right: parent.right
                anchors.rightMargin: root.unit * 3
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    objectName: "channelTitle"
                    width: parent.width
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    text: row.title
                    font.family: "Inter"
                    font.pixelSize: root.fs * 16
                    font.weight: Font.DemiBold
                    color: AppTheme.onSurface
                }
                Text {
                    objectName: "channelSubtitle"
                    width: parent.width
                    visible: row.subtitle.length > 0
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    text: row.subtitle
                    font.family: "Inter"
                    font.pixelSize: root.fs * 13
                    color: AppTheme.muted
                }
                Rectangle {
                    objectName: "channelProgressTrack"
                    width: parent.width
                    height: 3
                    radius: 1.5
                    color: AppTheme.progressTrack
                    Rectangle {
                        objectName: row.progressKnown ? "channelProgress" : ""
                        width: parent.width * row.progress
                        height: parent.height
                        radius: 1.5
                        color: row.progressKnown ? AppTheme.primary : "transparent"
                    }
                }
            }
            TapHandler {
                onTapped: root.channelsState.play(row.playlistIndex)
                onLongPressed: root.channelsState.showContextMenu(row.playlistIndex)
            }
        }
    }

    NumberAnimation {
        id: entryAnim
        target: root
        property: "entry"
        from: 0
        to: 1
        duration: 600
    }
    NumberAnimation {
        id: followAnim
        target: list
        property: "contentY"
        duration: 220
        easing.type: Easing.OutCubic
    }

    function publishVisible() {
        if (root.channelsState && list.count > 0)
            root.channelsState.publishVisibleRows(list.height, root.rowHeight)
    }
    // The selected row at the top, without animation (the pane's start and a new row order).
    function jumpToSelected() {
        if (!root.rows || list.count === 0)
            return
        const position = root.rows.positionOf(Controller.selectedChannelIndex)
        if (position >= 0)
            list.positionViewAtIndex(position, ListView.Beginning)
    }
    // A moved selection: its row's top ends at 30 % of the height.
    function follow() {
        if (!root.rows || list.count === 0 || Controller.selectedChannelIndex === root.lastSelection)
            return
        root.lastSelection = Controller.selectedChannelIndex
        const position = root.rows.positionOf(Controller.selectedChannelIndex)
        if (position < 0)
            return
        const maxY = Math.max(0, list.count * root.rowHeight - list.height) + list.originY
        const target = Math.max(list.originY, Math.min(maxY, list.originY + position * root.rowHeight - 0.3 * list.height))
        followAnim.stop()
        followAnim.to = target
        followAnim.start()
    }
    Connections {
        target: Controller
        function onSelectedChannelIndexChanged() { Qt.callLater(root.follow) }
    }
    Connections {
        target: root.rows
        function onModelReset() { Qt.callLater(root.jumpToSelected) }
    }
    // The last selection starts at a value no selection has, so the first time the pane
    // has rows it scrolls (animated) to the selected row once.
    Component.onCompleted: Qt.callLater(root.jumpToSelected)
}
