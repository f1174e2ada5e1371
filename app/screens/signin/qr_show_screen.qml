import QtQuick
import QtQuick.Window
import Lunor

// Sign in with the phone: the QR code and the grouped pair code with a countdown, and
// what the viewer does next. QrShowScreenState decides; this view draws it.
CinemaBackdrop {
    id: root
    objectName: "qrShowScreen"
    focus: true

    QrShowScreenState {
        id: qr
        onCloseRequested: (result) => Navigator.closeRouteOf(root, result)
        onFocusPrimaryRequested: Qt.callLater(root.focusPrimary)
        Component.onCompleted: {
            qr.followAppLifecycle()
            qr.open()
        }
    }

    readonly property int phase: qr.phase
    readonly property bool active: phase === QrShowScreenState.Starting || phase === QrShowScreenState.Waiting
    readonly property bool sideBySide: width > height && width >= 820
    readonly property real qrSize: Responsive.pick(Responsive.deviceClass, 260, {"phone": 220, "tablet": 260, "tv": 300})
    readonly property real qrPadding: Responsive.spUnit * 4

    // "New code" takes the focus unless the viewer is on another control of the screen.
    function focusPrimary() {
        const primary = active ? waitingNewCode : messageNewCode
        if (!primary.visible || !primary.enabled)
            return
        const current = Window.activeFocusItem
        let inside = false
        for (let i = current; i; i = i.parent)
            if (i === root) inside = true
        if (!inside || current === root || !current.visible || !current.activeFocusOnTab)
            primary.forceActiveFocus()
    }

    Item {
        id: topBar
        width: parent.width
        height: 72
        GlassIconButton {
            id: backButton
            objectName: "qrBack"
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_back"
            tooltip: "Back"
            onTap: qr.usePassword()
        }
        StyledText {
            anchors.left: backButton.right
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Sign in with your phone"
            textStyle: AppType.headingStyle(Responsive.fsScale * 20)
        }
    }

    Flickable {
        id: flick
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: Math.max(height, grid.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Grid {
            id: grid
            columns: root.sideBySide ? 2 : 1
            columnSpacing: 48
            rowSpacing: 28
            readonly property real maxWidth: root.sideBySide ? Math.min(900, flick.width - 48) : Math.min(440, flick.width - 32)
            x: (flick.width - width) / 2
            y: Math.max(24, (flick.height - height) / 2)

            Column {
                spacing: 12
                Rectangle {
                    id: qrPanel
                    objectName: "qrPanel"
                    width: root.qrSize + 2 * root.qrPadding
                    height: width
                    radius: 22
                    color: root.active ? AppTheme.onBackground : AppTheme.card
                    border.color: root.active ? "transparent" : AppTheme.glassSheen
                    Behavior on color { ColorAnimation { duration: 220 } }
                    BoxShadow {
                        anchors.fill: parent
                        anchors.margins: -28
                        blur: 28
                        radius: 22
                        color: AppTheme.primaryHalo
                        visible: root.active
                        z: -1
                    }
                    QrCodeItem {
                        id: code
                        objectName: "qrCode"
                        anchors.centerIn: parent
                        width: root.qrSize
                        height: root.qrSize
                        visible: root.phase === QrShowScreenState.Waiting
                        text: qr.pairCode
                    }
                    BusyIndicatorRing {
                        anchors.centerIn: parent
                        size: 40
                        visible: root.phase === QrShowScreenState.Starting
                    }
                    MaterialIcon {
                        anchors.centerIn: parent
                        size: 72
                        visible: !root.active
                        name: root.phase === QrShowScreenState.Success ? "check_circle"
                            : root.phase === QrShowScreenState.Expired ? "timer_off"
                            : root.phase === QrShowScreenState.Denied ? "block"
                            : root.phase === QrShowScreenState.DeviceLimit ? "devices" : "error"
                        color: root.phase === QrShowScreenState.Success ? AppTheme.primary
                            : root.phase === QrShowScreenState.Expired ? AppTheme.faint : AppTheme.error
                    }
                }
                Column {
                    visible: root.phase === QrShowScreenState.Waiting
                    width: qrPanel.width
                    spacing: 6
                    Rectangle {
                        width: parent.width
                        height: 3
                        radius: 1.5
                        color: AppTheme.outlineVariant
                        Rectangle {
                            width: parent.width * qr.countdownFraction
                            height: parent.height
                            radius: 1.5
                            color: qr.countdownUrgent ? AppTheme.error : AppTheme.primary
                        }
                    }
                    StyledText {
                        objectName: "qrCountdown"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: qr.countdownText
                        textStyle: AppType.monoStyle(qr.countdownUrgent ? AppTheme.error : AppTheme.caption, 12)
                    }
                }
            }

            Column {
                id: info
                objectName: "qrInfo"
                width: root.sideBySide ? grid.maxWidth - qrPanel.width - grid.columnSpacing : grid.maxWidth
                spacing: 16

                StyledText {
                    objectName: "qrInfoTitle"
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: qr.infoTitle
                    textStyle: AppType.headingStyle(Responsive.fsScale * 22)
                }
                StyledText {
                    objectName: "qrInfoText"
                    width: parent.width
                    visible: !root.active && text.length > 0
                    wrapMode: Text.WordWrap
                    text: qr.infoText
                    textStyle: AppType.bodyStyle(Responsive.fsScale * 14, 500, AppTheme.muted)
                }

                // Waiting information.
                Rectangle {
                    visible: root.active && qr.deviceName.length > 0
                    width: Math.min(parent.width, chip.implicitWidth + 24)
                    height: 32
                    radius: 16
                    color: AppTheme.card
                    border.color: AppTheme.outlineVariant
                    Row {
                        id: chip
                        anchors.verticalCenter: parent.verticalCenter
                        x: 12
                        spacing: 8
                        MaterialIcon { name: "tv"; size: 16; color: AppTheme.primary; anchors.verticalCenter: parent.verticalCenter }
                        StyledText {
                            objectName: "qrDevice"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, info.width - 60)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            text: "Pairing: " + qr.deviceName
                            textStyle: AppType.bodyStyle(12, 600, AppTheme.muted)
                        }
                    }
                }
                Repeater {
                    model: root.active ? ["Open LUNOR on your phone", "Go to Settings \u2192 Sign in a TV", "Scan this code and tap Approve"] : []
                    Row {
                        spacing: 12
                        Rectangle {
                            width: 24; height: 24; radius: 12
                            color: AppTheme.primaryTint
                            StyledText {
                                anchors.centerIn: parent
                                text: String(index + 1)
                                textStyle: AppType.bodyStyle(12, 700, AppTheme.secondary)
                            }
                        }
                        StyledText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData
                            textStyle: AppType.bodyStyle(Responsive.fsScale * 14, 500, AppTheme.onSurface)
                        }
                    }
                }
                Column {
                    visible: root.active && qr.pairCode.length > 0
                    width: parent.width
                    spacing: 6
                    StyledText {
                        text: "Can't scan? Enter this code on your phone:"
                        textStyle: AppType.bodyStyle(12, 500, AppTheme.caption)
                    }
                    TextEdit {
                        objectName: "qrGroupedCode"
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.WordWrap
                        text: qr.groupedCode
                        font: AppType.monoStyle(AppTheme.onSurface, 16).font
                        color: AppTheme.onSurface
                        activeFocusOnTab: false
                    }
                }
                Row {
                    visible: root.active
                    spacing: 8
                    BusyIndicatorRing {
                        size: 14
                        color: qr.reconnecting ? AppTheme.faint : AppTheme.primary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    StyledText {
                        objectName: "qrStatus"
                        anchors.verticalCenter: parent.verticalCenter
                        text: qr.statusLine
                        textStyle: AppType.bodyStyle(12, 600, qr.reconnecting ? AppTheme.faint : AppTheme.secondary)
                    }
                }

                Row {
                    visible: root.active
                    spacing: 12
                    QrActionButton {
                        id: waitingNewCode
                        objectName: "qrNewCodeWaiting"
                        label: "New code"
                        icon: "refresh"
                        enabled: root.phase === QrShowScreenState.Waiting
                        onPressed: qr.newCode()
                        DirectionalFocus.right: waitingPassword
                    }
                    QrActionButton {
                        id: waitingPassword
                        objectName: "qrUsePasswordWaiting"
                        label: "Use password"
                        icon: "keyboard"
                        onPressed: qr.usePassword()
                        DirectionalFocus.left: waitingNewCode
                    }
                }
                Row {
                    visible: !root.active && root.phase !== QrShowScreenState.Success
                    spacing: 12
                    QrActionButton {
                        id: messageNewCode
                        objectName: "qrNewCode"
                        label: "New code"
                        icon: "qr_code_2"
                        primary: true
                        onPressed: qr.newCode()
                        DirectionalFocus.right: messagePassword
                    }
                    QrActionButton {
                        id: messagePassword
                        objectName: "qrUsePassword"
                        label: "Use password"
                        icon: "keyboard"
                        onPressed: qr.usePassword()
                        DirectionalFocus.left: messageNewCode
                    }
                }
            }
        }
    }
}
