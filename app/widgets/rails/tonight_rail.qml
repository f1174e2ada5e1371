import QtQuick
import Lunor

// "Tonight on TV": per channel the first programme starting later this evening. Hidden
// (zero size) with fewer than three. A tile shows the logo, the title and
// "HH:mm · <channel>"; highlighted it grows to 1.03 with a blue border and glow.
FocusScope {
    id: root
    readonly property alias railState: rail
    readonly property real fs: Responsive.fsScale
    implicitWidth: 640
    implicitHeight: rail.count > 0 ? column.implicitHeight : 0
    visible: rail.count > 0

    TonightRailState { id: rail }

    Column {
        id: column
        width: parent.width
        spacing: Responsive.spUnit * 3
        RailHeader { width: parent.width; title: "Tonight on TV"; accent: AppTheme.tertiary }
        ListView {
            objectName: "tonightList"
            width: parent.width
            height: 84 * root.fs + 8
            orientation: ListView.Horizontal
            keyNavigationEnabled: false
            clip: false
            spacing: Responsive.spUnit * 2.5
            model: rail.items
            delegate: TvFocusable {
                id: tile
                objectName: "tonightTile" + index
                required property int index
                required property var modelData
                width: 250 * root.fs
                height: 84 * root.fs
                y: 4
                onSelect: rail.tune(index)
                scale: highlighted ? 1.03 : 1.0
                Behavior on scale { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

                Rectangle {
                    anchors.fill: parent
                    radius: AppTheme.cardRadius * 0.75
                    color: AppTheme.card
                    border.width: tile.highlighted ? 2 : 1
                    border.color: tile.highlighted ? AppTheme.tertiary : AppTheme.outlineVariant
                    Behavior on border.width { NumberAnimation { duration: 160 } }
                }
                RailLogo {
                    id: logo
                    url: tile.modelData.logo
                    width: 48 * root.fs
                    height: 48 * root.fs
                    anchors.left: parent.left
                    anchors.leftMargin: 14 * root.fs
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    anchors.left: logo.right
                    anchors.leftMargin: 12 * root.fs
                    anchors.right: parent.right
                    anchors.rightMargin: 12 * root.fs
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    StyledText {
                        width: parent.width
                        text: tile.modelData.title
                        textStyle: AppType.bodyStyle(14 * root.fs, 700)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    StyledText {
                        width: parent.width
                        text: tile.modelData.subtitle
                        textStyle: AppType.bodyStyle(12 * root.fs, 500, AppTheme.muted)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }
    }
}
