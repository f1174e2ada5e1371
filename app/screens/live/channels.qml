import QtQuick
import Lunor

// The live channels screen, the Home browser's body in live mode: the "LIVE" kicker,
// the search field, the source and category pills, and the channel list pane; in
// landscape a right pane with the selected channel's header, the live preview tile and
// its programme list. Behaviour is ChannelsState's; `refresh` asks for the playlist
// again (the pane's Retry and Refresh).
FocusScope {
    id: root
    objectName: "channels"
    signal refresh()
    property alias channelsState: st
    readonly property real fs: Responsive.fsScale
    readonly property real unit: Responsive.spUnit
    readonly property bool landscape: Window.width > Window.height

    ChannelsState {
        id: st
        viewWidth: root.Window.width > 0 ? root.Window.width : root.width
        viewHeight: root.Window.height > 0 ? root.Window.height : root.height
        onRefreshRequested: root.refresh()
    }

    // --- The channel column -------------------------------------------------------
    Item {
        id: column
        x: 0
        y: 0
        width: root.landscape ? Math.max(Responsive.masterListWidth, root.width * 0.44) : root.width
        height: root.height

        Column {
            id: head
            x: root.unit * 4
            y: root.unit * 4
            width: parent.width - 2 * root.unit * 4
            spacing: root.unit * 3

            Row {
                spacing: root.unit * 2
                Rectangle {
                    width: 3
                    height: kicker.height
                    radius: 1.5
                    color: AppTheme.primary
                }
                StyledText {
                    id: kicker
                    text: "LIVE"
                    textStyle: AppType.labelStyle(root.fs * 12, 800, AppTheme.primary)
                }
            }

            // Search field.
            Rectangle {
                width: parent.width
                height: root.fs * 44
                radius: 12
                color: AppTheme.card
                border.color: search.activeFocus ? AppTheme.primary : AppTheme.hairline
                MaterialIcon {
                    id: searchIcon
                    x: root.unit * 3
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: root.fs * 20
                    color: AppTheme.muted
                }
                TextInput {
                    id: search
                    objectName: "channelSearch"
                    anchors.left: searchIcon.right
                    anchors.leftMargin: root.unit * 2
                    anchors.right: clear.left
                    anchors.rightMargin: root.unit * 2
                    anchors.verticalCenter: parent.verticalCenter
                    color: AppTheme.onSurface
                    font.pixelSize: root.fs * 15
                    selectByMouse: true
                    clip: true
                    onTextEdited: st.searchText = text
                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: search.text.length === 0
                        text: "Search channels"
                        textStyle: AppType.bodyStyle(root.fs * 15, 400, AppTheme.faint)
                    }
                }
                MaterialIcon {
                    id: clear
                    objectName: "channelSearchClear"
                    anchors.right: parent.right
                    anchors.rightMargin: root.unit * 3
                    anchors.verticalCenter: parent.verticalCenter
                    visible: search.text.length > 0
                    width: visible ? size : 0
                    name: "close"
                    size: root.fs * 20
                    color: AppTheme.muted
                    TapHandler {
                        onTapped: { search.clear(); st.searchText = "" }
                    }
                }
            }

            // Source pills.
            ListView {
                id: sources
                width: parent.width
                height: root.fs * 34
                orientation: ListView.Horizontal
                spacing: root.unit * 2
                clip: true
                interactive: contentWidth > width
                model: [{ "label": "Lunor", "source": 0 }, { "label": "Recently Watched", "source": 1 }]
                delegate: Rectangle {
                    required property var modelData
                    objectName: "sourcePill" + modelData.source
                    height: sources.height
                    width: pillRow.implicitWidth + root.unit * 6
                    radius: height / 2
                    color: AppTheme.card
                    border.color: AppTheme.glassEdge
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: root.unit
                        MaterialIcon {
                            visible: modelData.source === 0 && st.source === 0
                            anchors.verticalCenter: parent.verticalCenter
                            name: "list"
                            size: root.fs * 16
                        }
                        StyledText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.label
                            textStyle: AppType.bodyStyle(root.fs * 13, 600, AppTheme.onSurface)
                        }
                    }
                    TapHandler { onTapped: st.source = modelData.source }
                }
            }

            // Category pills.
            ListView {
                id: categories
                objectName: "categoryPills"
                width: parent.width
                height: root.fs * 34
                orientation: ListView.Horizontal
                spacing: root.unit * 2
                clip: true
                interactive: contentWidth > width
                model: st.categoryPills
                delegate: Rectangle {
                    id: pill
                    required property var modelData
                    required property int index
                    objectName: "categoryPill" + index
                    height: categories.height
                    width: pillText.implicitWidth + root.unit * 6
                    radius: height / 2
                    color: modelData.selected ? AppTheme.onBackground : AppTheme.card
                    border.color: modelData.selected ? "transparent" : AppTheme.glassEdge
                    Behavior on color { ColorAnimation { duration: 200 } }
                    StyledText {
                        id: pillText
                        anchors.centerIn: parent
                        text: pill.modelData.label
                        textStyle: AppType.bodyStyle(root.fs * 13, pill.modelData.selected ? 800 : 600,
                                                     pill.modelData.selected ? AppTheme.error : AppTheme.onSurface)
                    }
                    TapHandler { onTapped: st.tapCategoryPill(pill.index) }
                }
            }
        }

        // The pane, made afresh for every source, text and category.
        Repeater {
            model: [st.paneKey]
            delegate: ChannelList {
                x: 0
                y: head.y + head.height + root.unit * 3
                width: column.width
                height: column.height - y
                channelsState: st
            }
        }
    }

    // --- The landscape pane ---------------------------------------------------------
    Item {
        id: pane
        objectName: "landscapePane"
        visible: root.landscape
        anchors.left: column.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: root.unit * 4

        Item {
            id: header
            width: parent.width
            height: root.fs * 64

            // NowPlayingHeader
            Row {
                objectName: "nowPlayingHeader"
                visible: st.selectionValid
                anchors.verticalCenter: parent.verticalCenter
                spacing: root.unit * 3
                Rectangle {
                    visible: st.selectedImage.length > 0
                    width: root.fs * 52
                    height: width
                    radius: 10
                    color: AppTheme.card
                    AppNetworkImage {
                        anchors.fill: parent
                        anchors.margins: 4
                        url: st.selectedImage
                        fillMode: Image.PreserveAspectFit
                        placeholderIcon: "live_tv"
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: pane.width - root.fs * 70
                    spacing: 4
                    StyledText {
                        objectName: "nowPlayingTitle"
                        width: parent.width
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: st.selectedTitle
                        textStyle: AppType.headingStyle(root.fs * 18)
                    }
                    Row {
                        visible: st.nowTitle.length > 0
                        spacing: root.unit * 2
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: AppTheme.error
                        }
                        StyledText {
                            objectName: "nowPlayingProgramme"
                            width: pane.width - root.fs * 90
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            text: st.nowTitle
                            textStyle: AppType.bodyStyle(root.fs * 13, 600, AppTheme.muted)
                        }
                    }
                    Rectangle {
                        visible: st.nowTitle.length > 0
                        width: Math.min(parent.width, 240)
                        height: 3
                        radius: 1.5
                        color: AppTheme.progressTrack
                        Rectangle {
                            width: parent.width * st.nowProgress
                            height: parent.height
                            radius: 1.5
                            color: AppTheme.secondary
                        }
                    }
                }
            }
            // SectionHeader
            Row {
                objectName: "sectionHeader"
                visible: !st.selectionValid
                anchors.verticalCenter: parent.verticalCenter
                spacing: root.unit * 2
                MaterialIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "schedule"
                    size: root.fs * 20
                    color: AppTheme.primary
                }
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Program"
                    textStyle: AppType.headingStyle(root.fs * 18)
                }
            }
        }

        LivePreview {
            id: preview
            objectName: "livePreviewTile"
            visible: st.selectionValid && st.showPreview
            anchors.horizontalCenter: parent.horizontalCenter
            y: header.height + root.unit * 2
            height: visible ? root.height * 0.3 : 0
            width: height * 16 / 9
            url: visible ? st.selectedUrl : ""
            onTap: st.playSelected()
        }

        ProgramList {
            anchors.left: parent.left
            anchors.right: parent.right
            y: preview.visible ? preview.y + preview.height + root.unit * 3 : header.height + root.unit * 2
            height: parent.height - y
            programs: st.programs
        }
    }
}
