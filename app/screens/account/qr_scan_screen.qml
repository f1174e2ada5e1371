import QtQuick
import Lunor

// "Sign in a TV": the code the television shows is typed here, confirmed and sent.
// QrScanScreenState decides; this view draws it.
CinemaBackdrop {
    id: root
    objectName: "qrScanScreen"
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale

    QrScanScreenState {
        id: scan
    }
    readonly property int stage: scan.stage

    Connections {
        target: scan
        function onChanged() {
            if (scan.stage === QrScanScreenState.Approved || scan.stage === QrScanScreenState.Denied)
                Qt.callLater(() => done.forceActiveFocus())
        }
    }

    Item {
        id: topBar
        width: parent.width
        height: 72
        GlassIconButton {
            id: backButton
            objectName: "qrScanBack"
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_back"
            tooltip: "Back"
            onTap: Navigator.closeRouteOf(root)
        }
        StyledText {
            anchors.left: backButton.right
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Sign in a TV"
            textStyle: AppType.headingStyle(root.fs * 20)
        }
    }

    Flickable {
        id: flick
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: Math.max(height, column.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: Math.min(420, flick.width - 32)
            x: (flick.width - width) / 2
            y: 24
            spacing: 16

            // Input.
            Column {
                visible: root.stage === QrScanScreenState.Input
                width: parent.width
                spacing: 16
                MaterialIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "qr_code_2"
                    size: 56
                    color: AppTheme.primary
                }
                StyledText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Enter the TV code"
                    textStyle: AppType.headingStyle(root.fs * 22)
                }
                StyledText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "On the TV choose \u201CSign in with phone\u201D. Type the 32-character code shown under the QR."
                    textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
                }
                GlassSurface {
                    width: parent.width
                    height: 56
                    radius: 14
                    TextInput {
                        id: field
                        objectName: "qrCodeField"
                        anchors.fill: parent
                        anchors.margins: 16
                        verticalAlignment: TextInput.AlignVCenter
                        font: AppType.monoStyle(AppTheme.onSurface, 15).font
                        color: AppTheme.onSurface
                        clip: true
                        inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        text: scan.code
                        onTextEdited: scan.code = text
                        onAccepted: scan.submitTyped()
                        DirectionalFocus.down: continueButton
                        StyledText {
                            anchors.fill: parent
                            verticalAlignment: Text.AlignVCenter
                            visible: field.text.length === 0
                            text: "XXXX XXXX XXXX XXXX XXXX XXXX XXXX XXXX"
                            elide: Text.ElideRight
                            textStyle: AppType.monoStyle(AppTheme.hintText, 15)
                        }
                    }
                }
                StyledText {
                    objectName: "qrScanError"
                    width: parent.width
                    visible: scan.error.length > 0
                    wrapMode: Text.WordWrap
                    text: scan.error
                    textStyle: AppType.bodyStyle(root.fs * 13, 600, AppTheme.error)
                }
                QrActionButton {
                    id: continueButton
                    objectName: "qrScanContinue"
                    width: parent.width
                    label: "Continue"
                    icon: "arrow_forward"
                    primary: true
                    expand: true
                    onPressed: scan.submitTyped()
                    DirectionalFocus.up: field
                }
            }

            // Sending.
            Column {
                visible: root.stage === QrScanScreenState.Sending
                width: parent.width
                spacing: 16
                BusyIndicatorRing {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 40
                }
                StyledText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Contacting LUNOR…"
                    textStyle: AppType.bodyStyle(root.fs * 14, 600, AppTheme.muted)
                }
            }

            // Approved or denied.
            Column {
                visible: root.stage === QrScanScreenState.Approved || root.stage === QrScanScreenState.Denied
                width: parent.width
                spacing: 16
                MaterialIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: root.stage === QrScanScreenState.Approved ? "check_circle" : "block"
                    size: 64
                    color: root.stage === QrScanScreenState.Approved ? AppTheme.primary : AppTheme.faint
                }
                StyledText {
                    objectName: "qrScanResultTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: scan.resultTitle
                    textStyle: AppType.headingStyle(root.fs * 22)
                }
                StyledText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: scan.resultText
                    textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
                }
                QrActionButton {
                    id: done
                    objectName: "qrScanDone"
                    width: parent.width
                    label: "Done"
                    primary: true
                    expand: true
                    onPressed: Navigator.closeRouteOf(root, true)
                    DirectionalFocus.down: another
                }
                QrActionButton {
                    id: another
                    objectName: "qrScanAnother"
                    width: parent.width
                    label: "Sign in another TV"
                    expand: true
                    onPressed: {
                        scan.restart()
                        field.forceActiveFocus()
                    }
                    DirectionalFocus.up: done
                }
            }
        }
    }
}
