import QtQuick
import QtQuick.Controls.Basic as Basic
import Lunor

// The film transport bar: elapsed time, the position slider and the total, then -10 s,
// play/pause and +10 s. Its behaviour is VodBottomBarState; it drives the engine view
// it is given (`video`).
Item {
    id: root
    property var video: null
    property bool active: false
    property real sideInset: 24
    property real bottomInset: 0
    signal interaction()
    readonly property alias barState: barState
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale

    implicitHeight: column.implicitHeight + unit * 4 + bottomInset

    VodBottomBarState {
        id: barState
        video: root.video
        active: root.active
        onInteraction: root.interaction()
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: AppTheme.shadeClear }
            GradientStop { position: 1.0; color: AppTheme.barrier }
        }
    }

    Column {
        id: column
        anchors {
            left: parent.left; right: parent.right; top: parent.top
            leftMargin: root.sideInset; rightMargin: root.sideInset; topMargin: root.unit * 2
        }
        spacing: root.unit
        Row {
            width: parent.width
            StyledText {
                objectName: "elapsedLabel"
                width: 64 * root.fs
                anchors.verticalCenter: parent.verticalCenter
                text: barState.elapsedText
                textStyle: AppType.monoStyle(AppTheme.onVideoSoft, 11 * root.fs)
            }
            Basic.Slider {
                id: slider
                objectName: "positionSlider"
                width: parent.width - 128 * root.fs
                anchors.verticalCenter: parent.verticalCenter
                from: 0
                to: barState.sliderMax
                enabled: barState.sliderEnabled
                focusPolicy: Qt.NoFocus
                value: barState.sliderValue
                onPressedChanged: {
                    if (pressed) {
                        barState.dragStart(value)
                    } else {
                        barState.dragEnd(value)
                        value = Qt.binding(() => barState.sliderValue) // the drag broke it
                    }
                }
                onMoved: barState.dragUpdate(value)
            }
            StyledText {
                objectName: "totalLabel"
                width: 64 * root.fs
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: barState.totalText
                textStyle: AppType.monoStyle(AppTheme.muted, 11 * root.fs)
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: root.unit * 4
            VodCtrlBtn {
                objectName: "back10Button"
                anchors.verticalCenter: parent.verticalCenter
                icon: "replay_10"
                onTapped: barState.back10()
            }
            VodCtrlBtn {
                objectName: "playPauseButton"
                anchors.verticalCenter: parent.verticalCenter
                primary: true
                icon: barState.playing ? "pause" : "play_arrow"
                onTapped: barState.playPause()
            }
            VodCtrlBtn {
                objectName: "forward10Button"
                anchors.verticalCenter: parent.verticalCenter
                icon: "forward_10"
                onTapped: barState.forward10()
            }
        }
    }
}
