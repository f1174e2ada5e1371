import QtQuick
import Lunor

// The series catalogue ("/series"): a pill row (All, Favourites, categories) over a grid
// of posters; a poster opens the series' page. SeriesScreenState decides; this view
// draws it. The arrow keys move focus directionally between the pills and the posters.
CinemaBackdrop {
    id: root
    objectName: "seriesScreen"
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale

    SeriesScreenState {
        id: series
        Component.onCompleted: series.load()
    }

    ScreenHeader {
        id: header
        width: parent.width
        title: "Series"
        kicker: "SABLEWAVE"
        subtitle: "Shows and seasons"
        icon: "tv"
        accent: AppTheme.tertiary
    }

    ListView {
        id: pills
        objectName: "seriesPills"
        anchors.top: header.bottom
        anchors.topMargin: root.unit * 3
        x: root.unit * 4
        width: parent.width - root.unit * 8
        height: series.pillRowShown ? root.unit * 9 : 0
        visible: series.pillRowShown
        orientation: ListView.Horizontal
        spacing: root.unit * 2
        clip: true
        model: series.pills
        delegate: SwPill {
            required property var modelData
            required property int index
            objectName: "seriesPill_" + index
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            label: modelData.label
            icon: modelData.icon
            selected: modelData.selected
            onTap: series.setFilterValue(modelData.filter)
        }
    }

    Item {
        id: body
        anchors.top: pills.bottom
        anchors.topMargin: root.unit * 2
        anchors.bottom: parent.bottom
        width: parent.width

        Column {
            visible: series.error
            anchors.centerIn: parent
            spacing: root.unit * 4
            StyledText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Could not load the series"
                textStyle: AppType.bodyStyle(root.fs * 15, 600)
            }
            SwButton {
                id: retry
                objectName: "seriesRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Try again"
                icon: "refresh"
                filled: true
                onTap: series.load()
                onVisibleChanged: if (visible) forceActiveFocus()
            }
        }
        BusyIndicatorRing {
            objectName: "seriesLoading"
            anchors.centerIn: parent
            visible: !series.error && !series.loaded
            size: 36
            color: AppTheme.primary
        }
        GridView {
            id: grid
            objectName: "seriesGrid"
            visible: !series.error && series.loaded && series.grid.count > 0
            anchors.fill: parent
            anchors.margins: root.unit * 4
            readonly property real maxCell: Responsive.pick(Responsive.deviceClass, 140,
                                                            {"phone": 130, "tablet": 160, "tv": 190})
            readonly property int columns: Math.max(1, Math.ceil(width / (maxCell + root.unit * 3)))
            cellWidth: width / columns
            cellHeight: (cellWidth - root.unit * 3) / 0.68 + root.unit * 3
            clip: true
            model: series.grid
            delegate: Item {
                required property int index
                required property string name
                required property string cover
                required property bool favourite
                width: grid.cellWidth
                height: grid.cellHeight
                SwPoster {
                    objectName: "seriesPoster_" + parent.index
                    anchors.fill: parent
                    anchors.margins: root.unit * 1.5
                    title: parent.name
                    imageUrl: parent.cover
                    favourite: parent.favourite
                    onTap: series.openAt(parent.index)
                }
            }
        }
        StyledText {
            objectName: "seriesEmpty"
            visible: !series.error && series.loaded && series.grid.count === 0
            anchors.centerIn: parent
            text: series.emptyText
            textStyle: AppType.bodyStyle(root.fs * 14, 600, AppTheme.muted)
        }
    }
}
