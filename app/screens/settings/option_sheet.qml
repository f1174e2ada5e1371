import QtQuick
import Lunor

// The settings' option sheet: a title and one row per option; the current option has
// the focus when it opens and a check mark. Choosing a row closes the sheet with its
// text; Back, Escape and a tap outside close it without a choice.
FocusScope {
    id: root
    objectName: "optionSheet"
    focus: true
    property string title
    property var options: []
    property string current
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    // The window's width, not the parent's: the sheet host gives no width of its own.
    width: Math.min(560, Window.width > 0 ? Window.width : 560)
    height: panel.implicitHeight + root.unit * 8

    Rectangle {
        id: panel
        anchors.fill: parent
        anchors.margins: root.unit * 4
        implicitHeight: column.implicitHeight + root.unit * 6
        radius: 20
        color: AppTheme.surface
        border.color: AppTheme.outlineVariant
        Column {
            id: column
            x: root.unit * 3
            y: root.unit * 3
            width: parent.width - 2 * x
            spacing: root.unit * 1.5
            StyledText {
                text: root.title
                textStyle: AppType.headingStyle(root.fs * 17)
            }
            Rectangle { width: parent.width; height: 1; color: AppTheme.divider }
            Repeater {
                model: root.options
                TvFocusable {
                    id: option
                    objectName: "option_" + modelData
                    readonly property bool isCurrent: modelData === root.current
                    width: column.width
                    height: root.unit * 12
                    autofocus: isCurrent
                    onSelect: Navigator.closeRouteOf(root, modelData)
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: option.highlighted ? Qt.tint(AppTheme.card, Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.18)) : "transparent"
                        border.color: option.highlighted ? AppTheme.primary : "transparent"
                        border.width: 2
                        Behavior on color { ColorAnimation { duration: 120 } }
                    }
                    StyledText {
                        anchors.left: parent.left
                        anchors.leftMargin: root.unit * 3
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData
                        textStyle: AppType.bodyStyle(root.fs * 14, option.isCurrent ? 800 : 500,
                                                     option.isCurrent ? AppTheme.primary : AppTheme.onSurface)
                    }
                    MaterialIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: root.unit * 3
                        anchors.verticalCenter: parent.verticalCenter
                        visible: option.isCurrent
                        name: "check_circle"
                        size: 20
                        color: AppTheme.primary
                    }
                }
            }
        }
    }
}
