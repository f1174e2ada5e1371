import QtQuick
import Lunor

// A hero card button: the activation keys, a tap or a click run `pressed`; Left and
// Right go to the screen first (Left on WATCH NOW steps back, Right on GUIDE steps on)
// and pass on when it did not step. Highlighted: a white outline, scale 1.05.
TvFocusable {
    id: root
    property string icon
    property string label
    property bool primary: false
    property bool watchNow: false
    property var screen
    signal pressed()

    readonly property real fs: Responsive.fsScale
    implicitWidth: row.implicitWidth + 36 * fs
    implicitHeight: 44 * fs
    scale: highlighted || activeFocus ? 1.05 : 1.0
    Behavior on scale { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
    onSelect: root.pressed()
    // The screen decides when a hero button scrolls the page into view.
    scrollsIntoView: false
    Keys.onLeftPressed: (e) => { e.accepted = root.screen ? root.screen.heroKey(e, true, root.watchNow) : false }
    Keys.onRightPressed: (e) => { e.accepted = root.screen ? root.screen.heroKey(e, true, root.watchNow) : false }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        border.width: root.highlighted || root.activeFocus ? 2 : 0
        border.color: AppTheme.onSurface
        color: root.primary ? AppTheme.primary : (root.highlighted ? AppTheme.heroButtonFillHighlighted : AppTheme.heroButtonFill)
        Behavior on color { ColorAnimation { duration: 180 } }
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        MaterialIcon {
            name: root.icon
            size: 18 * root.fs
            color: root.primary ? AppTheme.onPrimary : AppTheme.onSurface
            anchors.verticalCenter: parent.verticalCenter
        }
        StyledText {
            text: root.label
            textStyle: AppType.labelStyle(12 * root.fs, 800, root.primary ? AppTheme.onPrimary : AppTheme.onSurface)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
