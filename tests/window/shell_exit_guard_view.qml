import QtQuick
import Lunor

// A top-level screen for the window tests: a guarded page with a few kit controls.
BackExitGuard {
    id: page
    objectName: "guardedPage"

    CinemaBackdrop {
        anchors.fill: parent
        focus: true
        ScreenHeader {
            width: parent.width
            title: "Guarded screen"
            kicker: "WINDOW TEST"
            subtitle: "Press Back twice"
            icon: "shield"
        }
        Row {
            anchors.centerIn: parent
            spacing: 24
            QrActionButton { objectName: "primaryAction"; label: "Play"; icon: "play_arrow"; primary: true; autofocus: true }
            QrActionButton { label: "Details"; icon: "info" }
        }
    }
}
