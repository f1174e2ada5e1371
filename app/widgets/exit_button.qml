import QtQuick
import Lunor

// A button of the exit question: red with a white border and lifted while it holds
// focus, quiet otherwise. The focused answer is always the red one.
Item {
    id: root
    property string label
    property bool autofocus: false
    signal pressed()

    activeFocusOnTab: true
    focus: autofocus
    implicitHeight: Responsive.pick(Responsive.deviceClass, 46, {"tabletLarge": 48, "desktop": 48, "tv": 56})
    scale: activeFocus ? 1.05 : 1.0
    Behavior on scale { NumberAnimation { duration: 120 } }

    Keys.onPressed: (e) => { if (RemoteKeys.activates(e)) { e.accepted = true; root.pressed() } }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.activeFocus ? AppTheme.error : AppTheme.hairline
        border.color: root.activeFocus ? AppTheme.onBackground : AppTheme.glassStroke
        border.width: root.activeFocus ? 2.5 : 1
        StyledText {
            anchors.centerIn: parent
            text: root.label
            textStyle: AppType.bodyStyle(Responsive.fsScale * 14, root.activeFocus ? 800 : 600,
                                         root.activeFocus ? AppTheme.onBackground : AppTheme.muted, 0)
        }
    }
    TapHandler { onTapped: root.pressed() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
