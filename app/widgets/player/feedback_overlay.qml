import QtQuick
import Lunor

// The feedback card of volume and brightness: icon, caption, a bar and the percent.
Rectangle {
    id: root
    property string icon
    property string label
    property real value: 0
    property int percent: 0
    readonly property real barWidth: Responsive.pick(Responsive.deviceClass, 140,
                                                     {"phone": 100, "phoneLarge": 100, "tv": 180})
    width: content.implicitWidth + 40
    height: content.implicitHeight + 28
    radius: 16
    color: AppTheme.feedbackCard

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 12
        MaterialIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 24
            color: AppTheme.primary
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textStyle: AppType.bodyStyle(14, 600, AppTheme.onBackground)
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: root.barWidth
            height: 4
            radius: 2
            color: AppTheme.feedbackTrack
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, root.value))
                height: parent.height
                radius: 2
                color: AppTheme.primary
            }
        }
        StyledText {
            objectName: "feedbackPercent"
            anchors.verticalCenter: parent.verticalCenter
            text: root.percent + "%"
            textStyle: AppType.monoStyle(AppTheme.onBackground, 13)
        }
    }
}
