import QtQuick
import Lunor

// The reminders set in the guide, earliest first; a card's red control removes it.
// Cards take no focus (removal is by tap or click).
FocusScope {
    id: root
    objectName: "remindersScreen"
    focus: true
    readonly property alias remindersState: screenState
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale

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
        model: screenState.cards
        delegate: GlassSurface {
            id: card
            objectName: "reminderCard_" + index
            width: ListView.view.width
            height: cardRow.implicitHeight + 2 * inset
            radius: 14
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
                Rectangle {
                    id: remove
                    objectName: "reminderRemove_" + index
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.fs * 36; height: width; radius: 10
                    color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, 0.14)
                    MaterialIcon { anchors.centerIn: parent; name: "close"; size: root.fs * 18; color: AppTheme.error }
                    MouseArea { anchors.fill: parent; onClicked: screenState.remove(index) }
                }
            }
        }
    }
}
