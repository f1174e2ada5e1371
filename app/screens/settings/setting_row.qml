import QtQuick
import Lunor

// One settings row: icon, title over subtitle, and a chevron (a tile) or a switch (a
// toggle). Activating the row runs `select`; tapping the switch runs `toggled` with the
// new value, as activating a toggle row does with the negated value.
TvFocusable {
    id: root
    property string icon
    property string title
    property string subtitle
    property bool toggle: false
    property bool checked: false
    signal toggled(bool value)
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale

    width: parent ? parent.width : 400
    height: Math.max(Responsive.tv ? 48 : 0, texts.implicitHeight + root.unit * 7)
    onSelect: root.toggle ? root.toggled(!root.checked) : undefined

    GlassSurface {
        anchors.fill: parent
        radius: 14
        fill: root.highlighted ? Qt.tint(AppTheme.card, Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.18))
                               : AppTheme.glassFill
        borderColor: root.highlighted ? AppTheme.primary : AppTheme.hairline
        borderWidth: root.highlighted ? 2 : 1
    }
    MaterialIcon {
        id: glyph
        anchors.left: parent.left
        anchors.leftMargin: root.unit * 4
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: root.fs * 20
        color: AppTheme.primary
    }
    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: root.unit * 3
        anchors.right: trailing.left
        anchors.rightMargin: root.unit * 3
        anchors.verticalCenter: parent.verticalCenter
        StyledText {
            width: parent.width
            text: root.title
            elide: Text.ElideRight
            textStyle: AppType.bodyStyle(root.fs * 14, 700, AppTheme.onSurface)
        }
        StyledText {
            objectName: "rowSubtitle"
            width: parent.width
            text: root.subtitle
            elide: Text.ElideRight
            textStyle: AppType.bodyStyle(root.fs * 11, 500, AppTheme.caption)
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: root.unit * 4
        anchors.verticalCenter: parent.verticalCenter
        width: root.toggle ? 44 : 20
        height: 24
        MaterialIcon {
            anchors.centerIn: parent
            visible: !root.toggle
            name: "chevron_right"
            size: 20
            color: root.highlighted ? AppTheme.primary : AppTheme.faint
        }
        Rectangle {
            objectName: "rowSwitch"
            visible: root.toggle
            anchors.fill: parent
            radius: height / 2
            color: root.checked ? AppTheme.primary : AppTheme.outline
            Rectangle {
                width: 18; height: 18; radius: 9
                anchors.verticalCenter: parent.verticalCenter
                x: root.checked ? parent.width - width - 3 : 3
                color: AppTheme.onSurface
                Behavior on x { NumberAnimation { duration: 120 } }
            }
            TapHandler { onTapped: root.toggled(!root.checked) }
        }
    }
}
