import QtQuick
import Lunor

// A text in one of AppType's styles. Text from outside is always shown as plain text.
Text {
    property var textStyle: AppType.bodyStyle()

    font: textStyle.font
    color: textStyle.color
    lineHeightMode: textStyle.linePixels > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: textStyle.linePixels > 0 ? textStyle.linePixels : 1.0
    textFormat: Text.PlainText
}
