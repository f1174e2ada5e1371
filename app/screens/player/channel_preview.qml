import QtQuick
import Lunor

// The phone channel preview of a channel (its position in the playlist and its title),
// opened by a first tap on a channel in portrait. Until the preview player comes, it
// shows the channel's title and a way back; Back closes it too.
FocusScope {
    id: root
    objectName: "channelPreview"
    property int index: -1
    property string channelId
    property string channelTitle
    focus: true
    readonly property real fs: Responsive.fsScale
    readonly property real unit: Responsive.spUnit

    Rectangle {
        anchors.fill: parent
        color: AppTheme.scaffold
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 2 * root.unit * 6
        spacing: root.unit * 4
        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "live_tv"
            size: root.fs * 40
            color: AppTheme.primary
        }
        StyledText {
            objectName: "channelPreviewTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.channelTitle
            textStyle: AppType.headingStyle(root.fs * 20)
        }
        QrActionButton {
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Back"
            icon: "arrow_back"
            autofocus: true
            onPressed: Navigator.maybePop()
        }
    }
}
