import QtQuick
import Lunor

// One route of the navigator host: its view, loaded from the route's source, coming in
// and going out with the route's transition; a popup sits over its barrier. The frame
// holds the focus while its route is current.
RouteFrame {
    id: frame
    route: model.route
    anchors.fill: parent
    z: index
    focus: route !== null && route.current
    enabled: route !== null && !route.leaving
    visible: route !== null && !route.covered

    property real progress: 0
    readonly property int kind: route ? route.transition : Route.None
    readonly property bool isPage: kind === Route.Page || kind === Route.Slide || kind === Route.None
    readonly property real dx: kind === Route.Slide ? (route.side === Route.Right ? 1 : route.side === Route.Left ? -1 : 0) : 0
    readonly property real dy: kind === Route.Slide ? (route.side === Route.Bottom ? 1 : route.side === Route.Top ? -1 : 0)
                                                    : (kind === Route.Sheet ? 1 : 0)

    Rectangle {
        anchors.fill: parent
        visible: frame.route !== null && frame.route.popup
        color: frame.route ? frame.route.barrierColor : "transparent"
        opacity: frame.progress
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: Navigator.barrierTapped(frame.route)
        }
    }

    Item {
        id: stage
        anchors.fill: parent
        opacity: frame.kind === Route.Sheet ? 1 : frame.progress
        scale: frame.kind === Route.Page ? 0.96 + 0.04 * frame.progress
             : frame.kind === Route.Dialog ? 0.92 + 0.08 * frame.progress : 1
        transform: Translate {
            x: frame.dx * (1 - frame.progress) * stage.width
            y: frame.dy * (1 - frame.progress) * (frame.kind === Route.Sheet ? loader.height : stage.height)
        }

        Loader {
            id: loader
            focus: true
            onLoaded: item.focus = true
            anchors.fill: frame.isPage ? parent : undefined
            anchors.centerIn: frame.kind === Route.Dialog ? parent : undefined
            anchors.bottom: frame.kind === Route.Sheet ? parent.bottom : undefined
            anchors.horizontalCenter: frame.kind === Route.Sheet ? parent.horizontalCenter : undefined
            // Taps on a popup's content stay with it.
            MouseArea {
                anchors.fill: parent
                z: -1
                enabled: frame.route !== null && frame.route.popup
            }
        }
    }

    NumberAnimation {
        id: enter
        target: frame
        property: "progress"
        to: 1
        duration: frame.route ? frame.route.enterMs : 0
        easing.type: Easing.OutCubic
        onFinished: if (frame.route) frame.route.finishEntering()
    }
    NumberAnimation {
        id: exit
        target: frame
        property: "progress"
        to: 0
        duration: frame.route ? frame.route.exitMs : 0
        // The entering curve run backwards.
        easing.type: Easing.InCubic
        onFinished: if (frame.route) frame.route.finishLeaving()
    }
    Connections {
        target: frame.route
        function onLeavingChanged() {
            if (frame.route.leaving && frame.route.animateExit) {
                enter.stop()
                exit.start()
            }
        }
    }
    Component.onCompleted: {
        loader.setSource(route.source, route.properties)
        enter.start()
    }
}
