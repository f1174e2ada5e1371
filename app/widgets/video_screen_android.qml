import QtQuick
import Lunor

// The player's picture: the engine's video, fitted inside the screen at the applied
// shape on the screen background, with the loading text until the stream opens, the
// buffering ring, and the error panel in place of everything. Its behaviour is
// VideoScreenAndroidState; the player drives it through `videoState`.
Item {
    id: root
    property string url
    property int resumeAt: -1
    readonly property alias videoState: screenState

    VideoScreenAndroidState {
        id: screenState
        url: root.url
        resumeAt: root.resumeAt
    }

    component Ring: Item {
        id: ring
        property real size: 36
        width: size
        height: size
        Canvas {
            id: arc
            anchors.fill: parent
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.lineWidth = Math.max(2, ring.size / 12)
                ctx.strokeStyle = AppTheme.primary
                ctx.lineCap = "round"
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, (width - ctx.lineWidth) / 2, 0, Math.PI * 1.5)
                ctx.stroke()
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
                running: ring.visible
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.scaffold
    }

    // Drawn from the start, even while covered: the engine opens only once the
    // picture has a render context.
    VideoView {
        id: video
        objectName: "videoView"
        anchors.fill: parent
        visible: !screenState.hasError
        engine: screenState.player
        aspectRatio: screenState.appliedAspectRatio
    }

    Rectangle {
        objectName: "loadingPanel"
        anchors.fill: parent
        visible: !screenState.ready && !screenState.hasError
        color: AppTheme.scaffold
        Column {
            anchors.centerIn: parent
            spacing: 16
            Ring {
                size: 36
                anchors.horizontalCenter: parent.horizontalCenter
            }
            StyledText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Loading stream..."
                textStyle: AppType.bodyStyle(14, 500, AppTheme.muted)
            }
        }
    }

    Ring {
        objectName: "bufferingRing"
        size: 44
        anchors.centerIn: parent
        visible: screenState.showBufferingRing && !screenState.hasError
    }

    Rectangle {
        objectName: "errorPanel"
        anchors.fill: parent
        visible: screenState.hasError
        color: AppTheme.scaffold
        GlassSurface {
            anchors.centerIn: parent
            radius: 22
            inset: 28
            Column {
                spacing: 12
                width: 320
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 56
                    height: 56
                    radius: 16
                    color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, 0.16)
                    MaterialIcon {
                        anchors.centerIn: parent
                        name: "error_outline"
                        size: 30
                        color: AppTheme.error
                    }
                }
                StyledText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Failed to load stream"
                    textStyle: AppType.bodyStyle(15, 500, AppTheme.muted)
                }
                StyledText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Check your connection and try again"
                    textStyle: AppType.labelStyle(11, 500, AppTheme.faint)
                }
                BrandButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Retry"
                    icon: "refresh"
                    focused: screenState.errorKeysUsed
                    onPressed: screenState.retryAfterError()
                    MouseArea {
                        anchors.fill: parent
                        onClicked: screenState.retryAfterError()
                    }
                }
            }
        }
    }
}
