import QtQuick
import Lunor

// The start-over question for a programme on air: "Start over" (focused when it opens)
// answers "start", "Watch live" answers "live". Back, Escape and a tap outside close it
// without an answer.
FocusScope {
    id: root
    objectName: "catchupChoiceDialog"
    property string title
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: 380
    height: panel.implicitHeight

    GlassSurface {
        id: panel
        width: parent.width
        radius: 20
        inset: root.unit * 5
        Column {
            width: root.width - 2 * root.unit * 5
            spacing: root.unit * 4
            StyledText {
                objectName: "catchupChoiceTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: root.title
                textStyle: AppType.headingStyle(root.fs * 17)
            }
            Row {
                width: parent.width
                spacing: root.unit * 3
                SwButton {
                    id: startOver
                    objectName: "catchupStartOver"
                    width: (parent.width - parent.spacing) / 2
                    label: "Start over"
                    icon: "replay"
                    filled: true
                    autofocus: true
                    onTap: Navigator.closeRouteOf(root, "start")
                }
                SwButton {
                    objectName: "catchupWatchLive"
                    width: (parent.width - parent.spacing) / 2
                    label: "Watch live"
                    icon: "live_tv"
                    onTap: Navigator.closeRouteOf(root, "live")
                }
            }
        }
    }
}
