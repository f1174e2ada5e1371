import QtQuick
import Lunor

// The poster tile of the series grid and rail: cover picture and title; grows to 1.04
// when highlighted.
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

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: AppTheme.card
        clip: true
        border.width: root.highlighted ? 2 : 0
        border.color: AppTheme.secondary
        CachedImage { anchors.fill: parent; url: root.imageUrl }
        StyledText {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            text: root.title
            textStyle: AppType.bodyStyle(13, 700)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
