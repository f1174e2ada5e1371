import QtQuick
import Lunor

// The first-run introduction: five pages, "Skip", page markers and Next / Get Started.
// When it is over (the seen mark stored) it says done(); the splash gate that shows it
// decides what comes next.
CinemaBackdrop {
    id: root
    objectName: "onboardingScreen"
    focus: true
    signal done()

    OnboardingScreenState {
        id: onboarding
        onScrollRequested: (page) => pager.scrollTo(page)
        onDone: root.done()
    }

    readonly property real badge: Responsive.pick(Responsive.deviceClass, 100, {"phone": 100, "tablet": 120, "tv": 140})

    Keys.onPressed: (e) => {
        const arrow = RemoteKeys.arrow(e)
        if (arrow === RemoteKeys.Right) { onboarding.next(); e.accepted = true }
        else if (arrow === RemoteKeys.Left) { e.accepted = onboarding.previous() }
    }

    StyledText {
        id: skip
        objectName: "onboardingSkip"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 24
        text: "Skip"
        textStyle: AppType.bodyStyle(14, 600, AppTheme.caption)
        TapHandler { onTapped: onboarding.finish() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    ListView {
        id: pager
        objectName: "onboardingPager"
        anchors.top: skip.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: markers.top
        anchors.bottomMargin: 24
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 400
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        interactive: true
        keyNavigationEnabled: false
        model: onboarding.pages
        onCurrentIndexChanged: onboarding.currentPage = currentIndex

        function scrollTo(page) {
            scrollAnim.from = contentX
            scrollAnim.to = page * width
            scrollAnim.restart()
            currentIndex = page
        }
        NumberAnimation { id: scrollAnim; target: pager; property: "contentX"; duration: 400; easing.type: Easing.OutCubic }

        delegate: Item {
            width: pager.width
            height: pager.height
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 520)
                spacing: 20
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.badge
                    height: root.badge
                    radius: width / 2
                    gradient: Gradient {
                        GradientStop { position: 0; color: modelData.glowStrong }
                        GradientStop { position: 1; color: modelData.glowWeak }
                    }
                    MaterialIcon {
                        anchors.centerIn: parent
                        name: modelData.icon
                        size: root.badge * 0.45
                        color: modelData.color
                    }
                }
                StyledText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: modelData.title
                    textStyle: AppType.headingStyle(Responsive.fsScale * 24)
                }
                StyledText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: modelData.text
                    textStyle: AppType.bodyStyle(Responsive.fsScale * 15, 500, AppTheme.muted)
                    lineHeightMode: Text.ProportionalHeight
                    lineHeight: 1.6
                }
            }
        }
    }

    Row {
        id: markers
        objectName: "onboardingMarkers"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: mainButton.top
        anchors.bottomMargin: 28
        spacing: 8
        Repeater {
            model: onboarding.pageCount
            Rectangle {
                height: 8
                radius: 4
                width: index === onboarding.currentPage ? 28 : 8
                color: index === onboarding.currentPage ? AppTheme.primary : AppTheme.outlineVariant
                Behavior on width { NumberAnimation { duration: 300 } }
                Behavior on color { ColorAnimation { duration: 300 } }
            }
        }
    }

    QrActionButton {
        id: mainButton
        objectName: "onboardingNext"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 32
        anchors.bottomMargin: 40
        height: Responsive.pick(Responsive.deviceClass, 52, {"phone": 52, "tablet": 56, "tv": 64})
        label: onboarding.buttonLabel
        primary: true
        expand: true
        autofocus: true
        focus: true
        onPressed: onboarding.next()
    }
}
