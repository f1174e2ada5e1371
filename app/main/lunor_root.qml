import QtQuick

// The root view while the application shell is being put together: the brand on the
// cinema backdrop, so a started window is never an empty one.
Rectangle {
    id: root
    objectName: "lunorRoot"
    width: 1280
    height: 720
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#0B1020" }
        GradientStop { position: 1.0; color: "#05070D" }
    }

    Column {
        anchors.centerIn: parent
        spacing: 16
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Lunor Live"
            textFormat: Text.PlainText
            color: "#FFFFFF"
            font.pixelSize: Math.max(32, root.height / 10)
            font.weight: Font.Bold
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120; height: 4; radius: 2
            color: "#22C55E"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Live TV, films and series"
            textFormat: Text.PlainText
            color: "#9AA4B2"
            font.pixelSize: Math.max(16, root.height / 36)
        }
    }
}
