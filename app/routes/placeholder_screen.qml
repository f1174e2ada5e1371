import QtQuick
import Lunor

// A screen that later work delivers: its header, its name and the route that opened it.
CinemaBackdrop {
    id: root
    property string screen
    property string title
    property string kicker
    property string routeName
    property url image: ShellAssets.logoUrl

    ScreenHeader {
        id: header
        width: parent.width
        title: root.title
        kicker: root.kicker
        subtitle: root.routeName.length > 0 ? root.routeName : root.screen
        icon: "tv"
    }
    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: header.height / 2
        spacing: 24
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.screen === "SplashGate" && status === Image.Ready
            source: root.screen === "SplashGate" ? root.image : ""
            width: 320
            fillMode: Image.PreserveAspectFit
            sourceSize.width: 320 * Screen.devicePixelRatio
        }
        StyledText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.title
            textStyle: AppType.displayStyle(Responsive.fsScale * 34)
        }
        StyledText {
            objectName: "placeholderRoute"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.routeName.length > 0 ? root.routeName : root.screen
            textStyle: AppType.monoStyle(AppTheme.faint, Responsive.fsScale * 14)
        }
    }
}
