import QtQuick
import Lunor

// "Channel categories": the entries of the live category picker. The entry of the
// current choice takes focus when the dialog opens and shows a check mark; activating
// an entry closes the dialog with its position. Back, Escape and a tap outside close it
// without an answer. At most 420 wide and 80 % of the window high; the list scrolls.
FocusScope {
    id: root
    objectName: "liveCategoryPicker"
    property var entries: []
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    readonly property real maxHeight: (Window.height > 0 ? Window.height : 720) * 0.8
    width: Math.min(420, (Window.width > 0 ? Window.width : 420) - 2 * unit * 4)
    height: Math.min(panel.implicitHeight, maxHeight)

    Rectangle {
        id: panel
        anchors.fill: parent
        implicitHeight: heading.height + list.contentHeight + 3 * root.unit * 4
        radius: AppTheme.dialogRadius
        color: AppTheme.card
        border.color: AppTheme.divider

        StyledText {
            id: heading
            x: root.unit * 4
            y: root.unit * 4
            width: parent.width - 2 * root.unit * 4
            text: "Channel categories"
            textStyle: AppType.headingStyle(root.fs * 18)
        }

        ListView {
            id: list
            objectName: "liveCategoryList"
            x: root.unit * 2
            y: heading.y + heading.height + root.unit * 3
            width: parent.width - 2 * root.unit * 2
            height: parent.height - y - root.unit * 3
            clip: true
            focus: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.entries
            keyNavigationEnabled: false
            currentIndex: -1
            delegate: TvFocusable {
                id: entry
                objectName: "liveCategoryEntry" + index
                required property var modelData
                required property int index
                readonly property bool current: modelData.current
                width: ListView.view.width
                height: root.unit * 12
                autofocus: current
                onSelect: Navigator.closeRouteOf(root, index)
                Component.onCompleted: if (current) { forceActiveFocus(); list.positionViewAtIndex(index, ListView.Contain) }

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 2
                    radius: 10
                    color: entry.highlighted || entry.activeFocus ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.12) : "transparent"
                    border.width: entry.highlighted || entry.activeFocus ? 2 : 0
                    border.color: AppTheme.primary
                }
                StyledText {
                    anchors.left: parent.left
                    anchors.leftMargin: root.unit * 3
                    anchors.right: check.left
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    text: entry.modelData.label
                    textStyle: AppType.bodyStyle(root.fs * 15, entry.current ? 700 : 500,
                                                 entry.current ? AppTheme.primary : AppTheme.onSurface)
                }
                MaterialIcon {
                    id: check
                    objectName: entry.current ? "liveCategoryCheck" : ""
                    anchors.right: parent.right
                    anchors.rightMargin: root.unit * 3
                    anchors.verticalCenter: parent.verticalCenter
                    name: "check_circle"
                    size: root.fs * 20
                    color: AppTheme.primary
                    visible: entry.current
                }
            }
        }
    }
}
