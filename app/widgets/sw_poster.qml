import QtQuick
import Lunor

// Stand-in of the series poster tile (its owner's version replaces it): cover, title
// and a heart for a favourite.
TvFocusable {
    id: root
    property string title
    property string imageUrl
    property bool favourite: false
    signal tap()
    implicitWidth: 150
    implicitHeight: 220
    onSelect: root.tap()
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: AppTheme.card
        clip: true
        border.width: root.highlighted ? 2 : 0
        border.color: AppTheme.primary
        AppNetworkImage { anchors.fill: parent; url: root.imageUrl; radius: 12; placeholderIcon: "tv" }
        StyledText {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 8 }
            text: root.title
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textStyle: AppType.bodyStyle(12, 700)
        }
        MaterialIcon { visible: root.favourite; anchors { right: parent.right; top: parent.top; margins: 8 } name: "favorite"; size: 18; color: AppTheme.error }
    }
}
