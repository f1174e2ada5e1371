import QtQuick
import Lunor

// The question over a film that has a stored position: "Start over" or "Resume". The
// remote's choice (`selection`: 0 Start over, 1 Resume) carries a white ring.
Rectangle {
    id: root
    property string timeText
    property int selection: 1
    signal resume()
    signal startOver()
    color: AppTheme.barrier

    MouseArea { anchors.fill: parent } // the film beneath takes no taps

    GlassSurface {
        anchors.centerIn: parent
        radius: 22
        inset: 28
        Column {
            spacing: 12
            MaterialIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "history"
                size: 36
                color: AppTheme.primary
            }
            StyledText {
                objectName: "resumeQuestion"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Resume from " + root.timeText + "?"
                textStyle: AppType.headingStyle(17, AppTheme.onBackground)
            }
            StyledText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Or start from the beginning."
                textStyle: AppType.bodyStyle(12, 500, AppTheme.muted)
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16
                Item {
                    objectName: "startOverButton"
                    width: startOverText.implicitWidth + 32
                    height: 46
                    StyledText {
                        id: startOverText
                        anchors.centerIn: parent
                        text: "Start over"
                        textStyle: AppType.bodyStyle(14, 700, AppTheme.onVideoSoft)
                    }
                    Rectangle {
                        anchors { fill: parent; margins: -3 }
                        visible: root.selection === 0
                        radius: 16
                        color: "transparent"
                        border.width: 2.5
                        border.color: AppTheme.onBackground
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.startOver()
                    }
                }
                Item {
                    objectName: "resumeButton"
                    width: resumeButton.implicitWidth
                    height: 46
                    BrandButton {
                        id: resumeButton
                        anchors.fill: parent
                        label: "Resume"
                        icon: "play_arrow"
                        onPressed: root.resume()
                    }
                    Rectangle {
                        anchors { fill: parent; margins: -3 }
                        visible: root.selection === 1
                        radius: 16
                        color: "transparent"
                        border.width: 2.5
                        border.color: AppTheme.onBackground
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.resume()
                    }
                }
            }
        }
    }
}
