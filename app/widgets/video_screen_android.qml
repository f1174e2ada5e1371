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

    SeekOverlay {
        objectName: "seekOverlay"
        anchors.fill: parent
        visible: screenState.seekOverlayVisible && !screenState.hasError
        forward: screenState.seekForward
    }

    ResumePromptOverlay {
        objectName: "resumePrompt"
        anchors.fill: parent
        visible: screenState.resumePromptAt >= 0 && !screenState.hasError
        timeText: screenState.resumePromptTime
        selection: screenState.resumeSelection
        onResume: screenState.resumeFromPrompt()
        onStartOver: screenState.startOverFromPrompt()
    }

    // One action of the error panel: primary (the green call to action) or outlined;
    // the selected one carries a white ring once the viewer moved with a key.
    component ErrorAction: Item {
        id: action
        property string label
        property string icon
        property bool primary: false
        property bool selected: false
        signal activated()
        width: 260
        height: 46
        BrandButton {
            anchors.fill: parent
            visible: action.primary
            label: action.label
            icon: action.icon
            onPressed: action.activated()
        }
        Rectangle {
            anchors.fill: parent
            visible: !action.primary
            radius: 14
            color: "transparent"
            border.width: 1
            border.color: AppTheme.darkEdge
            Row {
                anchors.centerIn: parent
                spacing: 10
                MaterialIcon {
                    name: action.icon
                    size: 20
                    anchors.verticalCenter: parent.verticalCenter
                }
                StyledText {
                    text: action.label
                    textStyle: AppType.bodyStyle(14, 800, AppTheme.onSurface)
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Rectangle {
            objectName: "errorActionRing"
            anchors { fill: parent; margins: -4 }
            visible: action.selected && screenState.errorKeysUsed
            radius: 18
            color: "transparent"
            border.width: 2.5
            border.color: AppTheme.onBackground
        }
        MouseArea {
            anchors.fill: parent
            onClicked: action.activated()
        }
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
                        objectName: "errorIcon"
                        anchors.centerIn: parent
                        name: screenState.errorIcon
                        size: 30
                        color: AppTheme.error
                    }
                }
                StyledText {
                    objectName: "errorTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: screenState.errorTitle
                    readonly property bool generic: !screenState.hasRefusal && !screenState.showsExpiredError
                    textStyle: generic ? AppType.bodyStyle(15, 500, AppTheme.muted)
                                       : AppType.bodyStyle(15, 700, AppTheme.onBackground)
                }
                StyledText {
                    objectName: "errorMessage"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: screenState.errorMessage
                    textStyle: AppType.labelStyle(11, 500, AppTheme.faint)
                }
                Item { width: 1; height: 4 }
                ErrorAction {
                    objectName: "accountAction"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: screenState.showsAccountButton
                    label: "My account"
                    icon: "card_membership"
                    primary: true
                    selected: screenState.errorSelection === 0
                    onActivated: screenState.openSubscription()
                }
                ErrorAction {
                    objectName: "retryAction"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Retry"
                    icon: "refresh"
                    primary: !screenState.showsAccountButton
                    selected: !screenState.showsAccountButton || screenState.errorSelection === 1
                    onActivated: screenState.retryAfterError()
                }
            }
        }
    }
}
