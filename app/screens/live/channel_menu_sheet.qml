import QtQuick
import Lunor

// The context menu of a channel row: its name, the favourite entry and the lock entry
// (both red), and "Cancel". Each entry closes the sheet with its word ("fav", "lock");
// Cancel, Back and a tap outside close it without one.
FocusScope {
    id: root
    objectName: "channelMenuSheet"
    property string channelName
    property bool favourite: false
    property bool locked: false
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: Math.min(560, Window.width > 0 ? Window.width : 560)
    height: content.implicitHeight + 2 * unit * 4

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: AppTheme.surface
        border.color: AppTheme.divider
    }
    Column {
        id: content
        x: root.unit * 4
        y: root.unit * 4
        width: root.width - 2 * root.unit * 4
        spacing: root.unit * 2

        StyledText {
            width: parent.width
            elide: Text.ElideRight
            maximumLineCount: 1
            text: root.channelName
            textStyle: AppType.headingStyle(root.fs * 16)
        }
        Rectangle { width: parent.width; height: 1; color: AppTheme.divider }
        Repeater {
            model: [
                { "word": "fav", "icon": root.favourite ? "favorite" : "favorite_border",
                  "label": root.favourite ? "Remove from favourites" : "Add to favourites" },
                { "word": "lock", "icon": root.locked ? "lock_open" : "lock",
                  "label": root.locked ? "Unlock channel" : "Lock with parental PIN" }
            ]
            delegate: TvFocusable {
                id: item
                required property var modelData
                required property int index
                objectName: "channelMenu_" + modelData.word
                width: content.width
                height: root.unit * 12
                autofocus: index === 0
                onSelect: Navigator.closeRouteOf(root, modelData.word)
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: item.highlighted || item.activeFocus ? AppTheme.rowHighlight : "transparent"
                }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: root.unit * 2
                    spacing: root.unit * 3
                    MaterialIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: item.modelData.icon
                        size: root.fs * 20
                        color: AppTheme.error
                    }
                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: item.modelData.label
                        textStyle: AppType.bodyStyle(root.fs * 15, 600, AppTheme.error)
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: AppTheme.divider }
        TvFocusable {
            id: cancel
            objectName: "channelMenu_cancel"
            width: content.width
            height: root.unit * 12
            onSelect: Navigator.closeRouteOf(root, undefined)
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: cancel.highlighted || cancel.activeFocus ? AppTheme.rowHighlight : "transparent"
            }
            StyledText {
                anchors.centerIn: parent
                text: "Cancel"
                textStyle: AppType.bodyStyle(root.fs * 15, 600, AppTheme.onSurface)
            }
        }
    }
}
