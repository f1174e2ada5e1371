import QtQuick
import Lunor

// The hub: the logo, two lines and three cards driven by Left, Right and select (or
// taps). AdState decides; Back never leaves it.
CinemaBackdrop {
    id: root
    objectName: "hubScreen"
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property bool portrait: height > width

    AdState {
        id: hub
    }
    Component.onCompleted: hub.start()

    FocusScope {
        id: content
        anchors.fill: parent
        focus: true
        opacity: 0
        NumberAnimation on opacity { from: 0; to: 1; duration: 800; easing.type: Easing.OutCubic; running: true }
        Keys.onPressed: (e) => {
            if (RemoteKeys.isBack(e)) {
                e.accepted = true
                return
            }
            e.accepted = hub.handleKeyEvent(e)
        }

        Flickable {
            anchors.fill: parent
            contentHeight: Math.max(height, column.height + 48)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Column {
                id: column
                objectName: "hubColumn"
                width: Math.min(root.portrait ? 360 : 620, root.width - 32)
                x: (root.width - width) / 2
                y: Math.max(24, (root.height - height) / 2)
                spacing: root.unit * 5

                Column {
                    width: parent.width
                    spacing: root.unit * 2
                    Image {
                        anchors.horizontalCenter: root.portrait ? undefined : parent.horizontalCenter
                        source: "qrc:/assets/images/lunor-live.png"
                        sourceSize.width: Math.round(120 * Screen.devicePixelRatio)
                        width: 120
                        fillMode: Image.PreserveAspectFit
                    }
                    Rectangle {
                        anchors.horizontalCenter: root.portrait ? undefined : parent.horizontalCenter
                        width: 36; height: 3; radius: 2
                        color: AppTheme.primary
                    }
                    StyledText {
                        width: parent.width
                        horizontalAlignment: root.portrait ? Text.AlignLeft : Text.AlignHCenter
                        text: "Ready to stream."
                        textStyle: AppType.headingStyle(Responsive.fsScale * 26)
                    }
                    StyledText {
                        width: parent.width
                        horizontalAlignment: root.portrait ? Text.AlignLeft : Text.AlignHCenter
                        text: "Choose your experience."
                        textStyle: AppType.bodyStyle(Responsive.fsScale * 14, 500, AppTheme.caption)
                    }
                }

                // Portrait: Start Watching across the width, Profile and Logout sharing the
                // next line; landscape: the three in one line.
                Flow {
                    id: cards
                    objectName: "hubCards"
                    width: parent.width
                    spacing: root.unit * 3
                    readonly property int perLine: root.portrait ? 2 : 3
                    readonly property real cell: (width - (perLine - 1) * spacing) / perLine
                    AdActionCard {
                        objectName: "hubStart"
                        width: root.portrait ? cards.width : cards.cell
                        height: 150
                        selected: hub.position === 0
                        icon: "play_arrow"
                        title: "Start Watching"
                        subtitle: "Live TV & VOD"
                        accent: AppTheme.primary
                        onTapped: hub.tap(0)
                    }
                    AdActionCard {
                        objectName: "hubProfile"
                        width: cards.cell
                        height: 150
                        selected: hub.position === 1
                        icon: "person"
                        title: "Profile"
                        subtitle: "Account"
                        accent: AppTheme.tertiary
                        onTapped: hub.tap(1)
                    }
                    AdActionCard {
                        objectName: "hubLogout"
                        width: cards.cell
                        height: 150
                        selected: hub.position === 2
                        icon: "logout"
                        title: "Logout"
                        subtitle: "Sign out"
                        accent: AppTheme.error
                        onTapped: hub.tap(2)
                    }
                }
            }
        }
    }
}
