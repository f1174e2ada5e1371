import QtQuick
import Lunor

// "Settings": playback, language, accessibility, data, account and version.
// SettingsScreenState writes every choice; this view lays the rows out.
CinemaBackdrop {
    id: root
    objectName: "settingsScreen"
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale
    // While a popup (a picker, the clear question) lies over the screen, a tap meant for
    // it must not also reach the row beneath.
    property var ownRoute: null
    readonly property bool covered: ownRoute !== null && !ownRoute.current
    Component.onCompleted: ownRoute = Navigator.routeOf(root)

    SettingsScreenState {
        id: settings
    }
    Connections {
        target: LocalStorageNotifier
        function onChanged() { settings.changed() }
    }

    component SectionTitle: StyledText {
        width: parent ? parent.width : 0
        topPadding: root.unit * 5
        textStyle: AppType.labelStyle(root.fs * 11, 800, AppTheme.caption)
    }
    // The texts sit in the surface's content holder: `parent` there is the holder, so
    // they read the row through its id.
    component InfoRow: GlassSurface {
        id: info
        property string label
        property string value
        width: parent ? parent.width : 0
        height: root.unit * 12
        radius: 14
        StyledText {
            anchors.left: parent.left
            anchors.leftMargin: root.unit * 4
            anchors.verticalCenter: parent.verticalCenter
            text: info.label
            textStyle: AppType.bodyStyle(root.fs * 13, 600, AppTheme.onSurface)
        }
        StyledText {
            anchors.right: parent.right
            anchors.rightMargin: root.unit * 4
            anchors.verticalCenter: parent.verticalCenter
            text: info.value
            textStyle: AppType.monoStyle(AppTheme.muted, 12)
        }
    }

    ScreenHeader {
        id: header
        width: parent.width
        title: "Settings"
        kicker: "PREFERENCES"
        subtitle: "Playback, language & data"
        icon: "settings"
        accent: AppTheme.secondary
    }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: list.height + root.unit * 8
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        enabled: !root.covered

        Column {
            id: list
            width: Math.min(760, flick.width - root.unit * 10)
            x: (flick.width - width) / 2
            spacing: root.unit * 2

            SectionTitle { text: "Playback"; topPadding: root.unit * 3 }
            SettingRow {
                objectName: "settingsQuality"
                icon: "high_quality"
                title: "Stream Quality"
                subtitle: settings.qualitySubtitle
                onSelect: settings.showQualityPicker()
            }
            SettingRow {
                objectName: "settingsFormat"
                icon: "stream"
                title: "Stream format"
                subtitle: settings.formatLabel
                onSelect: settings.showFormatPicker()
            }
            SettingRow {
                objectName: "settingsSubtitles"
                icon: "subtitles"
                title: "Subtitles"
                subtitle: settings.subtitles ? "Enabled" : "Disabled"
                toggle: true
                checked: settings.subtitles
                onToggled: (value) => settings.setToggle("subtitles", value)
            }
            SettingRow {
                objectName: "settingsAutoPlay"
                icon: "skip_next"
                title: "Auto-play Next"
                subtitle: "Automatically play the next channel"
                toggle: true
                checked: settings.autoPlay
                onToggled: (value) => settings.setToggle("autoPlay", value)
            }

            SectionTitle { text: "General" }
            SettingRow {
                objectName: "settingsLanguage"
                icon: "language"
                title: "Language"
                subtitle: settings.language
                onSelect: settings.showLanguagePicker()
            }

            SectionTitle { text: "Accessibility (TV)" }
            SettingRow {
                objectName: "settingsHiContrast"
                icon: "contrast"
                title: "High-Contrast Focus"
                subtitle: "White outline on focused tiles for busy backgrounds"
                toggle: true
                checked: settings.hiContrast
                onToggled: (value) => settings.setToggle("hiContrast", value)
            }
            SettingRow {
                objectName: "settingsReduceMotion"
                icon: "motion_photos_off"
                title: "Reduce Motion"
                subtitle: "Skips slide / scale animations between screens"
                toggle: true
                checked: settings.reduceMotion
                onToggled: (value) => settings.setToggle("reduceMotion", value)
            }
            SettingRow {
                objectName: "settingsLargerText"
                icon: "format_size"
                title: "Larger TV Text"
                subtitle: "Bigger text for viewers further than 10ft"
                toggle: true
                checked: settings.largerTvText
                onToggled: (value) => settings.setToggle("largerTvText", value)
            }

            SectionTitle { text: "Data" }
            SettingRow {
                objectName: "settingsClearHistory"
                icon: "history"
                title: "Clear Watch History"
                subtitle: settings.historySubtitle
                onSelect: settings.clearHistory()
            }

            SectionTitle { text: "Account" }
            SettingRow {
                objectName: "settingsMyAccount"
                icon: "account_circle"
                title: "My account"
                subtitle: "Expiry, devices watching, password, voucher"
                onSelect: settings.openAccount()
            }
            SettingRow {
                objectName: "settingsSignInTv"
                icon: "qr_code_scanner"
                title: "Sign in a TV"
                subtitle: "Scan the QR on a TV (or enter its code) to sign it in"
                onSelect: settings.openQrScan()
            }

            SectionTitle { text: "About" }
            InfoRow { objectName: "settingsVersion"; label: "App Version"; value: settings.version }
            InfoRow { objectName: "settingsBuild"; label: "Build"; value: settings.buildNumber }
        }
    }
}
