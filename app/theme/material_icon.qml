import QtQuick
import Lunor

// One icon of the "Material Icons" font, by its ligature name ("cloud_off", ...).
Text {
    property string name
    property real size: 18

    text: name
    font.family: "Material Icons"
    font.pixelSize: Math.max(1, Math.round(size))
    color: AppTheme.icon
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}
