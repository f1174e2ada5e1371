import QtQuick
import Lunor

// The poster tile of the series grid and rail: cover picture, a darkening gradient,
// the title on two lines at most and, for a favourite, a red heart. Grows to 1.04 and
// shows a light-green border when highlighted. Never takes focus by itself.
TvFocusable {
    id: root
    property string title
    property string imageUrl
    property bool favourite: false
    signal tap()

    implicitWidth: 150
    implicitHeight: 220
    onSelect: root.tap()
    scale: highlighted ? 1.04 : 1.0
    Behavior on scale { NumberAnimation { duration: 150 } }

    Rectangle {
        objectName: "swPosterCard"
        anchors.fill: parent
        radius: 12
        color: AppTheme.card
        clip: true
        AppNetworkImage {
            objectName: "swPosterImage"
            anchors.fill: parent
            url: root.imageUrl
            radius: 8
            placeholderIcon: "tv"
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: AppTheme.posterShade }
            }
        }
        StyledText {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 8 }
            text: root.title
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textStyle: AppType.bodyStyle(Responsive.fsScale * 12, 700, AppTheme.onBackground)
        }
        MaterialIcon {
            visible: root.favourite
            anchors { top: parent.top; right: parent.right; margins: 6 }
            name: "favorite"
            size: 18
            color: AppTheme.error
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: root.highlighted ? 2.5 : 1
        border.color: root.highlighted ? AppTheme.secondary : AppTheme.hairline
        Behavior on border.color { ColorAnimation { duration: 150 } }
    }
}
