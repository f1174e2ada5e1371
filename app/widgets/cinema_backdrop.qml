import QtQuick
import Lunor

// The full-screen background of every screen: a dark diagonal gradient, a green glow
// past the top left corner, a blue one past the bottom right corner and faint
// horizontal hairlines every 80 px. The screen's content goes on top. It is a focus
// scope, so a screen built on it keeps the focus where its content put it.
FocusScope {
    id: root
    default property alias content: holder.data

    Item {
        id: backdrop
        anchors.fill: parent
        layer.enabled: true

        GradientRect {
            anchors.fill: parent
            direction: GradientRect.Diagonal
            startColor: AppTheme.surface
            endColor: AppTheme.scaffold
        }
        RadialGlow {
            x: -140
            y: -160
            width: 420
            height: 420
            color: AppTheme.backdropGlow
        }
        RadialGlow {
            x: root.width + 180 - width
            y: root.height + 200 - height
            width: 480
            height: 480
            color: AppTheme.backdropGlowCool
        }
    }
    Item {
        anchors.fill: parent
        layer.enabled: true
        Repeater {
            model: FocusKit.hairlineCount(root.height)
            Rectangle {
                required property int index
                y: index * 80
                width: root.width
                height: 1
                color: AppTheme.backdropLine
            }
        }
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
