import QtQuick
import Lunor

// The labelled text field of the sign-in form: the label in capitals above, an icon at
// the start, the theme's field frame (green 1.5 px while `focused`, red 1.2 px with
// `error`), and a soft green glow while the owner reports it focused.
Column {
    id: root
    property alias text: input.text
    property string label
    property string hint
    property string icon
    property bool obscure: false
    property bool focused: false
    property bool error: false
    property alias input: input
    signal submitted(string text)

    spacing: 8

    StyledText {
        text: root.label.toUpperCase()
        textStyle: AppType.labelStyle(11, 700, AppTheme.faint)
    }
    Item {
        width: root.width
        height: Math.max(input.implicitHeight, 20) + 2 * 18

        BoxShadow {
            anchors.fill: parent
            anchors.margins: -24
            blur: 24
            spread: 1
            radius: 14
            color: AppTheme.focusGlow
            opacity: root.focused ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 180 } }
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: AppTheme.card
            border.color: root.error ? AppTheme.error : (root.focused ? AppTheme.primary : AppTheme.outlineVariant)
            border.width: root.error ? 1.2 : (root.focused ? 1.5 : 1)
        }
        MaterialIcon {
            id: glyph
            anchors.left: parent.left
            anchors.leftMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            visible: root.icon.length > 0
            name: root.icon
            size: 20
            color: root.focused ? AppTheme.primary : AppTheme.faint
        }
        TextInput {
            id: input
            anchors.left: glyph.visible ? glyph.right : parent.left
            anchors.leftMargin: glyph.visible ? 12 : 18
            anchors.right: parent.right
            anchors.rightMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            font: AppType.bodyStyle(15, 600).font
            color: AppTheme.onSurface
            selectionColor: AppTheme.focusGlow
            echoMode: root.obscure ? TextInput.Password : TextInput.Normal
            passwordCharacter: "\u2022"
            clip: true
            activeFocusOnTab: true
            cursorDelegate: Rectangle { width: 2; color: AppTheme.primary; visible: input.cursorVisible }
            onAccepted: root.submitted(text)
        }
        StyledText {
            anchors.fill: input
            verticalAlignment: Text.AlignVCenter
            visible: input.text.length === 0
            text: root.hint
            textStyle: AppType.bodyStyle(15, 500, AppTheme.faint, 0)
        }
    }
}
