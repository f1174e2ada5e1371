import QtQuick
import Lunor

// A four-character PIN field: centred, obscured with "•", hint "****", numeric keys,
// an underline that turns green while focused. The text is never logged. A focus
// scope: focus given to the field (also by a binding that is evaluated again) reaches
// its input instead of stopping on the frame.
FocusScope {
    id: root
    property alias text: input.text
    property alias input: input
    signal edited(string text)
    width: 200
    height: 56

    TextInput {
        id: input
        anchors.fill: parent
        focus: true
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        echoMode: TextInput.Password
        passwordCharacter: "\u2022"
        maximumLength: 4
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        font: AppType.headingStyle(28).font
        color: AppTheme.onSurface
        activeFocusOnTab: enabled
        opacity: enabled ? 1 : 0.4
        onTextEdited: root.edited(text)
        StyledText {
            anchors.fill: parent
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            visible: input.text.length === 0
            text: "****"
            textStyle: AppType.headingStyle(28, AppTheme.hintText)
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: input.activeFocus ? 2 : 1
        color: input.activeFocus ? AppTheme.primary : AppTheme.outline
    }
}
