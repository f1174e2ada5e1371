import QtQuick
import Lunor

// The More sheet: quick actions, preferences and the account entries. A chosen entry
// closes the sheet with its choice (a route name, "profile" or "logout"); the close
// button closes it without one. The quick tiles take no keyboard focus: arrows move
// between the close button, the preference tiles, Profile and Log out.
FocusScope {
    id: root
    objectName: "moreSheet"
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    readonly property real maxHeight: Responsive.height * 0.86

    width: Math.min(Responsive.width, 720)
    height: Math.min(content.implicitHeight + header.height + 40, maxHeight)

    function choose(choice) { Navigator.closeRouteOf(root, choice) }

    component SectionTitle: StyledText {
        textStyle: AppType.labelStyle(root.fs * 9, 800, AppTheme.faint)
        topPadding: root.unit * 3
        bottomPadding: root.unit * 1.5
    }

    component QuickTile: Item {
        id: quick
        property var entry
        readonly property color accent: entry.color
        readonly property bool hovered: hover.hovered
        height: root.fs * 18 + 28
        GradientRect {
            anchors.fill: parent
            radius: 16
            direction: GradientRect.Diagonal
            startColor: Qt.rgba(quick.accent.r, quick.accent.g, quick.accent.b, quick.hovered ? 0.26 : 0.14)
            endColor: Qt.rgba(quick.accent.r, quick.accent.g, quick.accent.b, quick.hovered ? 0.08 : 0.04)
            borderColor: Qt.rgba(quick.accent.r, quick.accent.g, quick.accent.b, quick.hovered ? 0.55 : 0.22)
            borderWidth: quick.hovered ? 1.4 : 0.8
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            spacing: root.unit * 2.5
            Rectangle {
                width: root.fs * 18 + 12; height: width; radius: 10
                color: Qt.rgba(quick.accent.r, quick.accent.g, quick.accent.b, 0.18)
                MaterialIcon { anchors.centerIn: parent; name: quick.entry.icon; size: root.fs * 18; color: quick.accent }
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                text: quick.entry.label
                textStyle: AppType.bodyStyle(root.fs * 13, 700)
            }
        }
        TapHandler { onTapped: root.choose(quick.entry.choice) }
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    }

    component ListTile: TvFocusable {
        id: tile
        property var entry
        readonly property color accent: entry.color
        width: parent ? parent.width : 0
        height: root.fs * 16 + 28
        onSelect: root.choose(tile.entry.choice)
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: tile.highlighted ? AppTheme.hairline : "transparent"
            border.width: tile.focusShown ? 1.5 : 0
            border.color: Qt.rgba(tile.accent.r, tile.accent.g, tile.accent.b, 0.6)
        }
        Rectangle {
            id: badge
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            width: root.fs * 16 + 12; height: width; radius: 9
            color: Qt.rgba(tile.accent.r, tile.accent.g, tile.accent.b, 0.12)
            MaterialIcon { anchors.centerIn: parent; name: tile.entry.icon; size: root.fs * 16; color: tile.accent }
        }
        StyledText {
            anchors { left: badge.right; leftMargin: root.unit * 3; right: chevron.left; verticalCenter: parent.verticalCenter }
            text: tile.entry.label
            elide: Text.ElideRight
            textStyle: AppType.bodyStyle(root.fs * 14, 600)
        }
        MaterialIcon {
            id: chevron
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            name: "chevron_right"
            size: root.fs * 16
            color: AppTheme.dimIcon
        }
    }

    // The sheet itself.
    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: -24 // square bottom corners
        radius: 24
        gradient: Gradient {
            GradientStop { position: 0.0; color: AppTheme.sheetTop }
            GradientStop { position: 1.0; color: AppTheme.sheetBottom }
        }
        border.width: 0.6
        border.color: Qt.rgba(AppTheme.outlineVariant.r, AppTheme.outlineVariant.g, AppTheme.outlineVariant.b, 0.6)
    }

    Column {
        id: header
        width: parent.width
        topPadding: 10
        spacing: 10
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44; height: 4; radius: 2
            color: AppTheme.dimIcon
            DragHandler {
                id: drag
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                onActiveChanged: if (!active && translation.y > 60) root.choose("")
            }
        }
        Item {
            width: parent.width
            height: titleColumn.implicitHeight
            GradientRect {
                x: root.unit * 5
                anchors.verticalCenter: parent.verticalCenter
                width: 3; height: root.fs * 22; radius: 2
                direction: GradientRect.Vertical
                startColor: AppTheme.secondary; endColor: AppTheme.primaryDeep
            }
            Column {
                id: titleColumn
                x: root.unit * 5 + 12
                StyledText { text: "MENU"; textStyle: AppType.labelStyle(root.fs * 9, 700, AppTheme.secondary) }
                StyledText { text: "More"; textStyle: AppType.headingStyle(root.fs * 20, AppTheme.onBackground, 800) }
            }
            TvFocusable {
                id: closeButton
                objectName: "moreClose"
                anchors { right: parent.right; rightMargin: root.unit * 5; verticalCenter: parent.verticalCenter }
                width: root.fs * 18 + 18; height: width
                onSelect: root.choose("")
                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: AppTheme.surfaceContainerHighest
                    border.width: closeButton.focusShown ? 1.5 : 1
                    border.color: closeButton.focusShown ? AppTheme.secondary : Qt.rgba(AppTheme.outlineVariant.r, AppTheme.outlineVariant.g, AppTheme.outlineVariant.b, 0.7)
                    MaterialIcon { anchors.centerIn: parent; name: "close"; size: root.fs * 18; color: AppTheme.muted }
                }
            }
        }
        Rectangle {
            x: root.unit * 5
            width: parent.width - 2 * x
            height: 0.6
            color: AppTheme.outlineVariant
        }
    }

    Flickable {
        id: scroller
        objectName: "moreScroll"
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        anchors.leftMargin: root.unit * 5
        anchors.rightMargin: root.unit * 5
        clip: true
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.DragAndOvershootBounds
        Column {
            id: content
            width: scroller.width
            bottomPadding: 16
            SectionTitle { text: "QUICK ACTIONS" }
            Grid {
                width: parent.width
                columns: 2
                spacing: 10
                Repeater {
                    model: MoreMenuEntries.quickEntries
                    QuickTile {
                        required property var modelData
                        objectName: "quick" + modelData.label
                        entry: modelData
                        width: (content.width - 10) / 2
                    }
                }
            }
            SectionTitle { text: "PREFERENCES" }
            Repeater {
                model: MoreMenuEntries.preferenceEntries
                ListTile {
                    required property var modelData
                    objectName: "pref" + modelData.label.replace(/ /g, "")
                    entry: modelData
                }
            }
            SectionTitle { text: "ACCOUNT" }
            ListTile { objectName: "moreProfile"; entry: MoreMenuEntries.profileEntry }
            Item { width: 1; height: 8 }
            TvFocusable {
                id: logoutRow
                objectName: "moreLogout"
                width: parent.width
                height: root.fs * 18 + 26
                onSelect: root.choose(MoreMenuEntries.logoutEntry.choice)
                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, logoutRow.highlighted ? 0.16 : 0.08)
                    border.width: logoutRow.focusShown ? 2 : 1
                    border.color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, logoutRow.focusShown ? 0.9 : 0.35)
                    Row {
                        anchors.centerIn: parent
                        spacing: 10
                        MaterialIcon { name: "logout"; size: root.fs * 18; color: AppTheme.error; anchors.verticalCenter: parent.verticalCenter }
                        StyledText { text: "Log out"; textStyle: AppType.bodyStyle(root.fs * 14, 700, AppTheme.error); anchors.verticalCenter: parent.verticalCenter }
                        MaterialIcon { name: "arrow_forward"; size: root.fs * 16; color: AppTheme.error; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
        }
    }
}
