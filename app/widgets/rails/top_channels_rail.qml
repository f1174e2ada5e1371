import QtQuick
import Lunor

// "Your Top Channels": the channels opened most often. Hidden (zero size) without
// tiles. A tile shows the logo, the name and the programme on air (with a red dot) or
// "CH <number>"; highlighted it grows to 1.03 with a green border and glow.
FocusScope {
    id: root
    readonly property alias railState: rail
    readonly property real fs: Responsive.fsScale
    implicitWidth: 640
    implicitHeight: rail.count > 0 ? column.implicitHeight : 0
    visible: rail.count > 0

    TopChannelsRailState { id: rail }

    Column {
        id: column
        width: parent.width
        spacing: Responsive.spUnit * 3
        RailHeader { width: parent.width; title: "Your Top Channels"; accent: AppTheme.primary }
        ListView {
            id: list
            objectName: "topChannelsList"
            width: parent.width
            height: 84 * root.fs + 8
            orientation: ListView.Horizontal
            keyNavigationEnabled: false
            clip: false
            spacing: Responsive.spUnit * 2.5
            model: rail.items
            delegate: TvFocusable {
                id: tile
                objectName: "topChannelTile" + index
                required property int index
                required property var modelData
                width: 230 * root.fs
                height: 84 * root.fs
                y: 4
                onSelect: rail.play(index)
                scale: highlighted ? 1.03 : 1.0
                Behavior on scale { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

                Rectangle {
                    anchors.fill: parent
                    radius: AppTheme.cardRadius * 0.75
                    color: AppTheme.card
                    border.width: tile.highlighted ? 2 : 1
                    border.color: tile.highlighted ? AppTheme.primary : AppTheme.outlineVariant
                    Behavior on border.width { NumberAnimation { duration: 160 } }
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -4
                    radius: AppTheme.cardRadius
                    color: "transparent"
                    border.width: 4
                    border.color: AppTheme.focusGlow
                    visible: tile.highlighted
                }
                RailLogo {
                    id: logo
                    url: tile.modelData.logo
                    width: 52 * root.fs
                    height: 52 * root.fs
                    anchors.left: parent.left
                    anchors.leftMargin: 14 * root.fs
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    anchors.left: logo.right
                    anchors.leftMargin: 12 * root.fs
                    anchors.right: trailing.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    StyledText {
                        width: parent.width
                        text: tile.modelData.name
                        textStyle: AppType.bodyStyle(14 * root.fs, 700)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Row {
                        width: parent.width
                        spacing: 6
                        Rectangle {
                            visible: tile.modelData.onAir
                            width: 6; height: 6; radius: 3
                            anchors.verticalCenter: parent.verticalCenter
                            color: AppTheme.error
                        }
                        StyledText {
                            width: parent.width - (tile.modelData.onAir ? 12 : 0)
                            text: tile.modelData.subtitle
                            textStyle: AppType.bodyStyle(12 * root.fs, 500, AppTheme.muted)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
                MaterialIcon {
                    id: trailing
                    anchors.right: parent.right
                    anchors.rightMargin: 10 * root.fs
                    anchors.verticalCenter: parent.verticalCenter
                    name: tile.highlighted ? "play_arrow" : "chevron_right"
                    size: 22 * root.fs
                    color: tile.highlighted ? AppTheme.primary : AppTheme.muted
                }
            }
        }
    }
}
