import QtQuick
import Lunor

// The Home browser: the live channels view or the film browser by Controller.liveMode,
// with a navigation rail on wide layouts and a floating bottom bar otherwise, and the
// typed channel digits in the top right corner. Its behaviour is HomeState; the focus
// scope hands every key to it.
BackExitGuard {
    id: root
    objectName: "homeScreen"
    readonly property alias homeState: homeStateObject
    readonly property bool wide: Responsive.wide
    // While a popup (the More sheet, a picker) lies over Home, taps meant for it must not
    // reach the lists and tiles beneath.
    property var homeRoute: null
    readonly property bool covered: homeRoute !== null && !homeRoute.current
    Component.onCompleted: homeRoute = Navigator.routeOf(root)

    HomeState {
        id: homeStateObject
        view: root
    }

    CinemaBackdrop {
        anchors.fill: parent
        focus: true

        FocusScope {
            id: scope
            objectName: "homeFocusScope"
            anchors.fill: parent
            focus: true
            Keys.onPressed: (e) => { e.accepted = homeStateObject.handleQuickKey(e, true) }
            Keys.onReleased: (e) => { e.accepted = homeStateObject.handleQuickKey(e, false) }

            Loader {
                id: body
                objectName: "homeBody"
                enabled: !root.covered
                anchors {
                    left: parent.left
                    top: parent.top
                    right: root.wide ? rail.left : parent.right
                    bottom: parent.bottom
                    bottomMargin: root.wide ? 0 : bottomBar.height + 20
                }
                sourceComponent: Controller.liveMode ? liveBody : filmBody
                onLoaded: homeStateObject.vodsState = Controller.liveMode ? null : item.vodsState
            }
            Component {
                id: liveBody
                Channels { objectName: "homeChannels"; onRefresh: homeStateObject.getPlayList() }
            }
            Component {
                id: filmBody
                Vods { objectName: "homeVods"; onRetry: homeStateObject.getVOD() }
            }

            // The navigation rail of wide layouts.
            GlassSurface {
                id: rail
                objectName: "homeRail"
                enabled: !root.covered
                visible: root.wide
                anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
                width: Responsive.pick(Responsive.deviceClass, 84, {"desktop": 92, "tv": 104})
                Rectangle {
                    x: 0
                    width: 1
                    height: rail.height
                    color: AppTheme.outlineVariant
                }
                RailFitScroll {
                    id: railScroll
                    objectName: "homeRailScroll"
                    x: 8
                    y: 12
                    width: rail.width - 16
                    height: rail.height - 24
                    spacing: 8
                    GradientRect {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 28; height: 28; radius: 8
                        direction: GradientRect.Diagonal
                        startColor: AppTheme.secondary; endColor: AppTheme.primaryDeep
                        MaterialIcon { anchors.centerIn: parent; name: "play_arrow"; size: 20; color: AppTheme.onBackground }
                    }
                    Repeater {
                        model: homeStateObject.railItems.filter(e => !e.footer)
                        SideNavTile {
                            required property var modelData
                            objectName: "rail" + modelData.label.replace(/ /g, "")
                            width: railScroll.width
                            item: modelData
                            cursor: modelData.cursor
                            onTap: homeStateObject.activateSidebar(modelData.index)
                        }
                    }
                    Item { readonly property bool isRailSpacer: true; width: 1; height: railScroll.spare }
                    Rectangle { width: railScroll.width; height: 1; color: AppTheme.outlineVariant }
                    Repeater {
                        model: homeStateObject.railItems.filter(e => e.footer)
                        SideNavTile {
                            required property var modelData
                            objectName: "rail" + modelData.label.replace(/ /g, "")
                            width: railScroll.width
                            item: modelData
                            cursor: modelData.cursor
                            onTap: homeStateObject.activateSidebar(modelData.index)
                        }
                    }
                }
            }

            // The floating bottom bar of every other layout.
            Rectangle {
                visible: !root.wide
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: bottomBar.height + 60
                gradient: Gradient {
                    GradientStop { position: 0.0; color: AppTheme.scaffoldClear }
                    GradientStop { position: 1.0; color: AppTheme.scaffold }
                }
            }
            GlassSurface {
                id: bottomBar
                objectName: "homeBottomBar"
                enabled: !root.covered
                visible: !root.wide
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 12 }
                height: barRow.implicitHeight + 12
                radius: 28
                Row {
                    id: barRow
                    x: 6
                    y: 6
                    width: bottomBar.width - 12
                    Repeater {
                        model: homeStateObject.homeItems
                        BottomNavTile {
                            required property var modelData
                            objectName: "bar" + modelData.label.replace(/ /g, "")
                            width: barRow.width / 6
                            item: modelData
                            cursor: modelData.cursor
                            onTap: homeStateObject.activateHomeEntry(modelData.index)
                        }
                    }
                }
            }

            // The channel number being typed.
            Rectangle {
                objectName: "homeDigits"
                visible: homeStateObject.digitBuffer.length > 0
                anchors { top: parent.top; right: root.wide ? rail.left : parent.right; margins: 20 }
                width: digits.implicitWidth + 32
                height: digits.implicitHeight + 16
                radius: 12
                color: AppTheme.scrim
                border.width: 1.5
                border.color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.6)
                z: 10
                StyledText {
                    id: digits
                    objectName: "homeDigitsText"
                    anchors.centerIn: parent
                    text: homeStateObject.digitBuffer
                    textStyle: AppType.monoStyle(AppTheme.secondary, Responsive.fsScale * 28, 800)
                }
            }
        }
    }
}
