import QtQuick
import Lunor

// Every shared control of the shell kit on one screen, for a screenshot.
CinemaBackdrop {
    id: root
    ScreenHeader {
        id: header
        width: parent.width
        title: "Shell kit"
        kicker: "GALLERY"
        subtitle: "Buttons, fields, surfaces and focus"
        icon: "palette"
        accent: "#2FA8E0"
        HeaderTextAction { label: "CLEAR"; accent: "#FF3B5C" }
        HeaderTextAction { label: "EDIT"; accent: "#76B74F" }
    }
    Grid {
        anchors.top: header.bottom
        anchors.topMargin: 32
        anchors.horizontalCenter: parent.horizontalCenter
        columns: 2
        columnSpacing: 48
        rowSpacing: 28

        Column {
            spacing: 20
            width: 460
            StyledText { text: "Display 34"; textStyle: AppType.displayStyle(34) }
            StyledText { text: "Heading 22 · Body copy below"; textStyle: AppType.headingStyle(22) }
            StyledText {
                width: parent.width; wrapMode: Text.WordWrap
                text: "Body 14: live channels, films and series on one remote. Labels keep equal-width digits: 0123456789."
                textStyle: AppType.bodyStyle()
            }
            StyledText { text: "LABEL 11 · 10:45 · 23:59"; textStyle: AppType.labelStyle() }
            StyledText { text: "mono 13 · 1920x1080 · 64:27"; textStyle: AppType.monoStyle("#9FE36E", 13) }
            Row {
                spacing: 16
                QrActionButton { objectName: "galleryFocused"; label: "Focused"; icon: "check"; autofocus: true }
                QrActionButton { label: "Primary"; primary: true }
                QrActionButton { label: "Danger"; primary: true; danger: true }
            }
            Row {
                spacing: 16
                QrActionButton { label: "Disabled"; enabled: false }
                QrActionButton { width: 170; label: "A very long label that does not fit"; expand: true }
            }
        }
        Column {
            spacing: 20
            width: 420
            BrandTextField { width: parent.width; label: "Username"; hint: "Your account name"; icon: "person"; focused: true; text: "viewer" }
            BrandTextField { width: parent.width; label: "Password"; hint: "Password"; icon: "lock"; obscure: true; text: "secret"; error: true }
            BrandButton { width: parent.width; label: "Sign in"; icon: "login"; focused: true }
            Row {
                spacing: 16
                FocusGlow { width: 120; height: 64; focused: true; radius: 14
                    Rectangle { anchors.fill: parent; radius: 14; color: "#16181F"
                        StyledText { anchors.centerIn: parent; text: "GLOW"; textStyle: AppType.labelStyle() } } }
                FocusGlow { width: 120; height: 64; focused: false; radius: 14
                    Rectangle { anchors.fill: parent; radius: 14; color: "#16181F"
                        StyledText { anchors.centerIn: parent; text: "RESTING"; textStyle: AppType.labelStyle() } } }
                GlassSurface { width: 140; height: 64; radius: 18; inset: 12
                    StyledText { text: "Glass"; textStyle: AppType.bodyStyle(14, 700) } }
            }
        }
    }
}
