import QtQuick
import Lunor

// One programme of the guide's programme column: marker, start over end time, title
// (at most two lines), the progress bar and "ON NOW" on air, the catch-up badge and, for
// upcoming programmes, the reminder bell.
TvFocusable {
    id: root
    property string title
    property string startText
    property string stopText
    property string phase
    property real progress
    property string catchupIcon
    property bool hasBell
    property bool bellOn
    signal bellTapped()

    readonly property bool onAir: phase === "live"
    readonly property bool ended: phase === "ended"
    readonly property real fs: Responsive.fsScale
    implicitHeight: Math.max(body.implicitHeight + 20, 64)

    Rectangle {
        anchors.fill: parent
        anchors.margins: 3
        radius: 12
        color: root.onAir ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.12)
                          : root.ended ? "transparent" : AppTheme.programmeRowFill
        border.width: root.activeFocus ? 1.5 : root.onAir ? 1 : 0
        border.color: root.activeFocus ? AppTheme.secondary : AppTheme.primary
        Behavior on color { ColorAnimation { duration: 160 } }
    }
    Row {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: root.onAir ? 4 : 2
            height: 34
            radius: 2
            color: root.onAir ? AppTheme.secondary : AppTheme.outline
            opacity: root.ended ? 0.5 : 1
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: root.fs * 46
            StyledText {
                text: root.startText
                textStyle: AppType.monoStyle(root.onAir ? AppTheme.secondary : AppTheme.muted, root.fs * 12,
                                             root.onAir ? 800 : 600)
            }
            StyledText {
                text: root.stopText
                textStyle: AppType.monoStyle(AppTheme.faint, root.fs * 10.5)
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - badges.width - parent.spacing
            spacing: 4
            StyledText {
                objectName: "guideProgrammeTitle"
                width: parent.width
                text: root.title
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textStyle: AppType.bodyStyle(root.fs * 13, 700, root.ended ? AppTheme.faint : AppTheme.onSurface)
            }
            Rectangle {
                visible: root.onAir
                width: parent.width
                height: 3
                radius: 2
                color: AppTheme.outlineVariant
                Rectangle {
                    width: parent.width * root.progress
                    height: parent.height
                    radius: 2
                    color: AppTheme.secondary
                }
            }
        }
        Row {
            id: badges
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Rectangle {
                visible: root.onAir
                anchors.verticalCenter: parent.verticalCenter
                width: onNow.implicitWidth + 12
                height: onNow.implicitHeight + 6
                radius: 6
                color: AppTheme.error
                StyledText {
                    id: onNow
                    objectName: "guideOnNow"
                    anchors.centerIn: parent
                    text: "ON NOW"
                    textStyle: AppType.labelStyle(root.fs * 9, 900, AppTheme.onBackground)
                }
            }
            MaterialIcon {
                visible: root.catchupIcon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: root.catchupIcon
                size: root.fs * 18
                color: AppTheme.tertiary
            }
            Rectangle {
                id: bell
                objectName: "guideBell"
                visible: root.hasBell
                anchors.verticalCenter: parent.verticalCenter
                width: root.fs * 30
                height: width
                radius: width / 2
                color: root.bellOn ? AppTheme.primary : "transparent"
                border.width: root.bellOn ? 0 : 1
                border.color: AppTheme.outline
                MaterialIcon {
                    anchors.centerIn: parent
                    name: root.bellOn ? "notifications_active" : "notifications_none"
                    size: root.fs * 16
                    color: root.bellOn ? AppTheme.onPrimary : AppTheme.muted
                }
                MouseArea { anchors.fill: parent; onClicked: root.bellTapped() }
            }
        }
    }
}
