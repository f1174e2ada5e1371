import QtQuick
import Lunor

// The header bar of secondary screens: back button, accent badge, accent bar, kicker,
// title, optional subtitle and trailing actions. Without an onBack handler the back
// button closes the current screen when it can.
Item {
    id: root
    property string title
    property string kicker
    property string subtitle
    property string icon: "tv"
    property color accent: AppTheme.primary
    property bool hasBack: false
    default property alias actions: actionRow.data
    signal back()

    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    implicitHeight: row.implicitHeight + 2 * unit * 3.5

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(AppTheme.scaffold.r, AppTheme.scaffold.g, AppTheme.scaffold.b, 0.95) }
            GradientStop { position: 1; color: Qt.rgba(AppTheme.scaffold.r, AppTheme.scaffold.g, AppTheme.scaffold.b, 0.55) }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 0.6
        color: AppTheme.hairline
    }

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: root.unit * 5
        anchors.rightMargin: root.unit * 5
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        GlassIconButton {
            objectName: "headerBack"
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_back"
            tooltip: "Back"
            onTap: root.hasBack ? root.back() : Navigator.maybePop()
        }
        Item { width: root.unit * 2.5; height: 1 }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: badgeIcon.size + 2 * root.unit * 2.5
            height: width
            radius: 12
            color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.13)
            border.color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.35)
            border.width: 0.8
            BoxShadow {
                anchors.fill: parent
                anchors.margins: -14
                z: -1
                blur: 14
                radius: 12
                color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.25)
            }
            MaterialIcon {
                id: badgeIcon
                anchors.centerIn: parent
                name: root.icon
                size: root.fs * 18
                color: root.accent
            }
        }
        Item { width: root.unit * 3; height: 1 }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 3
            height: root.fs * (root.subtitle.length > 0 ? 40 : 32)
            radius: 2
            gradient: Gradient {
                GradientStop { position: 0; color: root.accent }
                GradientStop { position: 1; color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.2) }
            }
        }
        Item { width: root.unit * 2.5; height: 1 }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - x - (actionRow.children.length > 0 ? actionRow.width + root.unit * 2 : 0)
            StyledText {
                width: parent.width
                text: root.kicker
                textStyle: AppType.labelStyle(root.fs * 9.5, 900, root.accent)
                elide: Text.ElideRight
            }
            StyledText {
                objectName: "headerTitle"
                width: parent.width
                text: root.title
                textStyle: AppType.headingStyle(root.fs * (Responsive.deviceClass <= 1 ? 20 : 24), AppTheme.onSurface, 800)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            StyledText {
                visible: root.subtitle.length > 0
                width: parent.width
                text: root.subtitle
                textStyle: AppType.bodyStyle(root.fs * 11, 500, AppTheme.faint)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: root.unit * 5
        anchors.verticalCenter: parent.verticalCenter
        spacing: root.unit * 1.5
    }
}
