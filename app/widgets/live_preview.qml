import QtQuick
import Lunor

// The preview tile of the selected channel: the video cover-cropped on black, a spinner
// while it starts, the failure text, the "LIVE" badge and, once it plays, the hint.
// A tap runs `tap`. Its behaviour is LivePreviewState.
Rectangle {
    id: root
    property string url
    readonly property alias previewState: st
    signal tap()
    color: AppTheme.scaffold
    radius: 12
    border.width: 1
    border.color: AppTheme.outline
    clip: true
    readonly property real fs: Responsive.fsScale

    LivePreviewState {
        id: st
        url: root.url
    }

    // Shown while an engine is held, even under the spinner: the engine opens only
    // once its picture has a render context.
    VideoView {
        id: video
        objectName: "livePreviewVideo"
        // Read the natural size here so the binding follows it.
        readonly property size cover: st.naturalWidth > 0 && st.naturalHeight > 0
                                      ? st.coverSize(root.width - 2, root.height - 2) : Qt.size(0, 0)
        visible: st.player !== null
        engine: st.player
        anchors.centerIn: parent
        width: cover.width
        height: cover.height
    }

    Column {
        objectName: "livePreviewFailed"
        visible: st.failed && !st.ready
        anchors.centerIn: parent
        spacing: 6
        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: st.expired ? "event_busy" : "tv_off"
            size: root.fs * 28
            color: st.expired ? AppTheme.error : AppTheme.muted
        }
        StyledText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: st.expired ? "Subscription expired" : "Preview unavailable"
            textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
        }
    }

    BusyIndicatorRing {
        objectName: "livePreviewSpinner"
        visible: !st.ready && !st.failed
        anchors.centerIn: parent
        size: 22
        stroke: 2
        color: AppTheme.primary
    }

    Rectangle {
        objectName: "livePreviewBadge"
        x: 10
        y: 10
        radius: 4
        color: AppTheme.error
        width: badgeText.implicitWidth + 12
        height: badgeText.implicitHeight + 4
        StyledText {
            id: badgeText
            anchors.centerIn: parent
            text: "LIVE"
            textStyle: AppType.bodyStyle(root.fs * 11, 700, AppTheme.onSurface)
        }
    }

    StyledText {
        objectName: "livePreviewHint"
        visible: st.ready
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10
        text: "OK · Fullscreen"
        textStyle: AppType.bodyStyle(root.fs * 12, 500, AppTheme.onSurface)
    }

    TapHandler { onTapped: root.tap() }
}
