import QtQuick
import QtQuick.Controls
import Lunor

// Search over channels, programmes and films: the field (debounced in the state), the
// four filter chips and the ranked results; a result opens in the player.
FocusScope {
    id: root
    objectName: "searchScreen"
    focus: true
    readonly property alias searchState: screenState
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    readonly property size thumb: Responsive.deviceClass <= 1 ? Qt.size(48, 32)
                                : Responsive.deviceClass <= 4 ? Qt.size(60, 40) : Qt.size(72, 48)

    SearchScreenState {
        id: screenState
    }

    function typeIcon(type) { return type === "channel" ? "live_tv" : type === "program" ? "calendar_today" : "movie" }
    function typeColor(type) { return type === "channel" ? AppTheme.primary : type === "program" ? AppTheme.tertiary : AppTheme.secondary }

    CinemaBackdrop {
        anchors.fill: parent
        focus: true

        ScreenHeader {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            title: "Search"
            kicker: "FIND"
            icon: "search"
            accent: AppTheme.secondary
            subtitle: "Channels, shows and movies"
        }

        GlassSurface {
            id: bar
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: root.unit * 4
            height: root.fs * 48
            radius: 14
            Row {
                anchors.fill: parent
                anchors.leftMargin: root.unit * 3
                anchors.rightMargin: root.unit * 2
                spacing: root.unit * 2
                MaterialIcon { anchors.verticalCenter: parent.verticalCenter; name: "search"; size: root.fs * 20; color: AppTheme.muted }
                TextField {
                    id: field
                    objectName: "searchField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x - (clearButton.visible ? clearButton.width + parent.spacing : 0)
                    placeholderText: "Search channels, programs, VOD..."
                    placeholderTextColor: AppTheme.faint
                    color: AppTheme.onSurface
                    font.pixelSize: root.fs * 15
                    background: null
                    focus: true
                    onTextEdited: screenState.textEdited(text)
                    DirectionalFocus.down: chipRepeater.count > 0 ? chipRepeater.itemAt(0) : null
                }
                TvFocusable {
                    id: clearButton
                    objectName: "searchClear"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: screenState.query.length > 0
                    width: root.fs * 32; height: width
                    onSelect: { field.clear(); screenState.clearQuery() }
                    Rectangle { anchors.fill: parent; radius: width / 2; color: parent.activeFocus ? AppTheme.iconButtonFocus : "transparent" }
                    MaterialIcon { anchors.centerIn: parent; name: "close"; size: root.fs * 18; color: AppTheme.muted }
                }
            }
        }

        Row {
            id: chips
            objectName: "searchChips"
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.margins: root.unit * 4
            anchors.topMargin: root.unit * 3
            spacing: root.unit * 2
            DirectionalFocus.up: field
            DirectionalFocus.down: results
            Repeater {
                id: chipRepeater
                model: ["All", "Channels", "VOD", "Programs"]
                TvFocusable {
                    objectName: "searchChip_" + modelData
                    readonly property bool chosen: screenState.filter === modelData
                    width: chipLabel.implicitWidth + 28
                    height: chipLabel.implicitHeight + 14
                    onSelect: screenState.filter = modelData
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: parent.chosen ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14) : AppTheme.filterChipFill
                        border.width: parent.chosen || parent.activeFocus ? 1.5 : 0
                        border.color: parent.activeFocus ? AppTheme.secondary : AppTheme.primary
                        Behavior on color { ColorAnimation { duration: 160 } }
                    }
                    StyledText {
                        id: chipLabel
                        anchors.centerIn: parent
                        text: modelData
                        textStyle: AppType.bodyStyle(root.fs * 12, parent.chosen ? 800 : 600, parent.chosen ? AppTheme.primary : AppTheme.muted)
                    }
                }
            }
        }

        Item {
            id: area
            anchors.top: chips.bottom
            anchors.topMargin: root.unit * 3
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            Column {
                objectName: "searchStart"
                anchors.centerIn: parent
                visible: screenState.query.length === 0
                spacing: root.unit * 2
                MaterialIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "search"; size: root.fs * 56; color: AppTheme.emptyStateIcon }
                StyledText { anchors.horizontalCenter: parent.horizontalCenter; text: "Start typing to search"; textStyle: AppType.bodyStyle(root.fs * 13, 600, AppTheme.faint) }
            }
            Column {
                objectName: "searchNothing"
                anchors.centerIn: parent
                visible: screenState.query.length > 0 && screenState.resultCount === 0 && !screenState.indexing
                spacing: root.unit * 2
                MaterialIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "search_off"; size: root.fs * 56; color: AppTheme.emptyStateIcon }
                StyledText { anchors.horizontalCenter: parent.horizontalCenter; text: "No results for \"" + screenState.query + "\""; textStyle: AppType.bodyStyle(root.fs * 14, 700) }
                StyledText { anchors.horizontalCenter: parent.horizontalCenter; text: "Try a different search term"; textStyle: AppType.bodyStyle(root.fs * 12, 500, AppTheme.faint) }
            }
            ListView {
                id: results
                objectName: "searchResults"
                anchors.fill: parent
                anchors.leftMargin: root.unit * 4
                anchors.rightMargin: root.unit * 4
                visible: screenState.resultCount > 0
                clip: true
                keyNavigationEnabled: true
                highlightMoveDuration: 0
                model: screenState.results
                // Up from the first row (the list moves between its rows itself).
                DirectionalFocus.up: chipRepeater.count > 0 ? chipRepeater.itemAt(0) : null
                // A list filled after it was made has no current row yet.
                onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
                delegate: TvFocusable {
                    id: row
                    objectName: "searchResult_" + index
                    width: ListView.view.width
                    height: Math.max(root.thumb.height + 20, texts.implicitHeight + 20)
                    focus: ListView.isCurrentItem
                    onSelect: screenState.open(index)
                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: row.activeFocus ? Qt.rgba(AppTheme.secondary.r, AppTheme.secondary.g, AppTheme.secondary.b, 0.10) : "transparent"
                        border.width: row.activeFocus ? 1.5 : 0
                        border.color: AppTheme.secondary
                    }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.outlineVariant }
                    Row {
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: root.unit * 3
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: root.thumb.width; height: root.thumb.height; radius: 6
                            color: AppTheme.card
                            clip: true
                            Image { id: pic; anchors.fill: parent; source: model.image; asynchronous: true; fillMode: Image.PreserveAspectCrop; visible: status === Image.Ready }
                            MaterialIcon { anchors.centerIn: parent; visible: pic.status !== Image.Ready; name: root.typeIcon(model.type); size: 18; color: AppTheme.faint }
                        }
                        Column {
                            id: texts
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - x - typeBadge.width - parent.spacing
                            spacing: 3
                            Row {
                                width: parent.width
                                spacing: 8
                                StyledText {
                                    objectName: "searchResultTitle"
                                    width: Math.min(implicitWidth, parent.width - (liveBadge.visible ? liveBadge.width + 8 : 0))
                                    text: model.title
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    textStyle: AppType.bodyStyle(root.fs * 13, 700)
                                }
                                Row {
                                    id: liveBadge
                                    visible: model.isLive
                                    spacing: 4
                                    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 6; height: 6; radius: 3; color: AppTheme.error }
                                    StyledText { text: "LIVE NOW"; textStyle: AppType.labelStyle(root.fs * 8.5, 900, AppTheme.error) }
                                }
                            }
                            StyledText {
                                visible: model.subtitle.length > 0
                                width: parent.width
                                text: model.subtitle
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                textStyle: AppType.bodyStyle(root.fs * 11, 500, AppTheme.muted)
                            }
                            StyledText {
                                visible: model.startText.length > 0
                                text: model.startText
                                textStyle: AppType.monoStyle(AppTheme.secondary, root.fs * 11)
                            }
                        }
                        Rectangle {
                            id: typeBadge
                            anchors.verticalCenter: parent.verticalCenter
                            readonly property color tint: root.typeColor(model.type)
                            width: badgeRow.implicitWidth + 14; height: badgeRow.implicitHeight + 8; radius: 6
                            color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
                            Row {
                                id: badgeRow
                                anchors.centerIn: parent
                                spacing: 4
                                MaterialIcon { name: root.typeIcon(model.type); size: root.fs * 12; color: typeBadge.tint }
                                StyledText { text: model.type.toUpperCase(); textStyle: AppType.labelStyle(root.fs * 8.5, 900, typeBadge.tint) }
                            }
                        }
                    }
                }
            }
        }
    }
}
