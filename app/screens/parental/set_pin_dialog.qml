import QtQuick
import Lunor

// "Set PIN" then "Confirm PIN": closes with the chosen four characters; Cancel, a tap
// outside, Back or Escape close it without a PIN. SetPinDialogState decides.
FocusScope {
    id: root
    objectName: "setPinDialog"
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: 360
    height: panel.implicitHeight

    SetPinDialogState {
        id: dialog
        onConfirmFocusRequested: Qt.callLater(() => confirmField.input.forceActiveFocus())
        onPinSet: (pin) => Navigator.closeRouteOf(root, pin)
        onChanged: {
            if (firstField.text !== dialog.firstText) firstField.text = dialog.firstText
            if (confirmField.text !== dialog.confirmText) confirmField.text = dialog.confirmText
        }
    }

    GlassSurface {
        id: panel
        width: parent.width
        radius: 22
        inset: root.unit * 5
        Column {
            width: root.width - 2 * root.unit * 5
            spacing: root.unit * 3
            MaterialIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: dialog.step === 0 ? "lock_outline" : "check_circle"
                size: root.fs * 32
                color: dialog.step === 0 ? AppTheme.tertiary : AppTheme.primary
            }
            StyledText {
                objectName: "setPinTitle"
                width: parent.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: dialog.step === 0 ? "Set PIN" : "Confirm PIN"
                textStyle: AppType.headingStyle(root.fs * 18)
            }
            StyledText {
                width: parent.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: dialog.step === 0 ? "Choose a 4-digit PIN" : "Re-enter the same 4-digit PIN"
                textStyle: AppType.bodyStyle(root.fs * 12, 500, AppTheme.muted)
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: root.unit
                Repeater {
                    model: 2
                    Rectangle {
                        width: index <= dialog.step ? root.unit * 4 : root.unit * 2
                        height: root.unit * 2
                        radius: height / 2
                        color: index <= dialog.step ? AppTheme.primary : AppTheme.outline
                        Behavior on width { NumberAnimation { duration: 180 } }
                    }
                }
            }
            PinField {
                id: firstField
                objectName: "setPinFirst"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: dialog.step === 0
                focus: dialog.step === 0
                onEdited: (text) => dialog.firstText = text
                Component.onCompleted: input.forceActiveFocus()
            }
            PinField {
                id: confirmField
                objectName: "setPinConfirm"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: dialog.step === 1
                onEdited: (text) => dialog.confirmText = text
            }
            StyledText {
                objectName: "setPinError"
                width: parent.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                visible: dialog.step === 1 && dialog.error.length > 0
                text: dialog.error
                textStyle: AppType.bodyStyle(root.fs * 12, 600, AppTheme.error)
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: root.unit * 2
                QrActionButton {
                    objectName: "setPinBack"
                    visible: dialog.step === 1
                    label: "Back"
                    onPressed: {
                        dialog.back()
                        firstField.input.forceActiveFocus()
                    }
                }
                QrActionButton {
                    objectName: "setPinCancel"
                    label: "Cancel"
                    onPressed: Navigator.closeRouteOf(root)
                }
            }
        }
    }
}
