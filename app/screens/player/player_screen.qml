import QtQuick
import Lunor

// The full-screen player: the picture at the bottom, the top bar with the title, the
// typed channel digits, and the aspect-ratio panel. Its behaviour is PlayerState; the
// three key layers forward their keys to it and take the focus it names.
Item {
    id: root
    property string url
    property string name
    property int resumeAt: -1
    readonly property alias playerState: state
    readonly property alias videoState: picture.videoState

    PlayerState {
        id: state
        url: root.url
        name: root.name
        resumeAt: root.resumeAt
        video: picture.videoState
    }

    // The layer that holds the focus follows the state (a panel opens or closes).
    readonly property int focusLayer: state.focusLayer
    onFocusLayerChanged: takeFocus()

    function takeFocus() {
        const nodes = [videoNode, menuNode, aspectNode]
        nodes[state.focusLayer].forceActiveFocus()
    }
    Component.onCompleted: takeFocus()

    VideoScreenAndroid {
        id: picture
        anchors.fill: parent
        url: root.url
        resumeAt: root.resumeAt
    }

    // Key layers: siblings, so a key one leaves unhandled never reaches another.
    FocusScope {
        id: videoNode
        objectName: "playerFocusNode"
        anchors.fill: parent
        Keys.onPressed: (e) => { e.accepted = state.handleQuickKey(e, true, 0) }
        Keys.onReleased: (e) => { e.accepted = state.handleQuickKey(e, false, 0) }
    }
    FocusScope {
        id: menuNode
        objectName: "menuFocusNode"
        Keys.onPressed: (e) => { e.accepted = state.handleQuickKey(e, true, 1) }
        Keys.onReleased: (e) => { e.accepted = state.handleQuickKey(e, false, 1) }
    }
    FocusScope {
        id: aspectNode
        objectName: "aspectRatiosFocusNode"
        Keys.onPressed: (e) => { e.accepted = state.handleQuickKey(e, true, 2) }
        Keys.onReleased: (e) => { e.accepted = state.handleQuickKey(e, false, 2) }
    }

    // Top bar: the title now playing.
    Rectangle {
        objectName: "topBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 88
        visible: state.controlsVisible
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#CC000000" }
            GradientStop { position: 1.0; color: "#00000000" }
        }
        StyledText {
            anchors { left: parent.left; leftMargin: 32; verticalCenter: parent.verticalCenter }
            text: state.currentName
            textStyle: AppType.headingStyle(24, "white")
            elide: Text.ElideRight
            width: parent.width - 64
        }
    }

    // The channel number being typed.
    Rectangle {
        objectName: "zapDigits"
        anchors { right: parent.right; top: parent.top; margins: 32 }
        visible: state.zapDigits.length > 0
        width: digitsText.implicitWidth + 40
        height: digitsText.implicitHeight + 20
        radius: AppTheme.cardRadius
        color: "#CC000000"
        StyledText {
            id: digitsText
            anchors.centerIn: parent
            text: "CH " + state.zapDigits
            textStyle: AppType.headingStyle(32, "white")
        }
    }

    // The volume card.
    Rectangle {
        objectName: "volumeCard"
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 64 }
        visible: state.showVolumeOverlay
        width: 240
        height: 56
        radius: AppTheme.cardRadius
        color: "#CC000000"
        StyledText {
            anchors.centerIn: parent
            text: state.muted ? "Muted" : "Volume " + Math.round(state.volume * 100) + "%"
            textStyle: AppType.bodyStyle(18, 600, "white")
        }
    }

    // The aspect-ratio panel: the presets, the key cursor marked.
    Rectangle {
        objectName: "aspectRatioPanel"
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: 320
        visible: state.aspectRatiosOpen
        color: "#E6101014"
        Column {
            anchors { fill: parent; margins: 24 }
            spacing: 8
            Repeater {
                model: AspectRatioProvider.labels
                delegate: Rectangle {
                    required property int index
                    required property string modelData
                    width: parent.width
                    height: 44
                    radius: AppTheme.buttonRadius
                    color: index === state.aspectRatioCursor ? AppTheme.primary : "transparent"
                    StyledText {
                        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                        text: modelData
                        textStyle: AppType.bodyStyle(16, 600, "white")
                    }
                }
            }
        }
    }
}
