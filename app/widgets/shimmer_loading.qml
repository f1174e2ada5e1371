import QtQuick
import Lunor

// The static skeleton of a loading list: `count` placeholder rows that neither scroll
// nor animate.
Column {
    id: root
    property int count: 10
    objectName: "shimmerLoading"
    topPadding: 4
    bottomPadding: 4
    leftPadding: 8
    rightPadding: 8

    Repeater {
        model: root.count
        Item {
            width: root.width - root.leftPadding - root.rightPadding
            height: card.height + 8
            Rectangle {
                id: card
                y: 4
                width: parent.width
                height: 40 + 28
                radius: 12
                color: AppTheme.card
                Rectangle {
                    x: 16; y: 14
                    width: 60; height: 40; radius: 8
                    color: Qt.rgba(AppTheme.outlineVariant.r, AppTheme.outlineVariant.g, AppTheme.outlineVariant.b, 0.25)
                }
                Column {
                    x: 16 + 60 + 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x - 16
                    spacing: 8
                    Rectangle {
                        width: parent.width; height: 12; radius: 6
                        color: Qt.rgba(AppTheme.outlineVariant.r, AppTheme.outlineVariant.g, AppTheme.outlineVariant.b, 0.25)
                    }
                    Rectangle {
                        width: 100; height: 10; radius: 5
                        color: Qt.rgba(AppTheme.outlineVariant.r, AppTheme.outlineVariant.g, AppTheme.outlineVariant.b, 0.18)
                    }
                }
            }
        }
    }
}
