import QtQuick
import QtQuick.Window
import Lunor

// The film detail sheet: a drag handle with "Close", then the detail pane of one film,
// without key focus. Its actions close the sheet with {action, filmId}; the browser that
// opened it plays after the sheet has gone. A related tile shows that film instead.
FocusScope {
    id: root
    objectName: "vodSheet"
    property string filmId
    property QtObject browser
    focus: true
    readonly property real windowW: root.Window.width > 0 ? root.Window.width : Responsive.width
    readonly property real windowH: root.Window.height > 0 ? root.Window.height : Responsive.height
    width: Math.min(680, windowW)
    height: Math.min(handle.height + pane.contentHeight, windowH * 0.85)

    function close(action) {
        Navigator.closeRouteOf(root, action ? { "action": action, "filmId": root.filmId } : undefined)
    }
    Keys.onPressed: (e) => { if (RemoteKeys.isBack(e)) { e.accepted = true; root.close("") } }

    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: -24
        radius: 22
        color: AppTheme.surface
        border.color: AppTheme.glassTint
    }
    Item {
        id: handle
        width: parent.width
        height: 44
        Rectangle { anchors.centerIn: parent; width: 40; height: 4; radius: 2; color: AppTheme.sheetHandle }
        GlassIconButton {
            objectName: "vodSheetClose"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            icon: "close"
            tooltip: "Close"
            onTap: root.close("")
        }
        DragHandler {
            id: drag
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            onActiveChanged: if (!active && translation.y > 80) root.close("")
        }
    }
    VodDetail {
        id: pane
        objectName: "vodSheetPane"
        anchors.top: handle.bottom
        width: parent.width
        height: parent.height - handle.height
        detail: root.browser ? (root.browser.revision, root.browser.detailOfId(root.filmId)) : ({})
        focused: false
        onPlay: root.close("play")
        onResume: root.close("resume")
        onStartOver: root.close("startOver")
        onSelectRelated: (id) => { root.filmId = id; pane.jumpTop() }
    }
}
