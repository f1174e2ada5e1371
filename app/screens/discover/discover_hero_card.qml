import QtQuick
import Lunor

// One hero page: the channel's picture, "ON AIR" and "CH <number>" at the top left;
// at the bottom "NOW SHOWING" with the programme, the name in capitals, the progress
// with its percentage, and the WATCH NOW and GUIDE buttons.
Item {
    id: root
    property var page: ({})
    property int pageIndex: 0
    property var screen
    property bool autofocus: false
    readonly property alias playButton: watch
    readonly property real fs: Responsive.fsScale
    signal play()

    Rectangle {
        anchors.fill: parent
        radius: AppTheme.cardRadius * 1.3
        color: AppTheme.surface
        clip: true
        CachedImage {
            anchors.fill: parent
            url: root.page.image || ""
            opacity: 0.55
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: AppTheme.scaffold }
            }
        }
        border.width: 1
        border.color: AppTheme.focusGlow
    }
    Row {
        x: 20 * root.fs; y: 18 * root.fs
        spacing: 8
        Rectangle {
            width: onAir.implicitWidth + 26
            height: onAir.implicitHeight + 8
            radius: 6
            color: AppTheme.error
            Row {
                anchors.centerIn: parent
                spacing: 6
                Rectangle { width: 6; height: 6; radius: 3; color: AppTheme.onSurface; anchors.verticalCenter: parent.verticalCenter }
                StyledText { id: onAir; text: "ON AIR"; textStyle: AppType.labelStyle(10 * root.fs, 800) }
            }
        }
        Rectangle {
            width: chip.implicitWidth + 14
            height: chip.implicitHeight + 8
            radius: 6
            color: AppTheme.barrier
            StyledText { id: chip; anchors.centerIn: parent; text: root.page.chip || ""; textStyle: AppType.labelStyle(10 * root.fs, 800) }
        }
    }
    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20 * root.fs
        spacing: 6
        StyledText {
            visible: root.page.onAir === true
            text: "NOW SHOWING"
            textStyle: AppType.labelStyle(10 * root.fs, 800, AppTheme.secondary)
        }
        StyledText {
            visible: root.page.onAir === true
            width: parent.width
            text: root.page.program || ""
            textStyle: AppType.headingStyle(22 * root.fs)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        StyledText {
            objectName: "heroName"
            width: parent.width
            text: root.page.name || ""
            textStyle: AppType.labelStyle(13 * root.fs, 800, AppTheme.muted)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Row {
            visible: (root.page.progress === undefined ? -1 : root.page.progress) >= 0
            spacing: 8
            Rectangle {
                width: 160 * root.fs
                height: 4
                radius: 2
                anchors.verticalCenter: parent.verticalCenter
                color: AppTheme.outlineVariant
                Rectangle { width: parent.width * Math.max(0, root.page.progress || 0); height: 4; radius: 2; color: AppTheme.primary }
            }
            StyledText { text: root.page.percent || ""; textStyle: AppType.labelStyle(11 * root.fs, 700) }
        }
        Row {
            spacing: 12
            DiscoverHeroButton {
                id: watch
                objectName: "heroPlay" + root.pageIndex
                icon: "play_arrow"
                label: "WATCH NOW"
                primary: true
                watchNow: true
                screen: root.screen
                autofocus: root.autofocus
                onPressed: root.play()
            }
            DiscoverHeroButton {
                objectName: "heroGuide" + root.pageIndex
                icon: "info"
                label: "GUIDE"
                screen: root.screen
                onPressed: root.screen.navigate("guide")
            }
        }
    }
}
