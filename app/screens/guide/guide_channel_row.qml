import QtQuick
import Lunor

// One row of the guide's channel column: logo, title, the programme on air with its
// progress (or "No EPG"), the next programme and a chevron. Focused rows are lit in light
// green, the selected row in brand green.
TvFocusable {
    id: root
    property string title
    property string imageSource
    property bool hasNow
    property string nowTitle
    property real progress
    property bool noEpg
    property string nextText
    property bool selected
    property real logoHeight: 36
    property real logoWidth: 52

    readonly property bool lit: activeFocus
    readonly property color accent: lit ? AppTheme.secondary : AppTheme.primary
    readonly property real fs: Responsive.fsScale

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 10
        color: root.lit ? Qt.rgba(AppTheme.secondary.r, AppTheme.secondary.g, AppTheme.secondary.b, 0.14)
                        : root.selected ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.08) : "transparent"
        Behavior on color { ColorAnimation { duration: 160 } }
        Rectangle {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.margins: 6
            width: 3
            radius: 2
            color: root.accent
            visible: root.lit || root.selected
        }
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 8
        spacing: 10
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: root.logoWidth
            height: root.logoHeight
            radius: 6
            color: AppTheme.card
            clip: true
            Image {
                id: logo
                anchors.fill: parent
                source: root.imageSource
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                sourceSize.width: root.logoWidth * 2
                visible: status === Image.Ready
            }
            MaterialIcon {
                anchors.centerIn: parent
                name: "tv"
                size: root.logoHeight * 0.55
                color: AppTheme.faint
                visible: logo.status !== Image.Ready
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - root.logoWidth - chevron.width - 2 * parent.spacing
            spacing: 2
            StyledText {
                objectName: "guideChannelTitle"
                width: parent.width
                text: root.title
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: AppType.bodyStyle(root.fs * 13, root.lit || root.selected ? 800 : 600,
                                             root.lit || root.selected ? root.accent : AppTheme.onSurface)
            }
            Row {
                width: parent.width
                spacing: 5
                visible: root.hasNow
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6; height: 6; radius: 3
                    color: AppTheme.error
                }
                StyledText {
                    width: parent.width - 11
                    text: root.nowTitle
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textStyle: AppType.bodyStyle(root.fs * 11, 500, AppTheme.muted)
                }
            }
            Rectangle {
                visible: root.hasNow
                width: parent.width
                height: 2
                radius: 1
                color: AppTheme.outlineVariant
                Rectangle {
                    width: parent.width * root.progress
                    height: parent.height
                    radius: 1
                    color: AppTheme.primary
                }
            }
            StyledText {
                visible: root.noEpg
                text: "No EPG"
                textStyle: AppType.bodyStyle(root.fs * 11, 500, AppTheme.faint)
            }
            StyledText {
                visible: root.nextText.length > 0
                width: parent.width
                text: root.nextText
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: AppType.bodyStyle(root.fs * 10.5, 500, AppTheme.faint)
            }
        }
        MaterialIcon {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_right"
            size: root.fs * 18
            color: AppTheme.faint
        }
    }
}
