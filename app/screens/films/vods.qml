import QtQuick
import Lunor

// The film browser (stand-in until the film catalogue lands).
Item {
    StyledText {
        anchors.centerIn: parent
        text: "Films"
        textStyle: AppType.bodyStyle(16, 600, AppTheme.muted)
    }
}
