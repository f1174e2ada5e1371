import QtQuick
import Lunor

// The live channels view of the Home browser: the channel list with the selection of
// the shared navigation state, the skeleton while the list loads, Retry on an error and
// Refresh on an empty list (both emit `refresh`).
Item {
    id: root
    signal refresh()
    readonly property real rowHeight: 56

    ChannelsState { id: state }
    onHeightChanged: state.setVisibleRows(Math.floor(list.height / rowHeight))
    Component.onCompleted: state.setVisibleRows(Math.floor(list.height / rowHeight))

    ChannelListModel { id: channels }

    ShimmerLoading {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        visible: !ListProvider.isLoaded && !ListProvider.hasError
        count: 10
    }
    Column {
        anchors.centerIn: parent
        spacing: 16
        visible: ListProvider.hasError || (ListProvider.isLoaded && channels.count === 0)
        StyledText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: ListProvider.hasError ? "Could not load channels" : "No channels"
            textStyle: AppType.bodyStyle(15, 700)
        }
        SwButton {
            anchors.horizontalCenter: parent.horizontalCenter
            label: ListProvider.hasError ? "Retry" : "Refresh"
            icon: "refresh"
            onTap: root.refresh()
        }
    }
    ListView {
        id: list
        objectName: "channelList"
        anchors.fill: parent
        anchors.margins: 8
        visible: channels.count > 0
        model: channels
        clip: true
        reuseItems: true
        currentIndex: Controller.selectedChannelIndex
        highlightFollowsCurrentItem: false
        onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
        delegate: Rectangle {
            required property int index
            required property string name
            required property string number
            required property string image
            readonly property bool selected: index === Controller.selectedChannelIndex
            width: ListView.view.width
            height: root.rowHeight - 4
            radius: 12
            color: selected ? Qt.rgba(0x76 / 255, 0xB7 / 255, 0x4F / 255, 0.18) : AppTheme.card
            border.width: selected && Controller.currentFocusNode === 0 ? 2 : 0
            border.color: AppTheme.secondary
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                spacing: 12
                StyledText {
                    width: 56
                    anchors.verticalCenter: parent.verticalCenter
                    text: number
                    textStyle: AppType.monoStyle(AppTheme.muted, 13)
                }
                AppNetworkImage {
                    width: 48; height: 32; radius: 6
                    anchors.verticalCenter: parent.verticalCenter
                    url: image
                    fillMode: Image.PreserveAspectFit
                }
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: name
                    elide: Text.ElideRight
                    width: root.width - 200
                    textStyle: AppType.bodyStyle(14, selected ? 800 : 600)
                }
            }
        }
    }
}
