import QtQuick
import QtQuick.Window
import Lunor

// The reminders set in the guide, earliest first; a card's red control removes it (a
// tap, a click or select on it). The cards take no focus; the red controls do, so the
// arrows go from one to the next.
FocusScope {
    id: root
    objectName: "remindersScreen"
    focus: true
    readonly property alias remindersState: screenState
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale

    // The card whose red control held the focus last. Every change of the list builds
    // the cards anew; when the focus fell with the old ones (to the screen, the list or
    // a card), the control at the same place (or the last one) takes it again.
    property int removeFocus: -1
    function restoreRemoveFocus() {
        const f = Window.activeFocusItem
        const fell = f === root || f === list || (f !== null && f.parent === list.contentItem)
        if (removeFocus < 0 || !fell || list.count === 0)
            return
        const card = list.itemAtIndex(Math.min(removeFocus, list.count - 1))
        if (card)
            card.removeControl.forceActiveFocus()
    }

    RemindersScreenState {
        id: screenState
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.surface }
            GradientStop { position: 1; color: AppTheme.scaffold }
        }
    }

    ScreenHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Reminders"
        kicker: "SCHEDULED"
        icon: "notifications_active"
        accent: AppTheme.secondary
        subtitle: screenState.subtitle
    }

    Column {
        objectName: "remindersEmpty"
        anchors.centerIn: parent
        visible: screenState.count === 0
        spacing: root.unit * 2
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.fs * 64; height: width; radius: 16
            color: AppTheme.card
            MaterialIcon { anchors.centerIn: parent; name: "notifications_none"; size: root.fs * 32; color: AppTheme.faint }
        }
        StyledText { anchors.horizontalCenter: parent.horizontalCenter; text: "No reminders set"; textStyle: AppType.headingStyle(root.fs * 16) }
        StyledText { anchors.horizontalCenter: parent.horizontalCenter; text: "Set reminders from the EPG Guide"; textStyle: AppType.bodyStyle(root.fs * 12, 500, AppTheme.faint) }
    }

    ListView {
        id: list
        objectName: "remindersList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: root.unit * 4
        spacing: root.unit * 2
        clip: true
        visible: screenState.count > 0
        // The arrows move between the red controls, not the list's own current card.
        keyNavigationEnabled: false
        model: screenState.cards
        onModelChanged: Qt.callLater(root.restoreRemoveFocus)
        delegate: GlassSurface {
            id: card
            objectName: "reminderCard_" + index
            width: ListView.view.width
            height: cardRow.implicitHeight + 2 * inset
            radius: 14
            readonly property Item removeControl: remove
            inset: root.unit * 3
            readonly property bool past: modelData.past
            // Inside the surface's content holder, which is already inset.
            Row {
                id: cardRow
                width: card.width - 2 * card.inset
                spacing: root.unit * 3
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.fs * 40; height: width; radius: 10
                    color: past ? AppTheme.pastTileFill : Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.16)
                    MaterialIcon {
                        anchors.centerIn: parent
                        name: past ? "notifications_off" : "alarm"
                        size: root.fs * 20
                        color: past ? AppTheme.faint : AppTheme.primary
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x - remove.width - parent.spacing
                    spacing: 3
                    StyledText {
                        objectName: "reminderTitle"
                        width: parent.width
                        text: modelData.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textStyle: AppType.bodyStyle(root.fs * 14, 800, past ? AppTheme.faint : AppTheme.onSurface)
                    }
                    Row {
                        spacing: root.unit * 2
                        StyledText {
                            text: modelData.channel
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textStyle: AppType.bodyStyle(root.fs * 12, 500, AppTheme.muted)
                        }
                        StyledText {
                            text: modelData.time
                            textStyle: AppType.monoStyle(past ? AppTheme.faint : AppTheme.secondary, root.fs * 12)
                        }
                    }
                }
                TvFocusable {
                    id: remove
                    objectName: "reminderRemove_" + index
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.fs * 36; height: width
                    onSelect: screenState.remove(index)
                    onActiveFocusChanged: if (activeFocus) root.removeFocus = index
                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, remove.highlighted ? 0.32 : 0.14)
                        border.width: remove.highlighted ? 1.5 : 0
                        border.color: AppTheme.error
                        MaterialIcon { anchors.centerIn: parent; name: "close"; size: root.fs * 18; color: AppTheme.error }
                    }
                }
            }
        }
    }
}
