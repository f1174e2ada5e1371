import QtQuick
import Lunor

// "Data Usage": today's estimate against the 2 GB daily reference, the total, and the
// hourly figures per quality. DataUsageScreenState reads and formats the counters.
FocusScope {
    id: root
    objectName: "dataUsageScreen"
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale

    DataUsageScreenState {
        id: usage
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.surface }
            GradientStop { position: 1; color: AppTheme.scaffold }
        }
    }

    ScreenHeader {
        id: header
        width: parent.width
        title: "Data Usage"
        kicker: "NETWORK"
        subtitle: "Today's streaming footprint"
        icon: "data_usage"
        accent: AppTheme.tertiary
    }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: cards.height + root.unit * 10
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: cards
            width: Math.min(720, flick.width - root.unit * 10)
            x: (flick.width - width) / 2
            y: root.unit * 5
            spacing: root.unit * 4

            GlassSurface {
                width: parent.width
                radius: 18
                inset: root.unit * 5
                Column {
                    width: cards.width - root.unit * 10
                    spacing: root.unit * 3
                    Row {
                        spacing: root.unit * 3
                        Rectangle {
                            width: 44; height: 44; radius: 12
                            color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.15)
                            MaterialIcon { anchors.centerIn: parent; name: "calendar_today"; size: 22; color: AppTheme.primary }
                        }
                        Column {
                            StyledText { text: "Today"; textStyle: AppType.labelStyle(root.fs * 11, 700, AppTheme.caption) }
                            StyledText {
                                objectName: "dataUsageToday"
                                text: usage.todayText
                                textStyle: AppType.headingStyle(root.fs * 30)
                            }
                        }
                    }
                    Rectangle {
                        objectName: "dataUsageBar"
                        width: parent.width
                        height: 6
                        radius: 4
                        color: AppTheme.outline
                        Rectangle {
                            objectName: "dataUsageBarFill"
                            width: parent.width * usage.todayFraction
                            height: parent.height
                            radius: 4
                            color: AppTheme.primary
                        }
                    }
                    Item {
                        width: parent.width
                        height: zero.height
                        StyledText { id: zero; text: "0 GB"; textStyle: AppType.monoStyle(AppTheme.faint, 11) }
                        StyledText {
                            anchors.right: parent.right
                            text: "2 GB daily estimate"
                            textStyle: AppType.monoStyle(AppTheme.faint, 11)
                        }
                    }
                }
            }

            GlassSurface {
                width: parent.width
                radius: 18
                inset: root.unit * 5
                Row {
                    spacing: root.unit * 3
                    Rectangle {
                        width: 44; height: 44; radius: 12
                        color: Qt.rgba(AppTheme.tertiary.r, AppTheme.tertiary.g, AppTheme.tertiary.b, 0.15)
                        MaterialIcon { anchors.centerIn: parent; name: "storage"; size: 22; color: AppTheme.tertiary }
                    }
                    Column {
                        StyledText { text: "Total Usage"; textStyle: AppType.labelStyle(root.fs * 11, 700, AppTheme.caption) }
                        StyledText {
                            objectName: "dataUsageTotal"
                            text: usage.totalText
                            textStyle: AppType.headingStyle(root.fs * 30)
                        }
                    }
                }
            }

            GlassSurface {
                width: parent.width
                radius: 18
                inset: root.unit * 5
                Column {
                    width: cards.width - root.unit * 10
                    spacing: root.unit * 3
                    StyledText { text: "Streaming Quality Tips"; textStyle: AppType.headingStyle(root.fs * 16) }
                    Repeater {
                        model: [
                            { label: "SD (480p)", value: "~0.7 GB/hr", dot: AppTheme.primary },
                            { label: "HD (720p)", value: "~1.5 GB/hr", dot: AppTheme.tertiary },
                            { label: "FHD (1080p)", value: "~3 GB/hr", dot: AppTheme.secondary },
                            { label: "4K (2160p)", value: "~7 GB/hr", dot: AppTheme.error }
                        ]
                        TipRow {
                            width: parent.width
                            label: modelData.label
                            value: modelData.value
                            dot: modelData.dot
                        }
                    }
                }
            }
        }
    }
}
