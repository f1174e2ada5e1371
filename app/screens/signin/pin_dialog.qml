import QtQuick
import Lunor

// "Channel Locked": the PIN field checks every complete entry; a match closes the
// question with true, a mismatch clears the field. Cancel closes it with false; Back,
// Escape and a tap outside close it without an answer.
FocusScope {
    id: root
    objectName: "pinDialog"
    property string channelName
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: 340
    height: panel.implicitHeight

    PinPromptState {
        id: prompt
        channelName: root.channelName
        onAnswered: (value) => Navigator.closeRouteOf(root, value)
    }

    GlassSurface {
        id: panel
        width: parent.width
        radius: 22
        inset: root.unit * 6
        Column {
            width: root.width - 2 * root.unit * 6
            spacing: root.unit * 3
            MaterialIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "lock"
                size: root.fs * 40
                color: AppTheme.error
            }
            StyledText {
                width: parent.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: "Channel Locked"
                textStyle: AppType.headingStyle(root.fs * 18)
            }
            StyledText {
                objectName: "pinQuestion"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: prompt.question
                textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.caption)
            }
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 180
                height: pinInput.implicitHeight + 16
                TextInput {
                    id: pinInput
                    objectName: "pinField"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    horizontalAlignment: TextInput.AlignHCenter
                    font: AppType.bodyStyle(root.fs * 26, 700).font
                    color: AppTheme.onSurface
                    maximumLength: 4
                    echoMode: TextInput.Password
                    passwordCharacter: "\u2022"
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    focus: true
                    cursorDelegate: Rectangle { width: 2; color: AppTheme.primary; visible: pinInput.cursorVisible }
                    onTextChanged: {
                        if (prompt.entryChanged(text) === PinPromptState.Mismatched)
                            clear()
                    }
                    DirectionalFocus.down: cancelButton
                }
                StyledText {
                    anchors.centerIn: pinInput
                    visible: pinInput.text.length === 0
                    text: "****"
                    textStyle: AppType.bodyStyle(root.fs * 26, 700, AppTheme.placeholder, 0)
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: pinInput.activeFocus ? 2 : 1
                    color: pinInput.activeFocus ? AppTheme.primary : AppTheme.outlineVariant
                }
            }
            Item {
                width: parent.width
                height: cancelButton.height
                Rectangle {
                    id: cancelButton
                    objectName: "pinCancel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: cancelText.implicitWidth + 32
                    height: 36
                    radius: 10
                    color: activeFocus ? AppTheme.primaryTint : "transparent"
                    border.color: activeFocus ? AppTheme.primary : "transparent"
                    activeFocusOnTab: true
                    DirectionalFocus.up: pinInput
                    Keys.onPressed: (e) => {
                        if (RemoteKeys.activates(e)) {
                            e.accepted = true
                            prompt.cancel()
                        }
                    }
                    StyledText {
                        id: cancelText
                        anchors.centerIn: parent
                        text: "Cancel"
                        textStyle: AppType.bodyStyle(root.fs * 14, 600, AppTheme.caption)
                    }
                    TapHandler { onTapped: prompt.cancel() }
                }
            }
        }
    }
}
