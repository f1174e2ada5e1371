import QtQuick
import Lunor

// "Continue Watching": films left part-way, newest first. Hidden (zero size) without
// tiles. A tile shows the poster with a progress bar, the name and "<m> min left".
FocusScope {
    id: root
    readonly property alias railState: rail
    readonly property real fs: Responsive.fsScale
    implicitWidth: 640
    implicitHeight: rail.count > 0 ? column.implicitHeight : 0
    visible: rail.count > 0

    ContinueWatchingRailState { id: rail }

    Column {
        id: column
        width: parent.width
        spacing: Responsive.spUnit * 3
        RailHeader { width: parent.width; title: "Continue Watching"; accent: AppTheme.primary }
        ListView {
            objectName: "continueList"
            width: parent.width
            height: 150 * root.fs
            orientation: ListView.Horizontal
            keyNavigationEnabled: false
            clip: false
            spacing: Responsive.spUnit * 2.5
            model: rail.items
            delegate: TvFocusable {
                id: tile
                objectName: "continueTile" + index
                required property int index
                required property var modelData
                width: 120 * root.fs
                height: 150 * root.fs
                onSelect: rail.play(index)

                Rectangle {
                    id: poster
                    width: parent.width
                    height: 80 * root.fs
                    radius: 10
                    color: AppTheme.card
                    clip: true
                    border.width: tile.highlighted ? 2 : 0
                    border.color: AppTheme.primary
                    CachedImage {
                        id: picture
                        anchors.fill: parent
                        url: tile.modelData.logo
                        fillMode: Image.PreserveAspectCrop
                    }
                    MaterialIcon {
                        anchors.centerIn: parent
                        visible: picture.failed
                        name: "movie"
                        size: 28 * root.fs
                        color: AppTheme.muted
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 4
                        color: AppTheme.barrier
                        Rectangle {
                            width: parent.width * tile.modelData.progress
                            height: parent.height
                            color: AppTheme.primary
                        }
                    }
                }
                StyledText {
                    id: name
                    anchors.top: poster.bottom
                    anchors.topMargin: 6
                    width: parent.width
                    text: tile.modelData.name
                    textStyle: AppType.bodyStyle(13 * root.fs, 700)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                StyledText {
                    anchors.top: name.bottom
                    anchors.topMargin: 2
                    width: parent.width
                    text: tile.modelData.left
                    textStyle: AppType.bodyStyle(11 * root.fs, 500, AppTheme.muted)
                    elide: Text.ElideRight
                }
            }
        }
    }
}
