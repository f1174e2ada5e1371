import QtQuick
import Lunor

// The application's first screen. Its state decides once what takes its place: the
// onboarding pages, Discover or the sign-in screen, built here rather than pushed.
// Until then the logo fades in and grows over the cinema backdrop, with a small ring.
FocusScope {
    id: root
    objectName: "splashGate"
    focus: true

    SplashGateState {
        id: gate
        objectName: "splashGateState"
        onDecisionChanged: root.showDecision()
    }

    property real fade: 0
    NumberAnimation on fade {
        from: 0
        to: 1
        duration: gate.fadeMs
        easing.type: Easing.OutCubic
    }

    function showDecision() {
        if (gate.shownScreen.length === 0)
            return
        shown.setSource(gate.shownSource, gate.shownProperties)
        shown.forceActiveFocus()
    }
    Component.onCompleted: showDecision()

    CinemaBackdrop {
        objectName: "splashLogo"
        anchors.fill: parent
        visible: shown.status !== Loader.Ready

        Column {
            anchors.centerIn: parent
            spacing: 32
            opacity: root.fade
            scale: gate.startScale + (1 - gate.startScale) * root.fade

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: ShellAssets.logoUrl
                width: 320
                fillMode: Image.PreserveAspectFit
                sourceSize.width: 320 * Screen.devicePixelRatio
            }
            Canvas {
                id: ring
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 28
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.lineWidth = 2
                    ctx.lineCap = "round"
                    ctx.strokeStyle = AppTheme.primary
                    ctx.beginPath()
                    ctx.arc(width / 2, height / 2, width / 2 - 1, 0, Math.PI * 1.5)
                    ctx.stroke()
                }
                RotationAnimation on rotation {
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                    running: ring.visible
                }
            }
        }
    }

    // The screen shown in the gate's place. The onboarding pages say when they are done.
    Loader {
        id: shown
        objectName: "splashShown"
        anchors.fill: parent
        focus: true
    }
    Connections {
        target: shown.item
        ignoreUnknownSignals: true
        function onDone() { gate.onboardingDone() }
    }
}
