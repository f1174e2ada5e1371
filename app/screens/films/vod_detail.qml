import QtQuick
import QtQuick.Window
import Lunor

// One film in full: poster, name, category chips, the watched line, Play or Resume and
// Start over, the "MORE LIKE THIS" rail and the description. `detail` comes from
// VodsState.detailAt; the focus indexes are the browser's (the pane only draws them).
Flickable {
    id: root
    property var detail: ({})
    property bool focused: false
    property int zone: 0
    property int actionIndex: 0
    property int relatedIndex: 0
    signal play()
    signal resume()
    signal startOver()
    signal selectRelated(string id)

    readonly property real fs: Responsive.fsScale
    readonly property real unit: Responsive.spUnit
    readonly property real screenH: root.Window.height > 0 ? root.Window.height : Responsive.height
    readonly property real posterH: screenH * (Responsive.landscape ? 0.32 : 0.20)
    readonly property real tileW: Responsive.deviceClass <= 1 ? 84 : (Responsive.deviceClass <= 3 ? 100 : 110)
    readonly property real gap: unit * 2.5
    readonly property var related: detail && detail.related ? detail.related : []
    readonly property bool hasResume: !!(detail && detail.hasResume)

    contentWidth: width
    contentHeight: body.height + unit * 8
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    function scrollBy(delta, ms) {
        scroll.to = Math.max(0, Math.min(contentY + delta, Math.max(0, contentHeight - height)))
        scroll.duration = ms
        scroll.easing.type = Easing.OutQuad
        scroll.restart()
    }
    function jumpTop() { scroll.stop(); contentY = 0 }
    function bringIntoView(item) {
        const y = item.mapToItem(body, 0, 0).y
        scroll.to = Math.max(0, Math.min(y - height * 0.4, Math.max(0, contentHeight - height)))
        scroll.duration = 220
        scroll.easing.type = Easing.OutCubic
        scroll.restart()
    }
    NumberAnimation { id: scroll; target: root; property: "contentY" }
    NumberAnimation { id: railScroll; target: rail; property: "contentX"; duration: 180; easing.type: Easing.OutCubic }

    onRelatedIndexChanged: {
        if (!focused || rail.count === 0)
            return
        const step = tileW + gap
        railScroll.to = Math.max(0, Math.min(relatedIndex * step - step, Math.max(0, rail.contentWidth - rail.width)))
        railScroll.restart()
    }
    onZoneChanged: {
        if (!focused)
            return
        Qt.callLater(function() {
            if (root.zone === 0) { scroll.to = 0; scroll.duration = 220; scroll.easing.type = Easing.OutCubic; scroll.restart() }
            else if (root.zone === 1 && moreLabel.visible) root.bringIntoView(moreLabel)
            else if (root.zone === 2) root.bringIntoView(descriptionBox)
        })
    }

    component ActionButton: Rectangle {
        id: button
        property string label
        property string icon
        property bool primary
        property bool lit
        signal tapped()
        height: 40
        width: buttonRow.implicitWidth + 32
        radius: 20
        color: primary ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, lit ? 1 : 0.88)
                       : (lit ? AppTheme.glassTintLit : AppTheme.glassTint)
        border.width: lit ? 2 : 0
        border.color: AppTheme.onBackground
        Behavior on color { ColorAnimation { duration: 160 } }
        readonly property color ink: primary ? AppTheme.inkOnLight : AppTheme.onBackground
        Row {
            id: buttonRow
            anchors.centerIn: parent
            spacing: 6
            MaterialIcon { name: button.icon; size: 18; color: button.ink; anchors.verticalCenter: parent.verticalCenter }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                textStyle: AppType.bodyStyle(root.fs * 13, 800, button.ink)
            }
        }
        TapHandler { onTapped: button.tapped() }
    }

    Column {
        id: body
        x: root.unit * 4
        width: root.width - root.unit * 8
        spacing: root.unit * 4

        Row {
            spacing: root.unit * 4
            width: parent.width
            AppNetworkImage {
                id: poster
                objectName: "vodDetailPoster"
                width: root.posterH * 2 / 3
                height: root.posterH
                url: root.detail ? (root.detail.logo || "") : ""
                radius: 12
                placeholderIcon: "movie"
            }
            Column {
                width: parent.width - poster.width - root.unit * 4
                spacing: root.unit * 2
                StyledText {
                    objectName: "vodDetailName"
                    width: parent.width
                    text: root.detail ? (root.detail.name || "") : ""
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textStyle: AppType.headingStyle(root.fs * 22)
                }
                Flow {
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: root.detail && root.detail.chips ? root.detail.chips : []
                        Rectangle {
                            required property string modelData
                            height: 22
                            width: chipText.implicitWidth + 16
                            radius: 11
                            color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
                            StyledText {
                                id: chipText
                                anchors.centerIn: parent
                                text: modelData
                                textStyle: AppType.labelStyle(root.fs * 10, 700, AppTheme.primary)
                            }
                        }
                    }
                }
                Column {
                    visible: root.detail && root.detail.progress >= 0
                    width: parent.width
                    spacing: 4
                    Rectangle {
                        width: parent.width
                        height: 4
                        radius: 2
                        color: AppTheme.progressTrackStrong
                        Rectangle { width: parent.width * Math.max(0, root.detail.progress || 0); height: parent.height; radius: 2; color: AppTheme.primary }
                    }
                    StyledText {
                        objectName: "vodWatchedLine"
                        text: root.detail ? (root.detail.watchedLine || "") : ""
                        textStyle: AppType.bodyStyle(root.fs * 12, 600, AppTheme.muted)
                    }
                }
                Flow {
                    width: parent.width
                    spacing: 10
                    ActionButton {
                        objectName: root.hasResume ? "vodResume" : "vodPlay"
                        primary: true
                        icon: "play_arrow"
                        label: root.hasResume ? root.detail.resumeLabel : "Play"
                        lit: root.focused && root.zone === 0 && (!root.hasResume || root.actionIndex === 0)
                        onTapped: root.hasResume ? root.resume() : root.play()
                    }
                    ActionButton {
                        objectName: "vodStartOver"
                        visible: root.hasResume
                        primary: false
                        icon: "replay"
                        label: "Start over"
                        lit: root.focused && root.zone === 0 && root.actionIndex === 1
                        onTapped: root.startOver()
                    }
                }
            }
        }

        StyledText {
            id: moreLabel
            visible: root.related.length > 0
            text: "MORE LIKE THIS"
            textStyle: AppType.labelStyle(root.fs * 11, 900, AppTheme.muted)
        }
        ListView {
            id: rail
            objectName: "vodRelatedRail"
            visible: root.related.length > 0
            width: parent.width
            height: visible ? root.tileW * 1.5 + 36 : 0
            orientation: ListView.Horizontal
            spacing: root.gap
            clip: true
            model: root.related
            delegate: Column {
                id: tile
                required property var modelData
                required property int index
                objectName: "vodRelated_" + index
                width: root.tileW
                spacing: 4
                readonly property bool lit: root.focused && root.zone === 1 && root.relatedIndex === index
                Rectangle {
                    width: root.tileW
                    height: root.tileW * 1.5
                    radius: 10
                    color: "transparent"
                    border.width: tile.lit ? 2 : 0
                    border.color: AppTheme.primary
                    AppNetworkImage {
                        anchors.fill: parent
                        anchors.margins: tile.lit ? 2 : 0
                        url: tile.modelData.logo || ""
                        radius: 9
                        placeholderIcon: "movie"
                    }
                    TapHandler { onTapped: root.selectRelated(tile.modelData.id) }
                }
                StyledText {
                    width: root.tileW
                    text: tile.modelData.name || ""
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textStyle: AppType.labelStyle(root.fs * 10, 700, tile.lit ? AppTheme.onBackground : AppTheme.muted)
                }
            }
        }

        Rectangle {
            id: descriptionBox
            objectName: "vodDescription"
            readonly property bool lit: root.focused && root.zone === 2
            width: parent.width
            height: description.implicitHeight + 32
            radius: 12
            color: lit ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.10) : AppTheme.panelFill
            border.width: lit ? 1 : 0
            border.color: AppTheme.primary
            Behavior on color { ColorAnimation { duration: 160 } }
            StyledText {
                id: description
                x: 16
                y: 16
                width: parent.width - 32
                wrapMode: Text.Wrap
                // (Not named `body`: the page's column has that id, and ids win.)
                readonly property string plot: root.detail ? (root.detail.description || "") : ""
                text: plot.length > 0 ? plot : "No description available."
                textStyle: AppType.bodyStyle(root.fs * 14, 500, plot.length > 0 ? AppTheme.onSurface : AppTheme.muted)
                lineHeight: 1.6
                lineHeightMode: Text.ProportionalHeight
            }
        }
    }
}
