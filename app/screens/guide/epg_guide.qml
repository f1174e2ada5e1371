import QtQuick
import Lunor

// The programme guide: the channel column and the programme column of the selected
// channel (landscape), or the channel column and its drill into one channel (portrait);
// the navigation rail (wide) or bottom bar (narrow). Behaviour is EpgGuideState; the
// view forwards the section keys nothing inside handled.
FocusScope {
    id: root
    objectName: "epgGuide"
    focus: true
    readonly property alias guideState: screenState
    readonly property bool landscape: Responsive.landscape
    readonly property bool wide: Responsive.wide
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    readonly property bool drilled: !landscape && screenState.portraitDrill && screenState.hasSelectedChannel
    readonly property real rowHeight: Math.round(fs * 74)
    readonly property real logoHeight: [28, 30, 36, 36, 36, 44][Responsive.deviceClass]
    readonly property real logoWidth: [40, 44, 52, 52, 52, 64][Responsive.deviceClass]

    EpgGuideState {
        id: screenState
    }
    Component.onCompleted: Qt.callLater(screenState.ensureDataLoaded)
    Keys.onPressed: (e) => { e.accepted = screenState.handleQuickKey(e) }

    // The programme row on air, once built (the Right key of the channel column).
    function liveProgrammeItem() {
        const column = programmeLoader.item
        return column ? column.liveItem() : null
    }

    CinemaBackdrop {
        anchors.fill: parent
        focus: true

        Item {
            id: main
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: bottomBar.visible ? bottomBar.top : parent.bottom
            anchors.right: rail.visible ? rail.left : parent.right

            ScreenHeader {
                id: header
                anchors.left: parent.left
                anchors.right: parent.right
                title: "TV Guide"
                kicker: "PROGRAM GUIDE"
                icon: "calendar_month"
                accent: AppTheme.primary
                subtitle: root.drilled ? screenState.selectedName : screenState.channelCount + " channels \u2022 EPG"
                hasBack: true
                onBack: screenState.headerBack(!root.landscape)
                Rectangle {
                    objectName: "epgLivePill"
                    width: livePill.implicitWidth + 22
                    height: livePill.implicitHeight + 10
                    radius: height / 2
                    color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, 0.16)
                    border.color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, 0.45)
                    Row {
                        anchors.centerIn: parent
                        spacing: 5
                        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 6; height: 6; radius: 3; color: AppTheme.error }
                        StyledText {
                            id: livePill
                            text: "LIVE"
                            textStyle: AppType.labelStyle(root.fs * 9.5, 900, AppTheme.error)
                        }
                    }
                }
            }

            Item {
                id: body
                anchors.top: header.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom

                BusyIndicatorRing {
                    anchors.centerIn: parent
                    visible: screenState.loading
                    color: AppTheme.primary
                    size: 36
                }
                Column {
                    objectName: "guideEmpty"
                    anchors.centerIn: parent
                    visible: !screenState.loading && screenState.channelCount === 0
                    spacing: root.unit * 2
                    MaterialIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "calendar_month"; size: root.fs * 48; color: AppTheme.faint }
                    StyledText { anchors.horizontalCenter: parent.horizontalCenter; text: "No EPG Data Available"; textStyle: AppType.headingStyle(root.fs * 16) }
                    StyledText { anchors.horizontalCenter: parent.horizontalCenter; text: "Program guide data is not available"; textStyle: AppType.bodyStyle(root.fs * 12, 500, AppTheme.faint) }
                }

                Item {
                    id: content
                    anchors.fill: parent
                    visible: !screenState.loading && screenState.channelCount > 0

                    ListView {
                        id: channelList
                        objectName: "guideChannelList"
                        anchors.left: parent.left
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        width: root.landscape ? Responsive.masterListWidth : parent.width
                        visible: !root.drilled
                        focus: !root.drilled
                        clip: true
                        model: screenState.channels
                        keyNavigationEnabled: true
                        highlightMoveDuration: 0
                        boundsBehavior: Flickable.StopAtBounds
                        delegate: GuideChannelRow {
                            objectName: "guideChannelRow_" + index
                            width: ListView.view.width
                            height: root.rowHeight
                            title: model.title
                            imageSource: model.image
                            hasNow: model.hasNow
                            nowTitle: model.nowTitle
                            progress: model.progress
                            noEpg: model.noEpg
                            nextText: model.nextText
                            selected: index === screenState.selectedIndex
                            logoHeight: root.logoHeight
                            logoWidth: root.logoWidth
                            focus: ListView.isCurrentItem
                            onActiveFocusChanged: if (activeFocus) screenState.onChannelFocus(index)
                            onSelect: {
                                channelList.currentIndex = index
                                screenState.selectChannel(index, !root.landscape)
                            }
                        }
                        Keys.onRightPressed: (e) => {
                            const item = root.liveProgrammeItem()
                            if (root.landscape && item) {
                                programmeLoader.item.focusLive()
                                e.accepted = true
                            } else {
                                e.accepted = false
                            }
                        }
                        function placeInitially() {
                            if (count === 0)
                                return
                            currentIndex = Math.min(screenState.selectedIndex, count - 1)
                            positionViewAtIndex(screenState.initialChannelTopRow, ListView.Beginning)
                        }
                        Component.onCompleted: placeInitially()
                        onCountChanged: if (!screenState.userFocused) placeInitially()
                    }
                    Rectangle {
                        id: divider
                        visible: root.landscape
                        anchors.left: channelList.right
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        width: 1
                        color: AppTheme.outlineVariant
                    }
                    Item {
                        id: programmeSide
                        anchors.left: root.landscape ? divider.right : parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        visible: root.landscape || root.drilled
                        Column {
                            anchors.centerIn: parent
                            visible: !screenState.hasSelectedChannel
                            spacing: root.unit * 2
                            MaterialIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "touch_app"; size: root.fs * 40; color: AppTheme.faint }
                            StyledText { anchors.horizontalCenter: parent.horizontalCenter; text: "Select a channel"; textStyle: AppType.bodyStyle(root.fs * 13, 600, AppTheme.faint) }
                        }
                        Loader {
                            id: programmeLoader
                            anchors.fill: parent
                            active: screenState.hasSelectedChannel
                            focus: root.drilled
                            sourceComponent: GuideProgrammeColumn {
                                guide: screenState
                                focus: true
                                onLeaveLeft: channelList.forceActiveFocus()
                            }
                        }
                    }
                }
            }
        }

        // Wide: the rail at the right edge.
        GlassSurface {
            id: rail
            objectName: "guideRail"
            visible: root.wide
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: Responsive.deviceClass >= 4 ? 92 : 84
            Flickable {
                anchors.fill: parent
                contentHeight: railColumn.implicitHeight + 24
                clip: true
                Column {
                    id: railColumn
                    y: 12
                    width: parent.width
                    spacing: 6
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 40; height: 40; radius: 12
                        color: AppTheme.primary
                        MaterialIcon { anchors.centerIn: parent; name: "play_arrow"; size: 24; color: AppTheme.onPrimary }
                    }
                    Repeater {
                        model: navModel
                        GuideNavTile {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: rail.width - 12
                            icon: modelData.icon
                            label: modelData.label
                            accent: modelData.accent
                            selected: modelData.action === "guide"
                            onSelect: screenState.navigate(modelData.action)
                        }
                    }
                    Item { width: 1; height: 12 }
                    Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: rail.width - 24; height: 1; color: AppTheme.outlineVariant }
                    GuideNavTile {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: rail.width - 12
                        icon: "person"; label: "Profile"; accent: AppTheme.onSurface
                        onSelect: screenState.navigate("profile")
                    }
                    GuideNavTile {
                        objectName: "guideLogout"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: rail.width - 12
                        icon: "logout"; label: "Logout"; accent: AppTheme.error
                        onSelect: screenState.navigate("logout")
                    }
                }
            }
        }

        // Narrow: the bottom bar.
        GlassSurface {
            id: bottomBar
            objectName: "guideBottomBar"
            visible: !root.wide
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 64
            Row {
                anchors.fill: parent
                Repeater {
                    model: navModel
                    GuideNavTile {
                        width: bottomBar.width / navModel.length
                        height: bottomBar.height
                        icon: modelData.icon
                        label: modelData.label
                        accent: modelData.accent
                        selected: modelData.action === "guide"
                        onSelect: screenState.navigate(modelData.action)
                    }
                }
            }
        }
    }

    readonly property var navModel: [
        { label: "Home", icon: "home", accent: AppTheme.secondary, action: "home" },
        { label: "TV LIVE", icon: "live_tv", accent: AppTheme.primary, action: "live" },
        { label: "VOD", icon: "movie", accent: AppTheme.filmAccent, action: "vod" },
        { label: "Series", icon: "tv", accent: AppTheme.tertiary, action: "series" },
        { label: "Guide", icon: "calendar_month", accent: AppTheme.tertiary, action: "guide" },
        { label: "More", icon: "apps", accent: AppTheme.onSurface, action: "more" },
    ]
}
