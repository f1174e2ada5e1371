import QtQuick
import Lunor

// "Audio": one row per audio track with a radio mark. The selected track's row is
// tinted, edged in green and takes the focus when the dialog opens (the first row when
// the engine names none); activating a row
// closes the dialog with the track's id. Back, Escape and a tap outside close it
// without an answer.
FocusScope {
    id: root
    objectName: "audioTracksDialog"
    property var tracks: []
    focus: true
    // The row that takes the focus: the selected track's, else the first.
    readonly property int focusRow: {
        for (let i = 0; i < tracks.length; ++i) {
            if (tracks[i].selected)
                return i
        }
        return 0
    }
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: Math.min(380, (Window.width > 0 ? Window.width : 380) - 2 * unit * 4)
    height: panel.implicitHeight

    Rectangle {
        id: panel
        anchors.fill: parent
        implicitHeight: column.implicitHeight + 2 * root.unit * 4
        radius: AppTheme.dialogRadius
        color: AppTheme.card
        border.color: AppTheme.divider

        Column {
            id: column
            x: root.unit * 4
            y: root.unit * 4
            width: parent.width - 2 * root.unit * 4
            spacing: root.unit * 2

            Row {
                spacing: root.unit * 2
                MaterialIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "music_note"
                    size: root.fs * 22
                    color: AppTheme.primary
                }
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Audio"
                    textStyle: AppType.headingStyle(root.fs * 18)
                }
            }

            Repeater {
                id: rows
                model: root.tracks
                delegate: TvFocusable {
                    id: row
                    required property var modelData
                    required property int index
                    readonly property bool selected: modelData.selected
                    objectName: "audioTrack" + index
                    width: column.width
                    height: root.unit * 12
                    autofocus: index === root.focusRow
                    onSelect: Navigator.closeRouteOf(root, modelData.id)
                    Component.onCompleted: if (index === root.focusRow) forceActiveFocus()

                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: row.selected ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.12)
                                            : (row.highlighted ? AppTheme.rowHighlight : "transparent")
                        border.width: row.selected || row.focusShown ? (row.focusShown ? 2 : 1) : 0
                        border.color: row.focusShown ? AppTheme.onSurface : AppTheme.primary
                    }
                    MaterialIcon {
                        id: radio
                        x: root.unit * 3
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.selected ? "radio_button_checked" : "radio_button_unchecked"
                        size: root.fs * 20
                        color: row.selected ? AppTheme.primary : AppTheme.muted
                    }
                    StyledText {
                        objectName: "audioTrackLabel"
                        anchors { left: radio.right; leftMargin: root.unit * 3; right: parent.right; rightMargin: root.unit * 3; verticalCenter: parent.verticalCenter }
                        elide: Text.ElideRight
                        text: row.modelData.label
                        textStyle: AppType.bodyStyle(root.fs * 15, row.selected ? 800 : 500, AppTheme.onSurface)
                    }
                }
            }
        }
    }
}
