import QtQuick
import Lunor

// The one-button alert: a red information badge, the title, the message and "OK",
// which holds the focus. The select key, Enter, keypad Enter and the arrows never
// get past it; the first one pressed closes it, and only once.
FocusScope {
    id: root
    objectName: "alertDialog"
    focus: true
    property string title
    property string message
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: Responsive.pick(Responsive.deviceClass, 360, {"phone": 320, "phoneLarge": 320, "tablet": 400, "tv": 480})
    height: panel.implicitHeight

    AlertDialogState {
        id: alert
        onCloseRequested: Navigator.closeRouteOf(root)
    }

    GlassSurface {
        id: panel
        width: parent.width
        radius: 22
        inset: root.unit * 6
        Column {
            width: root.width - 2 * root.unit * 6
            spacing: root.unit * 3
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.fs * 28 + 24
                height: width
                radius: 14
                color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, 0.15)
                MaterialIcon {
                    anchors.centerIn: parent
                    name: "info_outline"
                    size: root.fs * 28
                    color: AppTheme.error
                }
            }
            StyledText {
                objectName: "alertTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.title
                textStyle: AppType.headingStyle(root.fs * 18)
            }
            StyledText {
                objectName: "alertMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.message
                textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
            }
            // The key listener around "OK": it holds the focus for the button, which
            // only draws it and answers taps.
            Item {
                id: okKeys
                objectName: "alertOk"
                width: parent.width
                height: okButton.height
                focus: true
                Keys.onPressed: (e) => { e.accepted = alert.handleKeyEvent(e, true) }
                Keys.onReleased: (e) => { e.accepted = alert.handleKeyEvent(e, false) }
                BrandButton {
                    id: okButton
                    width: parent.width
                    label: "OK"
                    buttonHeight: Responsive.pick(Responsive.deviceClass, 48, {"phone": 46, "tablet": 50, "tv": 56})
                    focused: okKeys.activeFocus
                    activeFocusOnTab: false
                    onPressed: alert.activate()
                }
            }
        }
    }
}
