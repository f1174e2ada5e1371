import QtQuick
import Lunor

// The film browser: the film list with the selection of the shared navigation state,
// the skeleton while the list loads and Retry on an error (emits `retry`). Its host
// drives `vodsState`.
Item {
    id: root
    signal retry()
    readonly property alias vodsState: state
    readonly property real rowHeight: 56

    VodsState { id: state }
    VodListModel { id: films }

    ShimmerLoading {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        visible: !VodProvider.isLoaded && !VodProvider.hasError
        count: 10
    }
    Column {
        anchors.centerIn: parent
        spacing: 16
        visible: VodProvider.hasError || (VodProvider.isLoaded && films.count === 0)
        StyledText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: VodProvider.hasError ? "Could not load films" : "No films"
            textStyle: AppType.bodyStyle(15, 700)
        }
        SwButton {
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Retry"
            icon: "refresh"
            onTap: root.retry()
        }
    }
    ListView {
        id: list
        objectName: "filmList"
        anchors.fill: parent
        anchors.margins: 8
        visible: films.count > 0
        model: films
        clip: true
        reuseItems: true
        currentIndex: Controller.selectedVodIndex
        highlightFollowsCurrentItem: false
        onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
        delegate: Rectangle {
            required property int index
            required property string name
            required property string logo
            readonly property bool selected: index === Controller.selectedVodIndex
            width: ListView.view.width
            height: root.rowHeight - 4
            radius: 12
            color: selected ? Qt.rgba(1, 0x8A / 255, 0x65 / 255, 0.18) : AppTheme.card
            border.width: selected && Controller.currentFocusNode === 0 ? 2 : 0
            border.color: "#FF8A65"
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                spacing: 12
                AppNetworkImage {
                    width: 32; height: 44; radius: 6
                    anchors.verticalCenter: parent.verticalCenter
                    url: logo
                    placeholderIcon: "movie"
                }
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: name
                    elide: Text.ElideRight
                    width: root.width - 100
                    textStyle: AppType.bodyStyle(14, selected ? 800 : 600)
                }
            }
        }
    }
}
