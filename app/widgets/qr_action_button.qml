import QtQuick
import Lunor

// The shared action button: label in capitals, optional icon, primary (filled) and
// danger (red) variants. Disabled (enabled: false) it shows at half opacity, takes no
// focus and ignores taps and keys. It tracks its own focus (also focus that came by
// touch) and hover.
Item {
    id: root
    property string label
    property string icon
    property bool primary: false
    property bool danger: false
    property bool expand: false
    property bool autofocus: false
    signal pressed()

    readonly property bool hovered: hover.hovered && InputMode.keyboard
    readonly property bool highlighted: enabled && (activeFocus || hovered)
    readonly property var look: FocusKit.actionButtonLook(primary, danger, highlighted, enabled)
    readonly property real unit: Responsive.spUnit

    activeFocusOnTab: enabled
    focus: autofocus
    implicitHeight: Responsive.deviceClass === 5 ? 44 : 46
    implicitWidth: labelText.implicitWidth + 2 * unit * 5
                   + (icon.length > 0 ? Responsive.fsScale * 18 + unit * 2 : 0)
    scale: look.scale
    Behavior on scale { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }

    Keys.onPressed: (e) => { if (RemoteKeys.activates(e)) { e.accepted = true; root.pressed() } }

    BoxShadow {
        anchors.fill: parent
        anchors.margins: -14
        blur: 14
        radius: 14
        color: root.look.glow
        visible: root.highlighted
    }
    GradientRect {
        anchors.fill: parent
        visible: root.look.gradient
        radius: 14
        startColor: AppTheme.secondary
        endColor: AppTheme.primary
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: root.look.gradient ? "transparent" : root.look.fill
        border.color: root.look.border
        border.width: root.look.borderWidth
        Behavior on color { ColorAnimation { duration: 140 } }
        Behavior on border.color { ColorAnimation { duration: 140 } }
    }
    Row {
        id: content
        anchors.centerIn: parent
        width: root.expand ? Math.min(implicitWidth, root.width - 2 * root.unit * 5) : implicitWidth
        spacing: root.icon.length > 0 ? root.unit * 2 : 0
        opacity: root.look.opacity
        MaterialIcon {
            visible: root.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: Responsive.fsScale * 18
            color: root.look.text
        }
        StyledText {
            id: labelText
            objectName: "actionLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.width - 2 * root.unit * 5
                            - (root.icon.length > 0 ? Responsive.fsScale * 18 + root.unit * 2 : 0))
            text: root.label.toUpperCase()
            textStyle: AppType.bodyStyle(Responsive.fsScale * 12.5, 800, root.look.text, 0)
            font.letterSpacing: 1.2
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    TapHandler {
        enabled: root.enabled
        onTapped: root.pressed()
    }
    HoverHandler {
        id: hover
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
