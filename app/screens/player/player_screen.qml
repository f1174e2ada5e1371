import QtQuick
import Lunor

// The full-screen player. Layers from the bottom: the picture (with its own loading,
// error, resume and seek overlays), the feedback card, the paused-behind-live badge,
// the typed channel digits, the rail or film panel, the top bar, the information bar
// (live), the sleep badge, the "More channels" chip (live), the transport bar (film),
// the sleep sheet and the aspect-ratio panel. Its behaviour is PlayerState; the three
// key layers forward their keys to it and take the focus it names. The root is a focus
// scope: a host that gives the screen the focus (a route frame) hands it on to the key
// layer that holds it, never to the root itself.
FocusScope {
    id: root
    property string url
    property string name
    property int resumeAt: -1
    // Delegates and components reach the state as root.playerState: inside them a bare
    // "state" names their own item's state string.
    readonly property alias playerState: state
    readonly property alias videoState: picture.videoState
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    readonly property string deviceClassName: Responsive.deviceClassName(Responsive.deviceClass)
    // The names read "DeviceClass.<member>".
    readonly property bool phone: deviceClassName === "DeviceClass.phone" || deviceClassName === "DeviceClass.phoneLarge"

    PlayerState {
        id: state
        url: root.url
        name: root.name
        resumeAt: root.resumeAt
        video: picture.videoState
        topBarButtons: root.barButtons().length
    }

    // The layer that holds the focus follows the state (a panel opens or closes, the
    // Menu key hands the keys to the top bar); in the top bar, the button under the
    // state's cursor holds it.
    readonly property int focusLayer: state.focusLayer
    readonly property int barCursor: state.topBarCursor
    onFocusLayerChanged: takeFocus()
    onBarCursorChanged: if (state.focusLayer === 3) takeFocus()

    // The bar's buttons from left to right (the phone's overflow button stands for
    // subtitles and picture-in-picture).
    function barButtons() {
        return root.phone ? [backButton, audioButton, muteButton, moreButton, channelsButton]
                          : [backButton, audioButton, muteButton, subtitlesButton, pipButton, channelsButton]
    }
    function focusBarButton() {
        const buttons = barButtons()
        if (state.focusLayer === 3 && buttons.length > 0)
            buttons[Math.min(state.topBarCursor, buttons.length - 1)].forceActiveFocus()
    }
    function takeFocus() {
        // The bar may only now be shown (and enabled): its button takes the focus after.
        if (state.focusLayer === 3) {
            Qt.callLater(focusBarButton)
            return
        }
        const nodes = [videoNode, menuNode, aspectNode]
        nodes[state.focusLayer].forceActiveFocus()
    }
    Component.onCompleted: takeFocus()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.scaffold
    }

    // 1. The picture.
    VideoScreenAndroid {
        id: picture
        anchors.fill: parent
        url: root.url
        resumeAt: root.resumeAt
    }

    // The gestures of the whole screen: tap, double tap (film), vertical drags
    // (brightness left, volume right) and horizontal swipes.
    MouseArea {
        id: gestures
        objectName: "gestureArea"
        anchors.fill: parent
        enabled: !picture.videoState.hasError && picture.videoState.resumePromptAt < 0
        property real startX: 0
        property real startY: 0
        property real lastX: 0
        property real lastY: 0
        property real lastTime: 0
        property real velocity: 0
        property string axis: ""
        readonly property real slop: 12
        onPressed: (m) => {
            startX = m.x; startY = m.y; lastX = m.x; lastY = m.y
            lastTime = Date.now(); velocity = 0; axis = ""
        }
        onPositionChanged: (m) => {
            if (axis === "") {
                const dx = m.x - startX, dy = m.y - startY
                if (Math.abs(dx) < slop && Math.abs(dy) < slop)
                    return
                axis = Math.abs(dy) > Math.abs(dx) ? "v" : "h"
                if (axis === "v")
                    state.startVerticalDrag(startX, width)
            }
            const now = Date.now()
            if (axis === "v") {
                state.updateBrightness(m.y - lastY, height)
            } else if (now > lastTime) {
                velocity = (m.x - lastX) / (now - lastTime) * 1000
            }
            lastX = m.x; lastY = m.y; lastTime = now
        }
        onReleased: {
            if (axis === "v")
                state.endVerticalDrag()
            else if (axis === "h")
                state.onHorizontalDragEnd(velocity)
        }
        onCanceled: {
            if (axis === "v")
                state.endVerticalDrag()
            axis = ""
        }
        onClicked: (m) => {
            if (axis !== "")
                return
            if (state.liveMode) {
                state.toggleControls()
                return
            }
            singleTap.restart()
        }
        onDoubleClicked: (m) => {
            singleTap.stop()
            state.onDoubleTap(m.x, width)
        }
        Timer {
            id: singleTap
            interval: 250
            onTriggered: state.toggleControls()
        }
    }

    // Key layers: siblings, so a key one leaves unhandled never reaches another.
    FocusScope {
        id: videoNode
        objectName: "playerFocusNode"
        anchors.fill: parent
        focus: true
        Keys.onPressed: (e) => { e.accepted = state.handleQuickKey(e, true, 0) }
        Keys.onReleased: (e) => { e.accepted = state.handleQuickKey(e, false, 0) }
    }
    // The rail or film panel's keys and the aspect panel's keys: always in the tree
    // (an item that is not visible cannot take the focus), drawn by the panels below.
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

    // 2. The feedback cards.
    FeedbackOverlay {
        objectName: "brightnessCard"
        anchors.centerIn: parent
        visible: state.showBrightnessOverlay
        icon: "brightness_6"
        label: "Brightness"
        value: state.brightness
        percent: state.brightnessPercent
    }
    FeedbackOverlay {
        objectName: "volumeCard"
        anchors.centerIn: parent
        visible: state.showVolumeOverlay
        icon: state.muted ? "volume_off" : "volume_up"
        label: "Volume"
        value: state.volume
        percent: state.volumePercent
    }

    // 3. Paused behind live.
    Rectangle {
        objectName: "behindLiveBadge"
        anchors { left: parent.left; top: parent.top; leftMargin: root.unit * 3; topMargin: root.unit * 12 }
        visible: state.behindLiveText.length > 0
        width: behindText.implicitWidth + 20
        height: behindText.implicitHeight + 10
        radius: 6
        color: AppTheme.error
        StyledText {
            id: behindText
            anchors.centerIn: parent
            text: state.behindLiveText
            textStyle: AppType.labelStyle(11, 900, AppTheme.onBackground)
        }
    }

    // 4. The channel number being typed.
    Rectangle {
        objectName: "zapDigits"
        anchors { right: parent.right; top: parent.top; margins: 32 }
        visible: state.zapDigits.length > 0
        width: digitsText.implicitWidth + 40
        height: digitsText.implicitHeight + 20
        radius: AppTheme.cardRadius
        color: AppTheme.barrier
        StyledText {
            id: digitsText
            anchors.centerIn: parent
            text: "CH " + state.zapDigits
            textStyle: AppType.monoStyle(AppTheme.onBackground, 32)
        }
    }

    // 5. The rail (live) or the film panel (film) over a dim.
    Item {
        id: panelHost
        objectName: "channelsPanel"
        anchors.fill: parent
        visible: state.channelsOpen
        Rectangle {
            anchors.fill: parent
            color: AppTheme.barrier
            MouseArea {
                id: dim
                anchors.fill: parent
                hoverEnabled: true
                property real lastX: 0
                property real startX: 0
                property bool dragged: false
                onPressed: (m) => { startX = m.x; lastX = m.x; dragged = false; state.bumpChannelsIdle() }
                onPositionChanged: (m) => {
                    state.bumpChannelsIdle()
                    if (!pressed)
                        return
                    // In live mode a horizontal drag scrolls the card list.
                    if (!dragged && Math.abs(m.x - startX) > 12)
                        dragged = true
                    if (dragged && state.liveMode && railLoader.item)
                        railLoader.item.dragBy(m.x - lastX)
                    lastX = m.x
                }
                onWheel: state.bumpChannelsIdle()
                onClicked: if (!dragged) state.closeChannelsFromView()
            }
        }
        // The channel rail (live), made each time it opens.
        Loader {
            id: railLoader
            objectName: "railLoader"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            active: state.channelsOpen && state.liveMode
            // Inside a component, a bare "state" would name the made item's own state
            // string: the player's state is reached through the root.
            sourceComponent: Component {
                PlayerChannelOverlay {
                    player: root.playerState
                    hasError: ListProvider.hasError
                }
            }
        }
        Item {
            anchors.fill: parent
            Column {
                visible: !state.liveMode
                anchors { fill: parent; margins: root.unit * 3; topMargin: root.unit * 10 }
                spacing: root.unit * 2
                Item {
                    width: parent.width
                    height: 44
                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "VOD"
                        textStyle: AppType.headingStyle(20, AppTheme.onBackground)
                    }
                    GlassIconButton {
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        icon: "close"
                        onTap: state.closeChannelsFromView()
                    }
                }
                // Made only while the film panel is open.
                Loader {
                    objectName: "filmPanel"
                    width: parent.width
                    height: parent.height - 44 - root.unit * 2
                    active: state.channelsOpen && !state.liveMode
                    sourceComponent: Component {
                        Vods {
                            onRetry: root.playerState.reloadVods()
                            Component.onCompleted: root.playerState.filmBrowser = vodsState
                        }
                    }
                }
            }
        }
    }

    // 6 and 7. The top shade and the top bar. While it holds the keys (the Menu key),
    // its focused button takes select and the rest goes to the state.
    FocusScope {
        id: topBar
        objectName: "topBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 96
        opacity: state.topBarShown ? 1 : 0
        visible: state.topBarShown || opacity > 0
        enabled: state.topBarShown
        Keys.onPressed: (e) => { e.accepted = state.handleQuickKey(e, true, 3) }
        Keys.onReleased: (e) => { e.accepted = state.handleQuickKey(e, false, 3) }
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: AppTheme.barrier }
                GradientStop { position: 1.0; color: AppTheme.shadeClear }
            }
        }
        Row {
            id: topRow
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: root.unit * 3 }
            spacing: root.unit * 1.5
            readonly property real buttonSize: 44
            GlassIconButton {
                id: backButton
                objectName: "backButton"
                icon: "arrow_back"
                onTap: state.leave()
            }
            // The title pill.
            GlassSurface {
                id: titlePill
                objectName: "titlePill"
                radius: 14
                inset: 10
                width: topRow.width - x - trailing.width - topRow.spacing
                height: 44
                Row {
                    spacing: 8
                    width: titlePill.width - 20
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8; height: 8; radius: 4
                        color: state.liveMode ? AppTheme.error : AppTheme.primary
                    }
                    StyledText {
                        objectName: "titleText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width - 16 - (chip.visible ? chip.width + 8 : 0))
                        text: state.currentName
                        elide: Text.ElideRight
                        textStyle: AppType.bodyStyle(15, 700, AppTheme.onBackground)
                    }
                    Rectangle {
                        id: chip
                        objectName: "qualityChip"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: state.qualityChip.length > 0
                        width: chipText.implicitWidth + 10
                        height: chipText.implicitHeight + 4
                        radius: 4
                        color: "transparent"
                        border.width: 1
                        border.color: AppTheme.primary
                        StyledText {
                            id: chipText
                            anchors.centerIn: parent
                            text: state.qualityChip
                            textStyle: AppType.labelStyle(10, 800, AppTheme.primary)
                        }
                    }
                }
                TapHandler { onTapped: state.toggleMiniEpg() }
            }
            Row {
                id: trailing
                spacing: root.unit * 1.5
                StyledText {
                    objectName: "clock"
                    anchors.verticalCenter: parent.verticalCenter
                    text: state.clockText
                    textStyle: AppType.monoStyle(AppTheme.onBackground, 14)
                }
                GlassIconButton {
                    id: audioButton
                    objectName: "audioButton"
                    icon: "audiotrack"
                    onTap: { state.bumpControlsTimer(); state.showAudioTracks() }
                }
                Item {
                    objectName: "muteButton"
                    width: muteButton.width
                    height: muteButton.height
                    GlassIconButton {
                        id: muteButton
                        icon: state.muted ? "volume_off" : "volume_up"
                        onTap: { state.bumpControlsTimer(); state.toggleMute() }
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: state.muted
                        radius: 12
                        color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b, 0.35)
                    }
                }
                GlassIconButton {
                    id: moreButton
                    objectName: "moreButton"
                    visible: root.phone
                    icon: "more_vert"
                    onTap: { state.bumpControlsTimer(); state.showPhoneOverflowMenu() }
                }
                GlassIconButton {
                    id: subtitlesButton
                    objectName: "subtitlesButton"
                    visible: !root.phone
                    icon: "subtitles"
                    onTap: { state.bumpControlsTimer(); state.showTrackPicker() }
                }
                GlassIconButton {
                    id: pipButton
                    objectName: "pipButton"
                    visible: !root.phone
                    icon: "picture_in_picture_alt"
                    onTap: { state.bumpControlsTimer(); state.tryEnterPip() }
                }
                GlassIconButton {
                    id: channelsButton
                    objectName: "channelsButton"
                    icon: state.channelsOpen ? "close" : "list"
                    onTap: {
                        state.bumpControlsTimer()
                        state.channelsOpen ? state.closeChannelsFromView() : state.openChannelsFromView()
                    }
                }
            }
        }
    }

    // 8. The information bar (live).
    Item {
        id: infoBar
        objectName: "infoBar"
        visible: state.liveMode
        anchors { left: parent.left; right: parent.right }
        height: infoColumn.implicitHeight + root.unit * 6
        y: state.miniEpgVisible ? root.height - height : root.height
        opacity: state.infoBarShown ? 1 : 0
        enabled: state.infoBarShown
        Behavior on y { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 300 } }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: AppTheme.shadeClear }
                GradientStop { position: 1.0; color: AppTheme.scrimStrong }
            }
        }
        TapHandler { onTapped: state.toggleMiniEpg() }
        Row {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: root.unit * 3 }
            spacing: root.unit * 2
            Rectangle {
                anchors.top: parent.top
                width: liveText.implicitWidth + 12
                height: liveText.implicitHeight + 6
                radius: 4
                color: AppTheme.error
                StyledText {
                    id: liveText
                    anchors.centerIn: parent
                    text: "LIVE"
                    textStyle: AppType.labelStyle(11, 900, AppTheme.onBackground)
                }
            }
            Column {
                id: infoColumn
                width: parent.width - x
                spacing: 4
                StyledText {
                    width: parent.width
                    text: state.currentName
                    elide: Text.ElideRight
                    textStyle: AppType.headingStyle(18, AppTheme.onBackground)
                }
                StyledText {
                    objectName: "programTitle"
                    width: parent.width
                    text: state.programTitle.length > 0 ? state.programTitle : "No program info"
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textStyle: AppType.bodyStyle(14, 600, AppTheme.onVideoSoft)
                }
                Row {
                    visible: state.hasProgramTimes
                    spacing: 8
                    StyledText {
                        text: state.programStart
                        textStyle: AppType.monoStyle(AppTheme.muted, 11)
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(320, infoColumn.width - 120)
                        height: 3
                        radius: 1.5
                        color: AppTheme.infoBarTrack
                        Rectangle {
                            width: parent.width * state.programProgress
                            height: parent.height
                            radius: 1.5
                            color: AppTheme.primary
                        }
                    }
                    StyledText {
                        text: state.programEnd
                        textStyle: AppType.monoStyle(AppTheme.muted, 11)
                    }
                }
                StyledText {
                    objectName: "nextTitle"
                    width: parent.width
                    visible: state.nextTitle.length > 0
                    text: "Next: " + state.nextTitle
                    elide: Text.ElideRight
                    textStyle: AppType.bodyStyle(12, 500, AppTheme.muted)
                }
            }
        }
    }

    // 9. The sleep badge.
    Rectangle {
        objectName: "sleepBadge"
        anchors { right: parent.right; top: parent.top; rightMargin: root.unit * 3; topMargin: root.unit * 12 }
        visible: state.sleepMinutesLeft > 0
        opacity: state.sleepBadgeFaded ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 200 } }
        width: sleepRow.implicitWidth + 16
        height: sleepRow.implicitHeight + 8
        radius: 8
        color: AppTheme.barrier
        Row {
            id: sleepRow
            anchors.centerIn: parent
            spacing: 6
            MaterialIcon { name: "bedtime"; size: 16 }
            StyledText {
                objectName: "sleepBadgeText"
                text: state.sleepMinutesLeft + "m"
                textStyle: AppType.monoStyle(AppTheme.onBackground, 12)
            }
        }
        TapHandler { onTapped: state.openSleepSheet() }
    }

    // 10. "More channels" (live).
    Rectangle {
        objectName: "moreChannelsChip"
        visible: state.liveMode && !state.channelsOpen && !state.aspectRatiosOpen && !state.sleepSheetOpen
        opacity: state.moreChipShown ? 1 : 0
        enabled: state.moreChipShown
        Behavior on opacity { NumberAnimation { duration: 200 } }
        anchors { right: parent.right; rightMargin: root.unit * 3 }
        y: (state.infoBarShown ? infoBar.y : root.height) - height - root.unit * 3
        width: chipRow.implicitWidth + 24
        height: chipRow.implicitHeight + 16
        radius: 14
        color: AppTheme.floatingChip
        border.width: 1
        border.color: AppTheme.glassEdge
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 10
            MaterialIcon { anchors.verticalCenter: parent.verticalCenter; name: "grid_view"; size: 22; color: AppTheme.primary }
            Column {
                StyledText { text: "More channels"; textStyle: AppType.bodyStyle(13, 700, AppTheme.onBackground) }
                StyledText { text: "Tap to browse"; textStyle: AppType.labelStyle(10, 500, AppTheme.muted) }
            }
        }
        TapHandler { onTapped: { state.bumpControlsTimer(); state.openChannelsFromView() } }
    }

    // 11. The film transport bar.
    VodBottomBar {
        objectName: "vodBottomBar"
        visible: !state.liveMode && (state.filmBarShown || opacity > 0)
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        video: picture.videoState
        active: state.filmBarActive
        sideInset: root.unit * 3
        opacity: state.filmBarShown ? 1 : 0
        enabled: state.filmBarShown
        Behavior on opacity { NumberAnimation { duration: 200 } }
        onInteraction: state.bumpControlsTimer()
    }

    // 12. The sleep sheet.
    Rectangle {
        objectName: "sleepSheet"
        anchors.fill: parent
        visible: state.sleepSheetOpen
        color: AppTheme.barrier
        MouseArea {
            anchors.fill: parent
            onClicked: state.closeSleepSheet()
        }
        GlassSurface {
            anchors.centerIn: parent
            radius: 22
            inset: 24
            MouseArea { anchors.fill: parent }
            Column {
                spacing: 14
                MaterialIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "bedtime"; size: 28; color: AppTheme.primary }
                StyledText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Sleep Timer"
                    textStyle: AppType.headingStyle(18, AppTheme.onBackground)
                }
                Flow {
                    width: 360
                    spacing: 10
                    Repeater {
                        model: [0, 15, 30, 45, 60, 90, 120]
                        delegate: Rectangle {
                            required property int modelData
                            objectName: "sleepChip" + modelData
                            readonly property bool chosen: modelData > 0 && modelData === root.playerState.sleepMinutesLeft
                            width: 72
                            height: 36
                            radius: 18
                            color: chosen ? AppTheme.primary : AppTheme.glassTint
                            StyledText {
                                anchors.centerIn: parent
                                text: modelData === 0 ? "Off" : modelData + "m"
                                textStyle: AppType.bodyStyle(13, 700, parent.chosen ? AppTheme.inkOnLight : AppTheme.onBackground)
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: root.playerState.startSleepTimer(modelData)
                            }
                        }
                    }
                }
            }
        }
    }

    // 13. A tap beside the aspect panel closes it.
    MouseArea {
        anchors.fill: parent
        visible: state.aspectRatiosOpen
        onClicked: state.closeAspectRatios()
    }

    // 14. The aspect-ratio panel: the chosen preset tinted green, the key cursor ringed.
    Rectangle {
        id: aspectPanel
        objectName: "aspectRatioPanel"
        readonly property real openX: root.width * (root.phone ? 0.4 : (root.deviceClassName === "DeviceClass.tv" ? 0.6 : 0.55))
        x: state.aspectRatiosOpen ? openX : root.width
        width: root.width - openX
        height: root.height
        visible: x < root.width
        color: AppTheme.barrier
        Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
        MouseArea { anchors.fill: parent }
        Column {
            anchors { fill: parent; margins: 24 }
            spacing: 8
            Item {
                width: parent.width
                height: 44
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Aspect Ratio"
                    textStyle: AppType.headingStyle(18, AppTheme.onBackground)
                }
                GlassIconButton {
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    icon: "close"
                    onTap: state.closeAspectRatios()
                }
            }
            Repeater {
                model: AspectRatioProvider.labels
                delegate: Rectangle {
                    required property int index
                    required property string modelData
                    readonly property bool chosen: index === AspectRatioProvider.currentIndex
                    width: parent.width
                    height: 44
                    radius: AppTheme.buttonRadius
                    color: chosen ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.16) : "transparent"
                    border.width: index === root.playerState.aspectRatioCursor ? 2 : (chosen ? 1 : 0)
                    border.color: index === root.playerState.aspectRatioCursor ? AppTheme.onBackground : AppTheme.primary
                    StyledText {
                        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                        text: modelData
                        textStyle: AppType.bodyStyle(15, parent.chosen ? 800 : 600, parent.chosen ? AppTheme.primary : AppTheme.onBackground)
                    }
                    StyledText {
                        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                        text: AspectRatioProvider.descriptions[index] || ""
                        textStyle: AppType.monoStyle(AppTheme.muted, 12)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            AspectRatioProvider.changeCurrentAspectRatio(index)
                            root.playerState.closeAspectRatios()
                        }
                    }
                }
            }
        }
    }

    // The application's own brightness: a dim layer over everything.
    Rectangle {
        objectName: "dimLayer"
        anchors.fill: parent
        color: AppTheme.brightnessDim
        opacity: state.dimLevel
        visible: opacity > 0
    }
}
