import QtQuick
import Lunor

// The phone channel preview: the channel's video at the top (16:9), then its header,
// comment, related channels and its guide by day. Its behaviour is ChannelPreviewState.
FocusScope {
    id: root
    objectName: "channelPreview"
    property int index: -1
    property string channelId
    property string channelTitle
    focus: true
    readonly property real fs: Responsive.fsScale
    readonly property real unit: Responsive.spUnit
    readonly property alias previewState: st

    ChannelPreviewState {
        id: st
        index: root.index
        channelId: root.channelId
        viewWidth: root.width
        viewHeight: root.height
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.scaffold
    }

    Flickable {
        id: page
        visible: !st.blackPage
        anchors.fill: parent
        contentHeight: body.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: page.width
            spacing: root.unit * 3

            // The video area.
            Rectangle {
                id: videoArea
                objectName: "previewVideoArea"
                width: parent.width
                height: width * 9 / 16
                color: AppTheme.scaffold

                VideoView {
                    objectName: "previewVideo"
                    anchors.fill: parent
                    visible: !st.failed && st.player !== null
                    engine: st.player
                }
                BusyIndicatorRing {
                    objectName: "previewSpinner"
                    anchors.centerIn: parent
                    visible: !st.failed && (st.loading || st.player === null)
                    size: 28
                    color: AppTheme.primary
                }
                Column {
                    objectName: "previewExpired"
                    visible: st.failed && st.expired
                    anchors.centerIn: parent
                    spacing: root.unit * 2
                    MaterialIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "event_busy"
                        size: root.fs * 30
                        color: AppTheme.error
                    }
                    StyledText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Your subscription has expired"
                        textStyle: AppType.bodyStyle(root.fs * 14, 600)
                    }
                    QrActionButton {
                        anchors.horizontalCenter: parent.horizontalCenter
                        label: "VIEW SUBSCRIPTION"
                        icon: "workspace_premium"
                        primary: true
                        onPressed: st.openSubscription()
                    }
                }
                StyledText {
                    objectName: "previewUnavailable"
                    visible: st.failed && !st.expired
                    anchors.centerIn: parent
                    text: "Stream unavailable"
                    textStyle: AppType.bodyStyle(root.fs * 14, 600, AppTheme.muted)
                }

                GlassIconButton {
                    objectName: "previewBack"
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.margins: root.unit * 2
                    icon: "arrow_back"
                    tooltip: "Back"
                    onTap: st.goBack()
                }
                GlassIconButton {
                    objectName: "previewMute"
                    visible: st.showsMute
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: root.unit * 2
                    icon: st.muted ? "volume_off" : "volume_up"
                    tooltip: st.muted ? "Unmute" : "Mute"
                    onTap: st.toggleMute()
                }
                GlassIconButton {
                    objectName: "previewFullscreen"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: root.unit * 2
                    icon: "fullscreen"
                    tooltip: "Fullscreen"
                    onTap: st.openFullPlayer()
                }
            }

            // The header.
            Row {
                x: root.unit * 4
                width: parent.width - 2 * x
                spacing: root.unit * 3
                AppNetworkImage {
                    width: root.fs * 56
                    height: width
                    radius: 8
                    url: st.image
                    fillMode: Image.PreserveAspectFit
                    placeholderIcon: "live_tv"
                }
                Column {
                    width: parent.width - root.fs * 56 - parent.spacing
                    spacing: root.unit
                    StyledText {
                        objectName: "previewTitle"
                        width: parent.width
                        text: st.title
                        elide: Text.ElideRight
                        textStyle: AppType.headingStyle(root.fs * 18)
                    }
                    StyledText {
                        visible: text.length > 0
                        width: parent.width
                        text: st.nowTitle
                        elide: Text.ElideRight
                        textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
                    }
                    Rectangle {
                        width: parent.width
                        height: 3
                        radius: 1.5
                        color: AppTheme.outlineVariant
                        Rectangle {
                            width: parent.width * st.nowProgress
                            height: parent.height
                            radius: parent.radius
                            color: AppTheme.primary
                        }
                    }
                }
            }

            StyledText {
                visible: text.length > 0
                x: root.unit * 4
                width: parent.width - 2 * x
                wrapMode: Text.WordWrap
                text: st.comment
                textStyle: AppType.bodyStyle(root.fs * 13, 400, AppTheme.muted)
            }

            // More like this.
            Column {
                objectName: "previewRelated"
                visible: st.related.length > 0
                width: parent.width
                spacing: root.unit * 2
                StyledText {
                    x: root.unit * 4
                    text: "More like this"
                    textStyle: AppType.headingStyle(root.fs * 16)
                }
                ListView {
                    width: parent.width
                    height: root.fs * 96
                    orientation: ListView.Horizontal
                    spacing: root.unit * 3
                    leftMargin: root.unit * 4
                    rightMargin: root.unit * 4
                    model: st.related
                    delegate: Item {
                        required property var modelData
                        width: root.fs * 84
                        height: root.fs * 96
                        Column {
                            anchors.fill: parent
                            spacing: root.unit
                            AppNetworkImage {
                                width: parent.width
                                height: root.fs * 64
                                radius: 8
                                url: modelData.image
                                fillMode: Image.PreserveAspectFit
                                placeholderIcon: "live_tv"
                            }
                            StyledText {
                                width: parent.width
                                text: modelData.name
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignHCenter
                                textStyle: AppType.bodyStyle(root.fs * 12)
                            }
                        }
                        TapHandler { onTapped: st.openRelated(modelData.index) }
                    }
                }
            }

            // The guide by day.
            ListView {
                id: dayTabs
                objectName: "previewDayTabs"
                visible: st.dayLabels.length > 0
                width: parent.width
                height: visible ? root.fs * 40 : 0
                orientation: ListView.Horizontal
                leftMargin: root.unit * 4
                spacing: root.unit * 4
                model: st.dayLabels
                delegate: Item {
                    required property string modelData
                    required property int index
                    readonly property bool selected: index === st.selectedDay
                    objectName: "previewDayTab"
                    width: tabText.implicitWidth
                    height: dayTabs.height
                    StyledText {
                        id: tabText
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData
                        textStyle: AppType.bodyStyle(root.fs * 14, parent.selected ? 700 : 500,
                                                     parent.selected ? AppTheme.primary : AppTheme.muted)
                    }
                    Rectangle {
                        visible: parent.selected
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 2
                        color: AppTheme.primary
                    }
                    TapHandler { onTapped: st.selectDay(index) }
                }
            }
            Column {
                objectName: "previewRows"
                x: root.unit * 4
                width: parent.width - 2 * x
                spacing: root.unit * 2
                Repeater {
                    model: st.rows
                    delegate: Row {
                        required property var modelData
                        objectName: "previewRow"
                        width: parent.width
                        spacing: root.unit * 3
                        StyledText {
                            width: root.fs * 70
                            text: modelData.time
                            textStyle: AppType.bodyStyle(root.fs * 13, modelData.onAir ? 700 : 500,
                                                         modelData.onAir ? AppTheme.error : AppTheme.muted)
                        }
                        StyledText {
                            width: parent.width - root.fs * 70 - parent.spacing - (liveIcon.visible ? liveIcon.width + parent.spacing : 0)
                            text: modelData.title
                            maximumLineCount: 2
                            wrapMode: Text.WordWrap
                            elide: Text.ElideRight
                            textStyle: AppType.bodyStyle(root.fs * 14, modelData.onAir ? 700 : 500,
                                                         modelData.onAir ? AppTheme.error : AppTheme.onSurface)
                        }
                        MaterialIcon {
                            id: liveIcon
                            visible: modelData.onAir
                            name: "live_tv"
                            size: root.fs * 16
                            color: AppTheme.error
                        }
                    }
                }
            }
            Item { width: 1; height: root.unit * 6 }
        }
    }
}
