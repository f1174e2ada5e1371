import QtQuick
import Lunor

// The Discover screen ("/discover"): greeting, hero carousel and the rails in their
// fixed order, or the empty state; the navigation rail at the right in a wide
// landscape window (with the colour keys), else a bottom bar. Everything it shows and
// every rule comes from DiscoverScreenState.
BackExitGuard {
    id: root
    objectName: "discoverScreen"
    readonly property alias discover: state
    readonly property bool railLayout: state.railLayout
    readonly property int cls: Responsive.deviceClass
    property real entry: 0

    DiscoverScreenState {
        id: state
        mainList: list
        onHeroAnimate: (page, ms, step) => {
            hero.highlightMoveDuration = ms
            hero.currentIndex = page
            if (step)
                root.focusHeroPlay(page)
        }
        onGenreRailWanted: {
            for (let i = 0; i < sections.count; ++i) {
                const item = sections.itemAt(i)
                if (item && item.kind === "genreRail") {
                    const y = item.mapToItem(column, 0, 0).y
                    scrollAnim.to = Math.max(0, Math.min(y - list.height * 0.1, list.contentHeight - list.height))
                    scrollAnim.restart()
                }
            }
        }
    }
    NumberAnimation on entry { from: 0; to: 1; duration: 900; running: true }
    NumberAnimation { id: scrollAnim; target: list; property: "contentY"; duration: 480; easing.type: Easing.OutCubic }
    Component.onCompleted: state.start()

    function focusHeroPlay(page) {
        const card = hero.itemAtIndex(page)
        if (card)
            card.playButton.forceActiveFocus()
    }

    Rectangle { anchors.fill: parent; color: AppTheme.scaffold }

    // --- Content ------------------------------------------------------------------------
    FocusScope {
        id: content
        objectName: "discoverContent"
        focus: true
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.right: root.railLayout ? sidebar.left : parent.right
        anchors.bottom: root.railLayout ? parent.bottom : bottomBar.top
        Keys.onPressed: (e) => { e.accepted = state.colourKey(e, true) }

        Flickable {
            id: list
            objectName: "discoverList"
            anchors.fill: parent
            visible: state.emptyKind === ""
            contentHeight: column.height + Responsive.spUnit * 10
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: if (contentY < -90) state.refresh()
            clip: true

            Column {
                id: column
                readonly property real maxWidth: root.cls === 5 ? 1800 : root.cls === 4 ? 1440 : 100000
                width: Math.min(list.width, maxWidth) - Responsive.spUnit * 10
                x: (list.width - width) / 2
                y: Responsive.spUnit * 5
                spacing: Responsive.spUnit * 7

                // Greeting and utility cluster.
                Item {
                    width: column.width
                    height: Math.max(greeting.height, cluster.height)
                    Column {
                        id: greeting
                        anchors.left: parent.left
                        anchors.right: cluster.left
                        anchors.rightMargin: 12
                        StyledText { text: "HOME"; textStyle: AppType.labelStyle(11 * Responsive.fsScale, 800, AppTheme.primary) }
                        StyledText {
                            objectName: "greeting"
                            width: parent.width
                            text: state.greeting
                            textStyle: AppType.displayStyle(30 * Responsive.fsScale)
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 12
                            maximumLineCount: 1
                        }
                    }
                    DiscoverUtilityCluster {
                        id: cluster
                        screen: state
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }

                // Hero carousel.
                Item {
                    id: heroBlock
                    width: column.width
                    height: heroHeight + (state.heroPages.length > 0 ? 24 : 0)
                    readonly property real heroHeight: Responsive.pick(root.cls, 300, {phone: 280, phoneLarge: 320, tablet: 380, tv: 380})
                    Rectangle {
                        visible: state.heroPages.length === 0
                        width: parent.width
                        height: heroBlock.heroHeight
                        radius: AppTheme.cardRadius
                        color: AppTheme.card
                        StyledText {
                            anchors.centerIn: parent
                            text: "Loading featured…"
                            textStyle: AppType.bodyStyle(14 * Responsive.fsScale, 600, AppTheme.muted)
                        }
                    }
                    ListView {
                        id: hero
                        objectName: "heroPager"
                        visible: count > 0
                        width: parent.width
                        height: heroBlock.heroHeight
                        orientation: ListView.Horizontal
                        snapMode: ListView.SnapOneItem
                        highlightRangeMode: ListView.StrictlyEnforceRange
                        preferredHighlightBegin: width * 0.04
                        preferredHighlightEnd: width * 0.96
                        highlightMoveDuration: 450
                        keyNavigationEnabled: false
                        spacing: 0
                        clip: true
                        model: state.heroPages
                        Component.onCompleted: state.heroAttached = true
                        onCurrentIndexChanged: state.heroIndex = currentIndex
                        delegate: Item {
                            id: pageSlot
                            required property int index
                            required property var modelData
                            readonly property alias playButton: card.playButton
                            width: hero.width * 0.92
                            height: hero.height
                            DiscoverHeroCard {
                                id: card
                                anchors.fill: parent
                                anchors.leftMargin: 6
                                anchors.rightMargin: 6
                                page: pageSlot.modelData
                                pageIndex: pageSlot.index
                                screen: state
                                autofocus: pageSlot.index === 0
                                onPlay: state.activate(pageSlot.modelData.ref)
                            }
                        }
                    }
                    DiscoverHeroDots {
                        anchors.top: hero.bottom
                        anchors.topMargin: 12
                        anchors.horizontalCenter: parent.horizontalCenter
                        count: hero.count
                        active: Math.max(0, Math.min(count - 1, state.heroIndex))
                    }
                }

                // Sections in their fixed order.
                Repeater {
                    id: sections
                    model: state.sections
                    delegate: Loader {
                        id: sectionSlot
                        required property var modelData
                        readonly property string kind: modelData.kind
                        width: column.width
                        sourceComponent: kind === "top" ? topRail
                                       : kind === "tonight" ? tonightRail
                                       : kind === "continue" ? continueRail
                                       : kind === "series" ? seriesRail
                                       : kind === "genres" ? genreBlock
                                       : railSection
                        Component { id: topRail; TopChannelsRail { width: column.width } }
                        Component { id: tonightRail; TonightRail { width: column.width } }
                        Component { id: continueRail; ContinueWatchingRail { width: column.width } }
                        Component { id: seriesRail; SwSeriesRail { width: column.width } }
                        Component {
                            id: railSection
                            DiscoverRailSection { width: column.width; section: sectionSlot.modelData; screen: state; entry: root.entry }
                        }
                        Component {
                            id: genreBlock
                            Column {
                                width: column.width
                                spacing: Responsive.spUnit * 3
                                RailHeader { width: parent.width; kicker: "EXPLORE"; title: "Browse by Genre"; accent: AppTheme.secondary }
                                ListView {
                                    objectName: "genreChips"
                                    width: parent.width
                                    height: Responsive.pick(root.cls, 56, {phone: 56, tablet: 60, tv: 72})
                                    orientation: ListView.Horizontal
                                    keyNavigationEnabled: false
                                    spacing: 8
                                    model: state.genreTiles
                                    delegate: TvFocusable {
                                        id: chip
                                        required property var modelData
                                        required property int index
                                        objectName: "genreChip_" + modelData.key
                                        readonly property bool chosen: state.selectedGenre === modelData.key
                                        width: chipRow.implicitWidth + 28
                                        height: 40
                                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                                        scale: highlighted ? 1.06 : 1
                                        onSelect: state.selectCategory(modelData.key)
                                        Behavior on scale { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
                                        Rectangle {
                                            anchors.fill: parent
                                            radius: height / 2
                                            color: chip.chosen ? Qt.rgba(chip.modelData.from.r, chip.modelData.from.g, chip.modelData.from.b, 0.22) : AppTheme.card
                                            border.width: chip.highlighted ? 2 : chip.chosen ? 1.2 : 1
                                            border.color: chip.highlighted ? AppTheme.onSurface : chip.chosen ? chip.modelData.from : AppTheme.outlineVariant
                                        }
                                        Row {
                                            id: chipRow
                                            anchors.centerIn: parent
                                            spacing: 6
                                            MaterialIcon { name: chip.modelData.icon; size: 16; color: chip.highlighted ? AppTheme.onSurface : chip.chosen ? chip.modelData.from : AppTheme.muted }
                                            StyledText {
                                                text: chip.modelData.label
                                                textStyle: AppType.labelStyle(12, chip.chosen ? 800 : 600, chip.highlighted || chip.chosen ? AppTheme.onSurface : AppTheme.muted)
                                            }
                                        }
                                    }
                                }
                                ListView {
                                    objectName: "genreShowcase"
                                    width: parent.width
                                    height: Responsive.pick(root.cls, 176, {phone: 168, tablet: 196, tv: 210}) + 12
                                    orientation: ListView.Horizontal
                                    keyNavigationEnabled: false
                                    spacing: Responsive.spUnit * 2.5
                                    model: state.genreTiles
                                    delegate: DiscoverGenrePortrait {
                                        required property var modelData
                                        required property int index
                                        objectName: "genreTile_" + modelData.key
                                        y: 6
                                        width: Responsive.pick(root.cls, 140, {phone: 128, tablet: 154, desktop: 174, tv: 180})
                                        height: Responsive.pick(root.cls, 176, {phone: 168, tablet: 196, tv: 210})
                                        tile: modelData
                                        selected: state.selectedGenre === modelData.key
                                        shown: state.entryShown(index, root.entry)
                                        onTap: state.selectCategory(modelData.key)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // Empty state.
        Column {
            objectName: "discoverEmpty"
            visible: state.emptyKind !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            y: root.height * 0.12
            width: Math.min(parent.width - 40, 420)
            spacing: 14
            readonly property var texts: state.emptyKind === "error"
                ? {icon: "cloud_off", title: "We couldn't load your catalogue", text: "Check your connection, then try again.", retry: true}
                : state.emptyKind === "empty"
                ? {icon: "inbox", title: "Nothing to watch yet", text: "Your provider hasn't published any channels or VODs yet.", retry: true}
                : {icon: "hourglass_empty", title: "Loading your catalogue…", text: "Channels and movies will appear here shortly.", retry: false}
            MaterialIcon { anchors.horizontalCenter: parent.horizontalCenter; name: parent.texts.icon; size: 48; color: AppTheme.muted }
            StyledText {
                objectName: "emptyTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: parent.texts.title
                textStyle: AppType.headingStyle(20 * Responsive.fsScale)
                wrapMode: Text.Wrap
            }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: parent.texts.text
                textStyle: AppType.bodyStyle(14 * Responsive.fsScale, 500, AppTheme.muted)
                wrapMode: Text.Wrap
            }
            QrActionButton {
                objectName: "retryButton"
                visible: parent.texts.retry
                anchors.horizontalCenter: parent.horizontalCenter
                primary: true
                icon: "refresh"
                label: state.refreshing ? "Retrying…" : "Retry"
                onPressed: state.refresh()
            }
        }
    }

    // --- Navigation ---------------------------------------------------------------------
    readonly property var navEntries: [
        {entry: "home", icon: "home", label: "Home", selected: true},
        {entry: "live", icon: "live_tv", label: "TV LIVE"},
        {entry: "vod", icon: "movie", label: "VOD"},
        {entry: "series", icon: "video_library", label: "Series"},
        {entry: "guide", icon: "calendar_view_day", label: "Guide"},
        {entry: "more", icon: "more_horiz", label: "More"},
    ]

    Rectangle {
        id: sidebar
        objectName: "discoverSidebar"
        visible: root.railLayout
        width: root.railLayout ? Responsive.pick(root.cls, 88, {tablet: 92, desktop: 100, tv: 112}) : 0
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: AppTheme.surface
        Keys.onPressed: (e) => { e.accepted = state.colourKey(e, true) }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16
            spacing: 6
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                readonly property real side: Responsive.pick(root.cls, 32, {phone: 30, phoneLarge: 30, tv: 36})
                width: side; height: side; radius: side * 0.28
                gradient: Gradient {
                    GradientStop { position: 0; color: AppTheme.secondary }
                    GradientStop { position: 1; color: AppTheme.primary }
                }
                MaterialIcon { anchors.centerIn: parent; name: "play_arrow"; size: parent.side * 0.62; color: AppTheme.onPrimary }
            }
            Rectangle { width: sidebar.width - 24; height: 1; color: AppTheme.outlineVariant; anchors.horizontalCenter: parent.horizontalCenter }
            Repeater {
                model: root.navEntries
                delegate: DiscoverNavTile {
                    required property var modelData
                    objectName: "nav_" + modelData.entry
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: sidebar.width - 12
                    icon: modelData.icon
                    label: modelData.label
                    selected: modelData.selected === true
                    onTap: state.navigate(modelData.entry)
                }
            }
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            spacing: 6
            Rectangle { width: sidebar.width - 24; height: 1; color: AppTheme.outlineVariant; anchors.horizontalCenter: parent.horizontalCenter }
            DiscoverNavTile { objectName: "nav_profile"; width: sidebar.width - 12; icon: "person"; label: "Profile"; onTap: state.navigate("profile") }
            DiscoverNavTile { objectName: "nav_logout"; width: sidebar.width - 12; icon: "logout"; label: "Logout"; onTap: state.navigate("logout") }
        }
    }

    GlassSurface {
        id: bottomBar
        objectName: "discoverBottomBar"
        visible: !root.railLayout
        height: root.railLayout ? 0 : 72
        radius: 22
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: root.railLayout ? 0 : 10
        Row {
            anchors.centerIn: parent
            spacing: Math.max(0, (bottomBar.width - 20 - 6 * 56) / 6)
            Repeater {
                model: root.navEntries
                delegate: DiscoverNavTile {
                    required property var modelData
                    objectName: "bottom_" + modelData.entry
                    compact: true
                    width: 56
                    icon: modelData.icon
                    label: modelData.label
                    selected: modelData.selected === true
                    onTap: state.navigate(modelData.entry)
                }
            }
        }
    }
}
