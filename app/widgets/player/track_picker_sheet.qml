import QtQuick
import QtQuick.Controls
import Lunor

// "Tracks & Subtitles": the stored subtitles switch, the audio and subtitle rows (shown,
// not chosen) and a footnote. It closes by Back, a tap outside or a drag down.
FocusScope {
    id: root
    objectName: "trackPickerSheet"
    // The stored switch when the sheet opened.
    property bool subtitlesEnabled: false
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: Math.min(Responsive.width, 560)
    height: column.implicitHeight + 24

    TrackPickerState {
        id: picker
        subtitlesEnabled: root.subtitlesEnabled
    }

    component Divider: Rectangle {
        x: root.unit * 5
        width: column.width - 2 * x
        height: 0.6
        color: AppTheme.divider
    }
    component ValueRow: Item {
        id: valueRow
        property string icon
        property string label
        property string value
        width: column.width
        height: root.fs * 18 + 30
        MaterialIcon {
            id: rowIcon
            x: root.unit * 5
            anchors.verticalCenter: parent.verticalCenter
            name: valueRow.icon
            size: root.fs * 20
            color: AppTheme.onSurface
        }
        StyledText {
            anchors { left: rowIcon.right; leftMargin: root.unit * 4; verticalCenter: parent.verticalCenter }
            text: valueRow.label
            textStyle: AppType.bodyStyle(root.fs * 15, 600, AppTheme.onSurface)
        }
        StyledText {
            objectName: valueRow.objectName + "Value"
            anchors { right: parent.right; rightMargin: root.unit * 5; verticalCenter: parent.verticalCenter }
            text: valueRow.value
            textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: -24
        radius: 24
        color: AppTheme.card
        border.width: 0.6
        border.color: AppTheme.divider
    }

    Column {
        id: column
        width: parent.width
        topPadding: 10
        bottomPadding: 16
        spacing: 8
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44; height: 4; radius: 2
            color: AppTheme.outlineVariant
            DragHandler {
                target: null
                xAxis.enabled: false
                onActiveChanged: if (!active && translation.y > 60) Navigator.closeRouteOf(root, "")
            }
        }
        StyledText {
            x: root.unit * 5
            text: "Tracks & Subtitles"
            textStyle: AppType.headingStyle(root.fs * 18)
        }
        Divider {}
        Item {
            width: column.width
            height: switchText.implicitHeight + 16
            Column {
                id: switchText
                x: root.unit * 5
                anchors.verticalCenter: parent.verticalCenter
                StyledText {
                    text: "Subtitles"
                    textStyle: AppType.bodyStyle(root.fs * 15, 600, AppTheme.onSurface)
                }
                StyledText {
                    text: "When the stream carries text tracks"
                    textStyle: AppType.bodyStyle(root.fs * 12, 500, AppTheme.muted)
                }
            }
            Switch {
                id: subtitlesSwitch
                objectName: "subtitlesSwitch"
                focus: true
                anchors { right: parent.right; rightMargin: root.unit * 5; verticalCenter: parent.verticalCenter }
                checked: picker.subtitlesEnabled
                onToggled: {
                    const wanted = checked
                    checked = Qt.binding(() => picker.subtitlesEnabled)
                    picker.changeSubtitles(wanted)
                }
            }
        }
        Divider {}
        ValueRow {
            objectName: "audioTrackRow"
            icon: "music_note"
            label: "Audio Track"
            value: "Stream default"
        }
        ValueRow {
            objectName: "subtitleTrackRow"
            icon: "closed_caption"
            label: "Subtitle Track"
            value: picker.subtitleTrackText
        }
        StyledText {
            x: root.unit * 5
            width: column.width - 2 * x
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Multi-track switching follows the source stream. Most IPTV channels broadcast a single audio track."
            textStyle: AppType.bodyStyle(root.fs * 11, 500, AppTheme.faint)
        }
    }
}
