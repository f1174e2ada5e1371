import QtQuick
import Lunor

// The account screen's one-field question: OK and the keyboard's done action answer
// the text as typed (the state decides about blanks), Cancel, a tap outside, Back or
// Escape answer nothing. Down in the field moves to the buttons.
FocusScope {
    id: root
    objectName: "accountAskDialog"
    focus: true
    property string title
    property string hint
    property bool obscure: false
    property string helper
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    width: 400
    height: panel.implicitHeight

    GlassSurface {
        id: panel
        width: parent.width
        radius: 20
        inset: root.unit * 5
        Column {
            width: root.width - 2 * root.unit * 5
            spacing: root.unit * 3
            StyledText {
                width: parent.width
                wrapMode: Text.WordWrap
                text: root.title
                textStyle: AppType.headingStyle(root.fs * 17)
            }
            Rectangle {
                width: parent.width
                height: 48
                radius: 12
                color: AppTheme.card
                border.color: field.activeFocus ? AppTheme.primary : AppTheme.outlineVariant
                border.width: field.activeFocus ? 1.5 : 1
                TextInput {
                    id: field
                    objectName: "askField"
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    verticalAlignment: TextInput.AlignVCenter
                    focus: true
                    clip: true
                    echoMode: root.obscure ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "\u2022"
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                      | (root.obscure ? Qt.ImhSensitiveData : 0)
                    font: AppType.bodyStyle(root.fs * 14).font
                    color: AppTheme.onSurface
                    onAccepted: Navigator.closeRouteOf(root, text)
                    DirectionalFocus.down: ok
                    Component.onCompleted: forceActiveFocus()
                    StyledText {
                        anchors.fill: parent
                        verticalAlignment: Text.AlignVCenter
                        visible: field.text.length === 0
                        text: root.hint
                        textStyle: AppType.bodyStyle(root.fs * 14, 500, AppTheme.hintText)
                    }
                }
            }
            StyledText {
                width: parent.width
                visible: root.helper.length > 0
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                text: root.helper
                textStyle: AppType.bodyStyle(root.fs * 11, 500, AppTheme.caption)
            }
            Row {
                width: parent.width
                spacing: root.unit * 3
                QrActionButton {
                    id: cancel
                    objectName: "askCancel"
                    width: (parent.width - parent.spacing) / 2
                    label: "Cancel"
                    icon: "close"
                    expand: true
                    onPressed: Navigator.closeRouteOf(root)
                    DirectionalFocus.right: ok
                    DirectionalFocus.up: field
                }
                QrActionButton {
                    id: ok
                    objectName: "askOk"
                    width: (parent.width - parent.spacing) / 2
                    label: "OK"
                    icon: "check"
                    primary: true
                    expand: true
                    onPressed: Navigator.closeRouteOf(root, field.text)
                    DirectionalFocus.left: cancel
                    DirectionalFocus.up: field
                }
            }
        }
    }
}
