import QtQuick
import Lunor

// The programme column of the selected channel: the day chips when its entries span two
// days or more, then the programmes of the chosen day, opening with the programme on air
// second from the top.
FocusScope {
    id: root
    objectName: "guideProgrammeColumn"
    property EpgGuideState guide
    signal leaveLeft()
    readonly property real fs: Responsive.fsScale
    readonly property real unit: Responsive.spUnit

    function liveItem() {
        return guide.liveProgrammeIndex >= 0 ? list.itemAtIndex(guide.liveProgrammeIndex) : null
    }
    function focusLive() {
        list.currentIndex = guide.liveProgrammeIndex
        list.forceActiveFocus()
    }

    Column {
        anchors.centerIn: parent
        visible: !root.guide.selectedHasEpg
        spacing: root.unit * 2
        MaterialIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "event_busy"; size: root.fs * 40; color: AppTheme.faint }
        StyledText {
            objectName: "guideNoProgrammes"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No program data for " + root.guide.selectedName
            textStyle: AppType.bodyStyle(root.fs * 13, 600, AppTheme.faint)
        }
    }

    Row {
        id: chips
        objectName: "guideDayChips"
        x: root.unit * 3
        y: root.unit * 2
        spacing: root.unit * 1.5
        visible: root.guide.days.length >= 2
        height: visible ? implicitHeight : 0
        Repeater {
            id: chipRepeater
            model: root.guide.days
            TvFocusable {
                objectName: "guideDayChip_" + index
                width: chipText.implicitWidth + 24
                height: chipText.implicitHeight + 12
                onSelect: root.guide.selectDayAt(index)
                KeyNavigation.down: list
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: modelData.selected ? AppTheme.primary : AppTheme.dayChipFill
                    border.width: parent.activeFocus ? 1.5 : 0
                    border.color: AppTheme.secondary
                }
                StyledText {
                    id: chipText
                    anchors.centerIn: parent
                    text: modelData.label
                    textStyle: AppType.labelStyle(root.fs * 10, 800, modelData.selected ? AppTheme.onBackground : AppTheme.muted)
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "guideProgrammeList"
        anchors.top: chips.bottom
        anchors.topMargin: root.unit * 2
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: root.unit * 2
        anchors.rightMargin: root.unit * 2
        visible: root.guide.selectedHasEpg
        clip: true
        focus: true
        model: root.guide.programmes
        keyNavigationEnabled: true
        highlightMoveDuration: 0
        currentIndex: -1
        delegate: GuideProgrammeRow {
            objectName: "guideProgrammeRow_" + index
            width: ListView.view.width
            height: implicitHeight
            title: model.title
            startText: model.startText
            stopText: model.stopText
            phase: model.phase
            progress: model.progress
            catchupIcon: model.catchupIcon
            hasBell: model.hasBell
            bellOn: model.bellOn
            focus: ListView.isCurrentItem
            onSelect: root.guide.selectProgramme(index)
            onBellTapped: root.guide.tapBell(index)
        }
        Keys.onLeftPressed: (e) => { e.accepted = true; root.leaveLeft() }
        Keys.onUpPressed: (e) => {
            if (currentIndex <= 0 && chips.visible && chipRepeater.count > 0) {
                chipRepeater.itemAt(0).forceActiveFocus()
                e.accepted = true
            } else {
                e.accepted = false
            }
        }
        function placeOnAir() {
            positionViewAtIndex(root.guide.programmeScrollTarget, ListView.Beginning)
        }
        Connections {
            target: root.guide
            function onProgrammeGenerationChanged() { Qt.callLater(list.placeOnAir) }
        }
        Component.onCompleted: Qt.callLater(placeOnAir)
    }
}
