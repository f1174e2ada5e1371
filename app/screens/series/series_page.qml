import QtQuick
import Lunor

// One series: cover and plot, the favourite switch, season pills and the episodes of
// the chosen season. SeriesPageState decides; this view draws it.
CinemaBackdrop {
    id: root
    objectName: "seriesPage"
    focus: true
    property var series: ({})
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale

    SeriesPageState {
        id: page
        series: root.series
        Component.onCompleted: page.load()
    }

    ScreenHeader {
        id: header
        width: parent.width
        title: page.title
        kicker: "SERIES"
        subtitle: page.genre
        icon: "tv"
        accent: AppTheme.tertiary
    }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: column.height + root.unit * 8
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: root.unit * 4
            y: root.unit * 4
            width: flick.width - root.unit * 8
            spacing: root.unit * 4

            Row {
                spacing: root.unit * 4
                width: parent.width
                readonly property var coverSize: Responsive.pick(Responsive.deviceClass, [110, 160],
                                                                 {"phone": [96, 140], "tablet": [130, 190], "tv": [150, 220]})
                AppNetworkImage {
                    id: cover
                    objectName: "seriesCover"
                    width: parent.coverSize[0]
                    height: parent.coverSize[1]
                    url: page.cover
                    radius: 12
                    placeholderIcon: "tv"
                }
                Column {
                    width: parent.width - cover.width - root.unit * 4
                    spacing: root.unit * 3
                    StyledText {
                        visible: page.plot.length > 0
                        width: parent.width
                        text: page.plot
                        wrapMode: Text.Wrap
                        maximumLineCount: 6
                        elide: Text.ElideRight
                        textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
                    }
                    SwButton {
                        objectName: "seriesFavourite"
                        label: page.favourite ? "In favourites" : "Add to favourites"
                        icon: page.favourite ? "favorite" : "favorite_border"
                        onTap: page.toggleFavourite()
                    }
                }
            }

            SwButton {
                id: retry
                objectName: "seriesPageRetry"
                visible: page.error
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Try again"
                icon: "refresh"
                filled: true
                onTap: page.load()
                onVisibleChanged: if (visible) forceActiveFocus()
            }
            BusyIndicatorRing {
                visible: !page.error && !page.loaded
                anchors.horizontalCenter: parent.horizontalCenter
                size: 36
                color: AppTheme.primary
            }
            StyledText {
                objectName: "seriesNoEpisodes"
                visible: !page.error && page.loaded && !page.hasSeason
                text: "No episodes yet"
                textStyle: AppType.bodyStyle(root.fs * 14, 600, AppTheme.muted)
            }
            ListView {
                objectName: "seasonPills"
                visible: page.loaded && page.seasonNumbers.length > 1
                width: parent.width
                height: visible ? root.unit * 9 : 0
                orientation: ListView.Horizontal
                spacing: root.unit * 2
                clip: true
                model: page.seasonNumbers
                delegate: SwPill {
                    required property var modelData
                    objectName: "seasonPill_" + modelData
                    label: "Season " + modelData
                    selected: page.selectedSeason === modelData
                    onTap: page.selectSeason(modelData)
                }
            }
            Column {
                width: parent.width
                spacing: root.unit * 2
                Repeater {
                    model: page.loaded ? page.episodes : []
                    TvFocusable {
                        id: rowItem
                        required property var modelData
                        required property int index
                        objectName: "episode_" + index
                        width: column.width
                        height: rowBox.height
                        onSelect: page.playAt(index)
                        Rectangle {
                            id: rowBox
                            width: parent.width
                            height: Math.max(56, texts.implicitHeight + 20)
                            radius: 12
                            color: rowItem.highlighted ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.08) : AppTheme.card
                            border.width: rowItem.highlighted ? 2 : 1
                            border.color: rowItem.highlighted ? AppTheme.primary : AppTheme.hairline
                            Behavior on color { ColorAnimation { duration: 150 } }
                            StyledText {
                                id: number
                                x: 12
                                width: 40
                                anchors.verticalCenter: parent.verticalCenter
                                text: String(rowItem.modelData.number)
                                textStyle: AppType.monoStyle(AppTheme.primary, root.fs * 14)
                            }
                            Column {
                                id: texts
                                anchors.left: number.right
                                anchors.leftMargin: 8
                                anchors.right: minutes.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                StyledText {
                                    width: parent.width
                                    text: rowItem.modelData.title
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    textStyle: AppType.bodyStyle(root.fs * 13, 700)
                                }
                                StyledText {
                                    visible: rowItem.modelData.plot.length > 0
                                    width: parent.width
                                    text: rowItem.modelData.plot
                                    wrapMode: Text.Wrap
                                    elide: Text.ElideRight
                                    maximumLineCount: 2
                                    textStyle: AppType.bodyStyle(root.fs * 11, 500, AppTheme.muted)
                                }
                                Rectangle {
                                    visible: rowItem.modelData.progress >= 0
                                    width: parent.width
                                    height: 3
                                    radius: 1.5
                                    color: AppTheme.progressTrackStrong
                                    Rectangle { width: parent.width * Math.max(0, rowItem.modelData.progress); height: 3; radius: 1.5; color: AppTheme.primary }
                                }
                            }
                            StyledText {
                                id: minutes
                                anchors.right: play.left
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                text: rowItem.modelData.minutes
                                textStyle: AppType.bodyStyle(root.fs * 11, 600, AppTheme.muted)
                            }
                            MaterialIcon {
                                id: play
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                name: "play_circle"
                                size: 24
                                color: AppTheme.primary
                            }
                        }
                    }
                }
            }
        }
    }
}
