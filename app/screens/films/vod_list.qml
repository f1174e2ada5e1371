import QtQuick
import Lunor

// The film list: one row per visible film, or the loading, error and empty states. A
// tap plays the row's film, its info button opens the detail sheet. The selected film
// stays in sight: a jump to its row when the view is made and when the number of rows
// changes, an animated scroll (row top at 30 %) when the selection changes.
Item {
    id: root
    objectName: "vodListView"
    property VodsState browser
    signal retry()
    readonly property var rows: browser ? browser.visibleModel : null
    readonly property int rowCount: rows ? rows.count : 0
    readonly property real fs: Responsive.fsScale
    readonly property real poster: Responsive.deviceClass <= 1 ? 48 : (Responsive.deviceClass >= 5 ? 60 : 56)
    readonly property real rowHeight: poster + 28
    readonly property bool noFilms: VodProvider.count === 0

    // The states, in their order of precedence.
    Column {
        objectName: "vodListError"
        visible: root.noFilms && VodProvider.hasError
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 10
        MaterialIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "cloud_off"; size: 44; color: AppTheme.muted }
        StyledText {
            width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
            text: "Failed to load VODs"
            textStyle: AppType.headingStyle(root.fs * 16)
        }
        StyledText {
            width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
            text: "Check your connection and try again"
            textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
        }
        SwButton {
            objectName: "vodRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Retry"
            icon: "refresh"
            filled: true
            onTap: root.retry()
        }
    }
    ShimmerLoading {
        objectName: "vodListLoading"
        visible: root.noFilms && !VodProvider.hasError && !VodProvider.isLoaded
        anchors.fill: parent
        count: 10
    }
    Column {
        objectName: "vodListEmpty"
        visible: root.noFilms && !VodProvider.hasError && VodProvider.isLoaded
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 10
        MaterialIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "movie"; size: 44; color: AppTheme.muted }
        StyledText {
            width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
            text: "No VOD content available"
            textStyle: AppType.headingStyle(root.fs * 16)
        }
        StyledText {
            width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
            text: "VOD content will appear here when available"
            textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
        }
    }
    Column {
        objectName: "vodListNoMatch"
        visible: !root.noFilms && root.rowCount === 0
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 10
        MaterialIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "filter_alt_off"; size: 44; color: AppTheme.muted }
        StyledText {
            width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
            text: "No VOD matches this filter"
            textStyle: AppType.headingStyle(root.fs * 16)
        }
        StyledText {
            width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
            text: "Tap ALL to clear the category filter, or All VOD to leave Recently Watched."
            textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
        }
    }

    // Entry animation: rows 0 to 14 follow `entry` through their own interval.
    property real entry: 0
    NumberAnimation { id: entryAnimation; target: root; property: "entry"; from: 0; to: 1; duration: 600 }

    ListView {
        id: list
        objectName: "vodList"
        anchors.fill: parent
        visible: root.rowCount > 0
        model: root.rows
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        cacheBuffer: root.rowHeight * 4
        delegate: Item {
            id: row
            required property int index
            required property string title
            required property string subtitle
            required property string logo
            required property int sourceIndex
            required property real progress
            objectName: "vodRow_" + index
            width: ListView.view.width
            height: root.rowHeight
            readonly property bool selected: sourceIndex >= 0 && sourceIndex === Controller.selectedVodIndex
            readonly property real t: {
                if (index >= 15)
                    return 1
                const start = Math.min(index * 0.04, 0.6)
                const x = Math.max(0, Math.min(1, (root.entry - start) / 0.4))
                return 1 - Math.pow(1 - x, 3)
            }
            opacity: t
            transform: Translate { y: (1 - row.t) * row.height * 0.15 }

            Rectangle {
                anchors.fill: parent
                anchors.bottomMargin: 6
                radius: 12
                color: AppTheme.card
                border.width: row.selected ? 0 : 1
                border.color: AppTheme.hairline
                Rectangle {
                    visible: row.selected
                    width: 3
                    height: parent.height
                    radius: 2
                    color: AppTheme.primary
                }
                Behavior on border.width { NumberAnimation { duration: 160 } }
                // The row's tap area stops short of the info button: a tap there opens
                // the sheet only (nested tap handlers would both fire).
                Item {
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    anchors.right: info.left
                    TapHandler { onTapped: root.browser.playRow(row.index) }
                }

                AppNetworkImage {
                    id: poster
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.poster
                    height: root.poster
                    fillMode: Image.PreserveAspectFit
                    url: row.logo
                    radius: 8
                    placeholderIcon: "movie"
                }
                Column {
                    anchors.left: poster.right
                    anchors.leftMargin: 10
                    anchors.right: info.left
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    StyledText {
                        width: parent.width
                        text: row.title
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                        maximumLineCount: row.subtitle.length > 0 ? 2 : 4
                        textStyle: AppType.bodyStyle(root.fs * 13, row.selected ? 800 : 650)
                    }
                    StyledText {
                        visible: row.subtitle.length > 0
                        width: parent.width
                        text: row.subtitle
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        textStyle: AppType.bodyStyle(root.fs * 11, 500, AppTheme.muted)
                    }
                    Rectangle {
                        visible: row.progress >= 0
                        width: parent.width
                        height: 3
                        radius: 1.5
                        color: AppTheme.progressTrackStrong
                        Rectangle { width: parent.width * Math.max(0, row.progress); height: parent.height; radius: 1.5; color: AppTheme.primary }
                    }
                }
                GlassIconButton {
                    id: info
                    objectName: "vodInfo_" + row.index
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "info"
                    tooltip: "More info"
                    onTap: root.browser.infoRow(row.index)
                }
            }
        }
    }

    // Keeping the selection in sight.
    property int lastSeen: -2
    property int jumpTries: 0
    function jumpToSelected() {
        if (Controller.selectedVodIndex === -1 || root.rowCount === 0)
            return
        jumpTries = 16
        jumpTimer.restart()
    }
    Timer {
        id: jumpTimer
        interval: 16
        onTriggered: {
            const r = root.browser.selectedRow()
            if (r < 0)
                return
            if (list.width > 0 && list.height > 0) {
                list.positionViewAtIndex(r, ListView.Beginning)
                return
            }
            if (--root.jumpTries > 0)
                restart()
        }
    }
    NumberAnimation { id: follow; target: list; property: "contentY"; duration: 220; easing.type: Easing.OutCubic }
    function followSelection() {
        if (Controller.selectedVodIndex === root.lastSeen)
            return
        root.lastSeen = Controller.selectedVodIndex
        Qt.callLater(function() {
            const r = root.browser ? root.browser.selectedRow() : -1
            if (r < 0 || list.height <= 0)
                return
            const top = r * root.rowHeight + list.originY - list.height * 0.3
            const max = Math.max(0, list.contentHeight - list.height) + list.originY
            follow.to = Math.max(list.originY, Math.min(top, max))
            follow.restart()
        })
    }
    Connections {
        target: Controller
        function onSelectedVodIndexChanged() { root.followSelection() }
    }
    onRowCountChanged: { if (rowCount > 0 && !entryAnimation.running && entry === 0) entryAnimation.start(); jumpToSelected() }
    Component.onCompleted: {
        root.lastSeen = Controller.selectedVodIndex
        if (rowCount > 0)
            entryAnimation.start()
        jumpToSelected()
    }
}
