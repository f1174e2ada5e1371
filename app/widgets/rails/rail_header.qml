import QtQuick
import Lunor

// The header of a Discover rail: a short accent bar, an optional kicker in small
// capitals above the title, and an optional "SEE ALL" at the end.
Item {
    id: root
    property string kicker
    property string title
    property color accent: AppTheme.primary
    property bool seeAll: false
    signal seeAllSelected()

    implicitWidth: 320
    implicitHeight: Math.max(texts.implicitHeight, seeAllButton.visible ? seeAllButton.implicitHeight : 0)

    Rectangle {
        id: bar
        objectName: "railHeaderBar"
        width: 4
        height: texts.implicitHeight - 4
        anchors.verticalCenter: texts.verticalCenter
        radius: 2
        color: root.accent
    }
    Column {
        id: texts
        anchors.left: bar.right
        anchors.leftMargin: Responsive.spUnit * 2
        anchors.right: seeAllButton.visible ? seeAllButton.left : parent.right
        spacing: 2
        StyledText {
            visible: root.kicker.length > 0
            width: parent.width
            text: root.kicker
            textStyle: AppType.labelStyle(11 * Responsive.fsScale, 800, root.accent)
            font.letterSpacing: 1.6
            elide: Text.ElideRight
        }
        StyledText {
            objectName: "railTitle"
            width: parent.width
            text: root.title
            textStyle: AppType.headingStyle(18 * Responsive.fsScale)
            elide: Text.ElideRight
        }
    }
    TvFocusable {
        id: seeAllButton
        objectName: "railSeeAll"
        visible: root.seeAll
        anchors.right: parent.right
        anchors.verticalCenter: texts.verticalCenter
        implicitWidth: seeAllText.implicitWidth + 20
        implicitHeight: seeAllText.implicitHeight + 10
        onSelect: root.seeAllSelected()
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: seeAllButton.highlighted ? AppTheme.focusGlow : "transparent"
            border.width: seeAllButton.highlighted ? 1.5 : 0
            border.color: FocusKit.ringColor(seeAllButton.highlighted)
        }
        StyledText {
            id: seeAllText
            anchors.centerIn: parent
            text: "SEE ALL"
            textStyle: AppType.labelStyle(11 * Responsive.fsScale, 800, root.accent)
        }
    }
}
