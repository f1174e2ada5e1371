import QtQuick
import Lunor

// The subscription-expiry notice: "My account" answers true, "Later" false; a tap
// outside, Back or Escape close it without an answer.
FocusScope {
    id: root
    objectName: "expiryNoticeDialog"
    focus: true
    property string heading
    property string text
    property QtObject watcher
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: 400
    height: panel.implicitHeight

    Connections {
        target: root.watcher
        ignoreUnknownSignals: true
        function onFocusMyAccountRequested() {
            if (myAccount.visible && !myAccount.activeFocus)
                myAccount.forceActiveFocus()
        }
    }

    GlassSurface {
        id: panel
        width: parent.width
        radius: 20
        inset: root.unit * 5
        Column {
            width: root.width - 2 * root.unit * 5
            spacing: root.unit * 3
            Row {
                spacing: root.unit * 2
                MaterialIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "event_busy"
                    size: root.fs * 26
                    color: AppTheme.error
                }
                StyledText {
                    objectName: "expiryHeading"
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.width - 2 * root.unit * 5 - root.fs * 26 - root.unit * 2
                    wrapMode: Text.WordWrap
                    text: root.heading
                    textStyle: AppType.headingStyle(root.fs * 17)
                }
            }
            StyledText {
                objectName: "expiryText"
                width: parent.width
                wrapMode: Text.WordWrap
                text: root.text
                textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
            }
            Row {
                width: parent.width
                spacing: root.unit * 3
                QrActionButton {
                    objectName: "expiryLater"
                    width: (parent.width - parent.spacing) / 2
                    label: "Later"
                    icon: "schedule"
                    expand: true
                    onPressed: Navigator.closeRouteOf(root, false)
                }
                QrActionButton {
                    id: myAccount
                    objectName: "expiryMyAccount"
                    width: (parent.width - parent.spacing) / 2
                    label: "My account"
                    icon: "account_circle"
                    primary: true
                    expand: true
                    autofocus: true
                    onPressed: Navigator.closeRouteOf(root, true)
                }
            }
        }
    }
}
