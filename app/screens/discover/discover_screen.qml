import QtQuick
import Lunor

// The Discover screen ("/discover"): greeting, hero carousel and the rails in their
// fixed order, or the empty state; the navigation rail at the right in a wide
// landscape window (with the colour keys), else a bottom bar. Everything it shows and
// every rule comes from DiscoverScreenState.
BackExitGuard {
    id: root
    objectName: "discoverScreen"
    readonly property alias discover: screenState
    readonly property bool railLayout: screenState.railLayout
    readonly property int cls: Responsive.deviceClass
    property real entry: 0

    // (Not named `state`: every Item has a `state` property, and a binding written
    // inside an item would find that before the id.)
    DiscoverScreenState {
        id: screenState
        mainList: list
        onHeroAnimate: (page, ms, step) => {
            // The pager hands its focus to the page it makes current; a turn of its own
            // (not a step) leaves the keyboard focus where the viewer put it.
            const kept = step ? null : root.Window.activeFocusItem
            hero.highlightMoveDuration = ms
            hero.currentIndex = page
            if (step)
                root.focusHeroPlay(page)
            else if (kept && root.Window.activeFocusItem !== kept)
                kept.forceActiveFocus()
        }
        onGenreRailWanted: {
            for (let i = 0; i < sections.count; ++i) {
                const item = sections.itemAt(i)
                if (item && item.kind === "genreRail") {
                    const y = item.mapToItem(list.contentItem, 0, 0).y
                    scrollAnim.to = Math.max(0, Math.min(y - list.height * 0.1, list.contentHeight - list.height))
                    scrollAnim.restart()
                }
            }
        }
    }
    NumberAnimation on entry { from: 0; to: 1; duration: 900; running: true }
    NumberAnimation { id: scrollAnim; target: list; property: "contentY"; duration: 480; easing.type: Easing.OutCubic }
    Component.onCompleted: screenState.start()

    // The control of the content that held the focus last: Left from the navigation
    // rail goes back to it while it is on screen (see railLeftTarget).
    property Item lastInContent: null
    // The hero's buttons scroll the page only when the viewer brings the focus to them
    // from another control of the content (Up from a rail): the landing focus and the
    // hero's own turns and steps leave the page where it is.
    property Item lastFocus: null
    function within(item, outer) {
        for (let p = item; p; p = p.parent) {
            if (p === outer)
                return true
        }
        return false
    }
    function inContent(item) { return root.within(item, content) }
    function isHeroButton(item) {
        return item !== null && (item.objectName.startsWith("heroPlay") || item.objectName.startsWith("heroGuide"))
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const f = root.Window.activeFocusItem
            const before = root.lastFocus
            root.lastFocus = f
            if (root.isHeroButton(f) && before !== null && root.inContent(before) && !root.within(before, hero))
                FocusScroll.centreInView(f, 180)
            if (root.inContent(f))
                root.lastInContent = f
        }
    }
    function currentPlay() {
        return hero.currentItem ? hero.currentItem.playButton : null
    }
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
        Keys.onPressed: (e) => { e.accepted = screenState.colourKey(e, true) }
        // The arrows between the content's controls: Up and Down into the hero (or over
        // it) land on the current page's WATCH NOW; Left and Right stay on the row.
        Keys.onUpPressed: (e) => { e.accepted = screenState.heroGate(e, content, hero, root.currentPlay()) }
        Keys.onDownPressed: (e) => { e.accepted = screenState.heroGate(e, content, hero, root.currentPlay(), root.railLayout ? null : bottomBar) }
        Keys.onLeftPressed: (e) => { e.accepted = screenState.heroGate(e, content, hero, root.currentPlay()) }
        Keys.onRightPressed: (e) => { e.accepted = screenState.heroGate(e, content, hero, root.currentPlay()) }

        // The main list (or the empty state); pulled down past the threshold and let go,
        // it refreshes everything. Rails scroll across, so only this list starts it.
        Flickable {
            id: list
            objectName: "discoverList"
            anchors.fill: parent
            contentHeight: (screenState.emptyKind === "" ? column.height : emptyBlock.y + emptyBlock.height) + Responsive.spUnit * 10
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: screenState.pullReleased(-contentY)
            clip: true

            Column {
                id: column
                visible: screenState.emptyKind === ""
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
                            text: screenState.greeting
                            textStyle: AppType.displayStyle(30 * Responsive.fsScale)
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 12
                            maximumLineCount: 1
                        }
                    }
                    DiscoverUtilityCluster {
                        id: cluster
                        screen: screenState
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }

                // Hero carousel.
                Item {
                    id: heroBlock
                    width: column.width
                    height: heroHeight + (screenState.heroPages.length > 0 ? 24 : 0)
                    readonly property real heroHeight: Responsive.pick(root.cls, 300, {phone: 280, phoneLarge: 320, tablet: 380, tv: 380})
                    Rectangle {
                        visible: screenState.heroPages.length === 0
                        width: parent.width
                        height: heroBlock.heroHeight
                        radius: AppTheme.cardRadius
                        color: AppTheme.card
                        Column {
                            anchors.centerIn: parent
                            spacing: 10
                            BusyIndicatorRing { anchors.horizontalCenter: parent.horizontalCenter; color: AppTheme.primary }
                            StyledText {
                                text: "Loading featured…"
                                textStyle: AppType.bodyStyle(14 * Responsive.fsScale, 600, AppTheme.muted)
                            }
                        }
                    }
                    // The pager holds the focus of the content: the current page's WATCH
                    // NOW has it when the screen opens (page 0) and after a step.
                    ListView {
                        id: hero
                        objectName: "heroPager"
                        visible: count > 0
                        focus: true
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
                        model: screenState.heroPages
                        Component.onCompleted: screenState.heroAttached = true
                        onCurrentIndexChanged: screenState.heroIndex = currentIndex
                        delegate: FocusScope {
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
                                screen: screenState
                                // Within its page: the page takes the pager's focus when
                                // it becomes current, and WATCH NOW holds it.
                                autofocus: true
                                onPlay: screenState.activate(pageSlot.modelData.ref)
                            }
                        }
                    }
                    DiscoverHeroDots {
                        anchors.top: hero.bottom
                        anchors.topMargin: 12
                        anchors.horizontalCenter: parent.horizontalCenter
                        count: hero.count
                        active: Math.max(0, Math.min(count - 1, screenState.heroIndex))
                    }
                }

                // Sections in their fixed order; a section that stays keeps its view.
                Repeater {
                    id: sections
                    model: screenState.sectionModel
                    delegate: Loader {
                        id: sectionSlot
                        required property var section
                        required property string kind
                        width: column.width
                        // The pinned genre chips pass over the sections below them.
                        z: kind === "genres" ? 2 : 0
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
                            DiscoverRailSection { width: column.width; section: sectionSlot.section; screen: screenState; entry: root.entry }
                        }
                        Component {
                            id: genreBlock
                            Column {
                                id: genreColumn
                                width: column.width
                                spacing: Responsive.spUnit * 3
                                RailHeader { width: parent.width; kicker: "EXPLORE"; title: "Browse by Genre"; accent: AppTheme.secondary }
                                // The genre chips: pinned to the top of the list once
                                // scrolled to, for the rest of the list.
                                Item {
                                    id: chipHeader
                                    objectName: "genreChipHeader"
                                    readonly property real naturalTop: column.y + sectionSlot.y + genreColumn.y + y
                                    readonly property real pinOffset: Math.max(0, list.contentY - naturalTop)
                                    readonly property bool pinned: pinOffset > 0
                                    width: parent.width
                                    height: Responsive.pick(root.cls, 56, {phone: 56, tablet: 60, tv: 72})
                                    transform: Translate { y: chipHeader.pinOffset }
                                    Rectangle {
                                        x: -column.x
                                        width: list.width
                                        height: parent.height
                                        // Pinned, the row stands on the page's own dark
                                        // colour: nothing that scrolls beneath shows through.
                                        color: AppTheme.scaffold
                                        visible: chipHeader.pinned
                                    }
                                    ListView {
                                        objectName: "genreChips"
                                        anchors.fill: parent
                                        orientation: ListView.Horizontal
                                        keyNavigationEnabled: false
                                        spacing: 8
                                        leftMargin: 16
                                        rightMargin: 16
                                        model: screenState.genreTiles
                                        delegate: TvFocusable {
                                            id: chip
                                            required property var modelData
                                            required property int index
                                            objectName: "genreChip_" + modelData.key
                                            readonly property bool chosen: screenState.selectedGenre === modelData.key
                                            width: chipRow.implicitWidth + 28
                                            height: 40
                                            y: (chipHeader.height - height) / 2
                                            scale: highlighted ? 1.06 : 1
                                            onSelect: screenState.selectCategory(modelData.key)
                                            Behavior on scale { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
                                            Rectangle {
                                                anchors.fill: parent
                                                radius: height / 2
                                                color: chip.chosen ? Qt.rgba(chip.modelData.from.r, chip.modelData.from.g, chip.modelData.from.b, 0.22) : AppTheme.card
                                                border.width: chip.highlighted ? 2 : chip.chosen ? 1.2 : 1
                                                border.color: chip.highlighted ? AppTheme.onSurface : chip.chosen ? chip.modelData.from : AppTheme.outlineVariant
                                                Behavior on color { ColorAnimation { duration: 180 } }
                                                Behavior on border.color { ColorAnimation { duration: 180 } }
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
                                }
                                ListView {
                                    objectName: "genreShowcase"
                                    width: parent.width
                                    height: Responsive.pick(root.cls, 176, {phone: 168, tablet: 196, tv: 210}) + 12
                                    orientation: ListView.Horizontal
                                    keyNavigationEnabled: false
                                    spacing: Responsive.spUnit * 2.5
                                    leftMargin: Responsive.spUnit * 5
                                    rightMargin: Responsive.spUnit * 5
                                    model: screenState.genreTiles
                                    delegate: DiscoverGenrePortrait {
                                        required property var modelData
                                        required property int index
                                        objectName: "genreTile_" + modelData.key
                                        y: 6
                                        width: Responsive.pick(root.cls, 140, {phone: 128, tablet: 154, desktop: 174, tv: 180})
                                        height: Responsive.pick(root.cls, 176, {phone: 168, tablet: 196, tv: 210})
                                        tile: modelData
                                        selected: screenState.selectedGenre === modelData.key
                                        shown: screenState.entryShown(index, root.entry)
                                        onTap: screenState.selectCategory(modelData.key)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // Empty state, inside the list so that pull-to-refresh works on it too.
            Column {
                id: emptyBlock
                objectName: "discoverEmpty"
                visible: screenState.emptyKind !== ""
                x: (list.width - width) / 2
                y: list.height * 0.12
                width: Math.min(list.width - 40, 420)
                spacing: 14
                readonly property var texts: screenState.emptyKind === "error"
                    ? {icon: "cloud_off", title: "We couldn't load your catalogue", text: "Check your connection, then try again.", retry: true}
                    : screenState.emptyKind === "empty"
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
                    label: screenState.refreshing ? "Retrying…" : "Retry"
                    onPressed: screenState.refresh()
                }
            }
        }

        // The pull-to-refresh spinner: follows the pull, then turns until the refresh
        // is over.
        Rectangle {
            id: pullSpinner
            objectName: "pullSpinner"
            readonly property real pulled: Math.max(0, -list.contentY)
            visible: screenState.refreshing || pulled > 0
            anchors.horizontalCenter: parent.horizontalCenter
            y: screenState.refreshing ? 16 : Math.min(pulled, screenState.pullThreshold) * 0.5 - height / 2
            width: 40
            height: 40
            radius: 20
            color: AppTheme.card
            border.width: 1
            border.color: AppTheme.outlineVariant
            opacity: screenState.refreshing ? 1 : Math.min(1, pulled / screenState.pullThreshold)
            z: 5
            BusyIndicatorRing { anchors.centerIn: parent; color: AppTheme.primary }
        }
    }

    // --- Navigation ---------------------------------------------------------------------
    Rectangle {
        id: sidebar
        objectName: "discoverSidebar"
        visible: root.railLayout
        width: root.railLayout ? Responsive.pick(root.cls, 88, {tablet: 92, desktop: 100, tv: 112}) : 0
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: AppTheme.surface
        Keys.onPressed: (e) => { e.accepted = screenState.colourKey(e, true) }
        Keys.onLeftPressed: (e) => {
            const back = screenState.railLeftTarget(root.lastInContent, content)
            e.accepted = back !== null
            if (e.accepted)
                back.forceActiveFocus()
        }
        Rectangle { width: 1; height: parent.height; color: AppTheme.outlineVariant }
        RailFitScroll {
            id: railScroll
            objectName: "discoverRailScroll"
            x: 8
            y: 12
            width: sidebar.width - 16
            height: sidebar.height - 24
            spacing: 8
            // The brand mark, centred in a square 12 px larger than itself.
            Item {
                readonly property real side: Responsive.pick(root.cls, 32, {phone: 30, phoneLarge: 30, tv: 36})
                width: railScroll.width
                height: side + 12
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.side; height: parent.side; radius: parent.side * 0.28
                    gradient: Gradient {
                        GradientStop { position: 0; color: AppTheme.secondary }
                        GradientStop { position: 1; color: AppTheme.primary }
                    }
                    MaterialIcon { anchors.centerIn: parent; name: "play_arrow"; size: parent.width * 0.62; color: AppTheme.onPrimary }
                }
            }
            Rectangle { width: railScroll.width; height: 1; color: AppTheme.outlineVariant }
            Repeater {
                model: screenState.navItems.filter(e => !e.footer)
                SideNavTile {
                    required property var modelData
                    objectName: "nav_" + modelData.entry
                    width: railScroll.width
                    item: modelData
                    onTap: screenState.navigate(modelData.entry)
                }
            }
            Item { readonly property bool isRailSpacer: true; width: 1; height: railScroll.spare }
            Rectangle { width: railScroll.width; height: 1; color: AppTheme.outlineVariant }
            Repeater {
                model: screenState.navItems.filter(e => e.footer)
                SideNavTile {
                    required property var modelData
                    objectName: "nav_" + modelData.entry
                    width: railScroll.width
                    item: modelData
                    onTap: screenState.navigate(modelData.entry)
                }
            }
        }
    }

    GlassSurface {
        id: bottomBar
        objectName: "discoverBottomBar"
        visible: !root.railLayout
        height: root.railLayout ? 0 : barRow.implicitHeight + 12
        radius: 28
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: root.railLayout ? 0 : 12
        Row {
            id: barRow
            x: 6
            y: 6
            width: bottomBar.width - 12
            Repeater {
                model: screenState.navItems.filter(e => !e.footer)
                BottomNavTile {
                    required property var modelData
                    objectName: "bottom_" + modelData.entry
                    width: barRow.width / 6
                    item: modelData
                    onTap: screenState.navigate(modelData.entry)
                }
            }
        }
    }
}
