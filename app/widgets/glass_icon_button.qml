import QtQuick
import Lunor

// The header's square icon button: focusable, activated by a tap, a click or the
// activation keys; shows `tooltip` while the pointer rests on it.
Item {
    id: root
    property string icon: "arrow_back"
    property string tooltip
    signal tap()

    readonly property bool highlighted: activeFocus || hover.hovered
    implicitWidth: glyph.size + 2 * Responsive.spUnit * 2.5
    implicitHeight: implicitWidth
    activeFocusOnTab: true

    Keys.onPressed: (e) => { if (RemoteKeys.activates(e)) { e.accepted = true; root.tap() } }

    FocusGlow {
        anchors.fill: parent
        focused: root.activeFocus
        radius: 12
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: AppTheme.glassTint
            border.color: AppTheme.glassEdge
            border.width: 0.6
            MaterialIcon {
                id: glyph
                anchors.centerIn: parent
                name: root.icon
                size: Responsive.fsScale * 18
                color: AppTheme.onSurface
            }
        }
    }
    TapHandler { onTapped: root.tap() }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }

    Rectangle {
        visible: hover.hovered && root.tooltip.length > 0
        anchors.top: parent.bottom
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        width: tip.implicitWidth + 16
        height: tip.implicitHeight + 8
        radius: 6
        color: AppTheme.surfaceContainerHighest
        z: 10
        StyledText {
            id: tip
            anchors.centerIn: parent
            text: root.tooltip
            textStyle: AppType.bodyStyle(12)
        }
    }
}
