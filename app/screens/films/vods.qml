import QtQuick
import QtQuick.Window
import Lunor

// The film browser: kicker, search box, chip row and film list; in landscape the detail
// pane beside the list. VodsState decides everything; its host hands it the remote's
// keys (`vodsState`) and reloads the film list on `retry`.
FocusScope {
    id: root
    objectName: "vods"
    signal retry()
    readonly property alias vodsState: films
    readonly property bool landscape: width > height
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    focus: true

    VodsState {
        id: films
        screenHeight: root.Window.height > 0 ? root.Window.height : Responsive.height
        searchHasFocus: search.input.activeFocus
        detailAttached: root.landscape && detailLoader.item !== null && detailLoader.item.isPane === true
        detailOffset: detailLoader.item && detailLoader.item.isPane ? detailLoader.item.contentY : 0
        onSearchFocusRequested: (take) => {
            if (take)
                search.input.forceActiveFocus()
            else if (search.input.activeFocus)
                root.forceActiveFocus()
        }
        onSearchTextReset: search.input.text = ""
        onChipIntoViewRequested: Qt.callLater(chips.ensureFocusedChipVisible)
        onDetailScrollRequested: (delta, ms) => { if (detailLoader.item && detailLoader.item.isPane) detailLoader.item.scrollBy(delta, ms) }
        onDetailJumpTopRequested: { if (detailLoader.item && detailLoader.item.isPane) detailLoader.item.jumpTop() }
    }

    // Kicker, search box and chip row: the same in both layouts.
    Column {
        id: header
        x: root.unit * 3
        y: root.unit * 3
        width: (root.landscape ? Responsive.masterListWidth : root.width) - root.unit * 6
        spacing: root.unit * 2

        Row {
            spacing: root.unit * 2
            Rectangle { width: 18; height: 3; radius: 2; color: AppTheme.primary; anchors.verticalCenter: parent.verticalCenter }
            StyledText {
                text: "VOD"
                textStyle: AppType.labelStyle(root.fs * 11, 900, AppTheme.primary)
            }
        }
        Rectangle {
            id: searchBox
            objectName: "vodSearchBox"
            width: parent.width
            height: 44
            radius: 12
            color: AppTheme.card
            readonly property bool highlighted: films.filterRowActive && Controller.currentFocusNode === 2 && films.focusedChip === -1
            border.width: highlighted ? 2 : 1
            border.color: highlighted ? AppTheme.onBackground : AppTheme.glassTint
            MaterialIcon {
                id: searchIcon
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
                color: AppTheme.muted
            }
            Item {
                id: search
                anchors.left: searchIcon.right
                anchors.leftMargin: 8
                anchors.right: clear.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                height: input.implicitHeight
                property alias input: input
                TextInput {
                    id: input
                    objectName: "vodSearch"
                    width: parent.width
                    font: AppType.bodyStyle(root.fs * 14, 600).font
                    color: AppTheme.onSurface
                    clip: true
                    selectByMouse: true
                    onTextEdited: films.searchTextChanged(text)
                    Keys.onPressed: (e) => {
                        // While typing, the host's row keys that the row does not take
                        // come back here; Down and Up leave the box through the row.
                        const vertical = RemoteKeys.arrow(e) === RemoteKeys.Down || RemoteKeys.arrow(e) === RemoteKeys.Up
                        const back = RemoteKeys.isBack(e)
                        if (vertical || back) {
                            const r = films.filterRowKey(e, true)
                            e.accepted = r === 0
                            if (back) { root.forceActiveFocus(); e.accepted = true }
                        }
                    }
                }
                StyledText {
                    anchors.fill: input
                    visible: input.text.length === 0
                    text: "Search VOD"
                    textStyle: AppType.bodyStyle(root.fs * 14, 500, AppTheme.muted)
                }
            }
            MaterialIcon {
                id: clear
                objectName: "vodSearchClear"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                visible: input.text.length > 0
                width: visible ? 20 : 0
                name: "close"
                size: 18
                color: AppTheme.muted
                TapHandler { onTapped: films.clearSearch() }
            }
        }
        VodFilterChipRow {
            id: chips
            width: parent.width
            browser: films
        }
    }

    // The film list (a fresh view for every source, category and search text).
    Loader {
        id: listLoader
        anchors.top: header.bottom
        anchors.topMargin: root.unit * 2
        anchors.bottom: parent.bottom
        x: root.unit * 2
        width: (root.landscape ? Responsive.masterListWidth : root.width) - root.unit * 4
        property int generation: films.listGeneration
        onGenerationChanged: { sourceComponent = undefined; sourceComponent = listComponent }
        sourceComponent: listComponent
    }
    Component {
        id: listComponent
        VodList {
            browser: films
            onRetry: root.retry()
        }
    }

    Rectangle {
        visible: root.landscape
        x: Responsive.masterListWidth
        width: 1
        height: parent.height
        color: AppTheme.divider
    }

    // The detail area (landscape).
    Item {
        id: detailArea
        visible: root.landscape
        x: Responsive.masterListWidth + 1
        width: root.width - x
        height: parent.height
        Row {
            id: sectionHeader
            x: root.unit * 4
            y: root.unit * 3
            spacing: root.unit * 2
            MaterialIcon { name: "movie"; size: 20; color: AppTheme.primary; anchors.verticalCenter: parent.verticalCenter }
            StyledText {
                text: "Details"
                textStyle: AppType.headingStyle(root.fs * 18)
            }
        }
        readonly property int selected: Controller.selectedVodIndex
        readonly property bool hasFilm: selected >= 0 && selected < VodProvider.count
        Loader {
            id: detailLoader
            anchors.top: sectionHeader.bottom
            anchors.topMargin: root.unit * 2
            anchors.bottom: parent.bottom
            width: parent.width
            active: root.landscape
            sourceComponent: detailArea.hasFilm ? paneComponent : placeholderComponent
        }
        Component {
            id: placeholderComponent
            Column {
                objectName: "vodPlaceholder"
                readonly property bool isPane: false
                spacing: 8
                topPadding: root.height * 0.2
                MaterialIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "touch_app"; size: 48; color: AppTheme.muted }
                StyledText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Select a title"
                    textStyle: AppType.headingStyle(root.fs * 18)
                }
                StyledText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Tap an item to see details"
                    textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
                }
                width: detailLoader.width
            }
        }
        Component {
            id: paneComponent
            VodDetail {
                readonly property bool isPane: true
                objectName: "vodDetailPane"
                detail: { films.revision; return films.detailAt(detailArea.selected) }
                focused: Controller.currentFocusNode === 1
                zone: films.detailZone
                actionIndex: films.detailAction
                relatedIndex: films.detailRelated
                onPlay: films.playSelected()
                onResume: films.resumeSelected()
                onStartOver: films.startOverSelected()
                onSelectRelated: (id) => films.selectRelatedId(id)
            }
        }
    }
}
