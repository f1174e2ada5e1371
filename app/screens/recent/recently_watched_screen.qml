import QtQuick
import QtQuick.Controls
import Lunor

// The watch history in day buckets; a swipe from the end edge removes an entry, CLEAR
// removes them all, a tap or the select key plays an entry again.
FocusScope {
    id: root
    objectName: "recentlyWatchedScreen"
    focus: true
    readonly property alias historyState: screenState
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale

    RecentlyWatchedScreenState {
        id: screenState
    }

    CinemaBackdrop {
        anchors.fill: parent
        focus: true

        ScreenHeader {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            title: "Recently Watched"
            kicker: "HISTORY"
            icon: "history"
            accent: AppTheme.tertiary
            subtitle: screenState.subtitle
            HeaderTextAction {
                objectName: "historyClear"
                visible: screenState.count > 0
                label: "CLEAR"
                accent: AppTheme.error
                onTap: screenState.clear()
            }
        }

        Column {
            objectName: "historyEmpty"
            anchors.centerIn: parent
            visible: screenState.count === 0
            spacing: root.unit * 2
            MaterialIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "history"; size: root.fs * 64; color: AppTheme.emptyStateIcon }
            StyledText { anchors.horizontalCenter: parent.horizontalCenter; text: "No Watch History"; textStyle: AppType.headingStyle(root.fs * 16) }
            StyledText { anchors.horizontalCenter: parent.horizontalCenter; text: "Channels you watch will appear here"; textStyle: AppType.bodyStyle(root.fs * 12, 500, AppTheme.faint) }
        }

        ListView {
            id: list
            objectName: "historyList"
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: root.unit * 4
            visible: screenState.count > 0
            focus: true
            clip: true
            keyNavigationEnabled: true
            boundsBehavior: Flickable.DragAndOvershootBounds
            footer: Item { width: 1; height: root.unit * 10 }
            model: screenState.rows
            delegate: Loader {
                width: ListView.view.width
                focus: ListView.isCurrentItem
                sourceComponent: modelData.header ? headerRow : entryRow
                property var entry: modelData
                property int rowIndex: index
            }
        }

        Component {
            id: headerRow
            Item {
                readonly property var entry: parent ? parent.entry : ({})
                width: parent ? parent.width : 0
                height: root.fs * 34
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    spacing: root.unit * 2
                    StyledText {
                        id: label
                        objectName: "historyBucket"
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.label.toUpperCase()
                        textStyle: AppType.labelStyle(root.fs * 10, 900, AppTheme.muted)
                    }
                    Rectangle { anchors.verticalCenter: parent.verticalCenter; height: 1; width: parent.width - label.width - chip.width - 2 * parent.spacing; color: AppTheme.outlineVariant }
                    Rectangle {
                        id: chip
                        anchors.verticalCenter: parent.verticalCenter
                        width: countText.implicitWidth + 14; height: countText.implicitHeight + 6; radius: height / 2
                        color: AppTheme.countChipFill
                        StyledText { id: countText; anchors.centerIn: parent; text: entry.count; textStyle: AppType.labelStyle(root.fs * 9, 800, AppTheme.muted) }
                    }
                }
            }
        }

        Component {
            id: entryRow
            SwipeDelegate {
                id: swipe
                readonly property var entry: parent ? parent.entry : ({})
                objectName: "historyRow_" + entry.index
                width: parent ? parent.width : 0
                height: root.fs * 60
                focusPolicy: Qt.StrongFocus
                focus: true
                padding: 0
                background: Rectangle {
                    radius: 10
                    color: swipe.activeFocus ? Qt.rgba(AppTheme.secondary.r, AppTheme.secondary.g, AppTheme.secondary.b, 0.12) : "transparent"
                    border.width: swipe.activeFocus ? 1.5 : 0
                    border.color: AppTheme.secondary
                }
                swipe.left: null
                swipe.right: Rectangle {
                    width: parent.width
                    height: parent.height
                    color: AppTheme.error
                    MaterialIcon { anchors.right: parent.right; anchors.rightMargin: 20; anchors.verticalCenter: parent.verticalCenter; name: "delete"; size: 22; color: AppTheme.onBackground }
                }
                swipe.onCompleted: screenState.removeAt(entry.index)
                onClicked: screenState.replay(entry.index)
                Keys.onPressed: (e) => { if (RemoteKeys.activates(e)) { e.accepted = true; screenState.replay(entry.index) } }
                contentItem: Row {
                    spacing: root.unit * 3
                    leftPadding: root.unit * 2
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 56; height: 36; radius: 6
                        color: AppTheme.card
                        clip: true
                        Image {
                            id: picture
                            anchors.fill: parent
                            source: entry.img
                            asynchronous: true
                            fillMode: Image.PreserveAspectCrop
                            visible: status === Image.Ready
                        }
                        MaterialIcon { anchors.centerIn: parent; visible: picture.status !== Image.Ready; name: entry.live ? "live_tv" : "movie"; size: 18; color: AppTheme.faint }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: swipe.width - 56 - root.fs * 40 - 3 * root.unit * 3
                        spacing: 4
                        StyledText {
                            objectName: "historyName"
                            width: parent.width
                            text: entry.name
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textStyle: AppType.bodyStyle(root.fs * 13, 700)
                        }
                        Row {
                            spacing: root.unit * 2
                            Rectangle {
                                width: badge.implicitWidth + 10; height: badge.implicitHeight + 4; radius: 4
                                color: entry.live ? Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, 0.18) : Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.18)
                                StyledText { id: badge; anchors.centerIn: parent; text: entry.live ? "LIVE" : "VOD"; textStyle: AppType.labelStyle(root.fs * 8.5, 900, entry.live ? AppTheme.error : AppTheme.primary) }
                            }
                            StyledText { text: entry.ago; textStyle: AppType.bodyStyle(root.fs * 11, 500, AppTheme.faint) }
                        }
                    }
                    MaterialIcon { anchors.verticalCenter: parent.verticalCenter; name: "play_circle"; size: root.fs * 24; color: AppTheme.primary }
                }
            }
        }
    }
}
