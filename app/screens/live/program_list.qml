import QtQuick
import Lunor

// The selected channel's guide entries (ProgramListState): the entry on air with its
// "ON NOW" pill, past entries dimmed, the Home browser's cursor while its focus zone is
// the programme column, catch-up badges, and a tap into catch-up. "No EPG data" when
// there are no entries.
Item {
    id: root
    objectName: "programList"
    property ProgramListState programs
    readonly property real fs: Responsive.fsScale
    readonly property real unit: Responsive.spUnit
    readonly property real rowHeight: Math.round(fs * 62)
    property real entry: 0
    property bool entryStarted: false

    Column {
        anchors.centerIn: parent
        spacing: root.unit * 2
        visible: !root.programs || root.programs.count === 0
        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "event_busy"
            size: root.fs * 36
            color: AppTheme.faint
        }
        StyledText {
            objectName: "noEpgData"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No EPG data"
            textStyle: AppType.bodyStyle(root.fs * 14, 600, AppTheme.muted)
        }
    }

    ListView {
        id: list
        objectName: "programListView"
        anchors.fill: parent
        clip: true
        visible: root.programs && root.programs.count > 0
        model: root.programs
        boundsBehavior: Flickable.StopAtBounds
        onCountChanged: if (count > 0 && !root.entryStarted) { root.entryStarted = true; entryAnim.start() }
        delegate: Item {
            id: row
            required property int index
            required property string time
            required property string title
            required property bool live
            required property bool cursor
            required property bool past
            required property int catchupKind
            objectName: "programRow" + index
            width: ListView.view.width
            height: root.rowHeight
            readonly property var interval: root.entryStarted && root.programs ? root.programs.entryInterval(index) : []
            readonly property real shown: interval.length === 2
                ? 1 - Math.pow(1 - Math.max(0, Math.min(1, (root.entry - interval[0]) / (interval[1] - interval[0]))), 3)
                : 1
            opacity: shown
            transform: Translate { y: (1 - row.shown) * row.height * 0.15 }

            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: 10
                color: row.cursor ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.18)
                     : row.live ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.10)
                     : "transparent"
                Behavior on color { ColorAnimation { duration: 160 } }
            }
            Rectangle {
                id: marker
                x: root.unit * 2
                anchors.verticalCenter: parent.verticalCenter
                width: row.live ? 3 : 1
                height: parent.height * 0.6
                radius: 1.5
                color: row.live ? AppTheme.secondary : (row.past ? AppTheme.progressTrack : AppTheme.timeMarker)
            }
            StyledText {
                id: timeText
                x: marker.x + root.unit * 3
                width: root.fs * 52
                anchors.verticalCenter: parent.verticalCenter
                text: row.time
                textStyle: AppType.monoStyle(row.live ? AppTheme.secondary : row.past ? AppTheme.faint : AppTheme.muted,
                                             root.fs * 13, row.live ? 800 : 600)
            }
            StyledText {
                id: titleText
                anchors.left: timeText.right
                anchors.leftMargin: root.unit * 2
                anchors.right: badge.left
                anchors.rightMargin: root.unit * 2
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: row.title
                textStyle: AppType.bodyStyle(root.fs * 14, row.live ? 800 : 500,
                                             row.past ? AppTheme.faint : AppTheme.onSurface)
            }
            CatchupBadge {
                id: badge
                objectName: "programBadge" + row.index
                anchors.right: onNow.left
                anchors.rightMargin: root.unit * 2
                anchors.verticalCenter: parent.verticalCenter
                kind: root.programs && root.programs.hasChannel ? row.catchupKind : 0
                size: root.fs * 16
            }
            Rectangle {
                id: onNow
                objectName: row.live ? "onNowPill" : ""
                anchors.right: parent.right
                anchors.rightMargin: row.live ? root.unit * 3 : 0
                anchors.verticalCenter: parent.verticalCenter
                visible: row.live
                width: row.live ? onNowText.implicitWidth + root.unit * 3 : 0
                height: onNowText.implicitHeight + root.unit
                radius: height / 2
                color: AppTheme.error
                StyledText {
                    id: onNowText
                    anchors.centerIn: parent
                    text: "ON NOW"
                    textStyle: AppType.labelStyle(root.fs * 10, 800, AppTheme.onBackground)
                }
            }
            TapHandler {
                enabled: root.programs && root.programs.hasChannel && row.catchupKind !== 0
                onTapped: root.programs.tap(row.index)
            }
        }
    }

    NumberAnimation {
        id: entryAnim
        target: root
        property: "entry"
        from: 0
        to: 1
        duration: 600
    }

    // Where the list stands after a new configuration or a move of the Home browser's
    // cursor: decided by the state, after the frame that lays the rows out.
    function decideScroll() {
        if (!root.programs || list.count === 0)
            return
        const cursor = Controller.scrolledProgramIndex
        let cursorVisible = false
        if (cursor >= 0 && cursor < list.count) {
            const top = cursor * root.rowHeight
            cursorVisible = top >= list.contentY - 1 && top < list.contentY + list.height
        }
        const target = root.programs.scrollTarget(cursorVisible)
        if (target >= 0)
            list.positionViewAtIndex(target, ListView.Beginning)
    }
    Connections {
        target: root.programs
        function onScrollRequested() { Qt.callLater(root.decideScroll) }
    }
    Component.onCompleted: Qt.callLater(root.decideScroll)
}
