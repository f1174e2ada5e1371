import QtQuick
import Lunor

// "Parental Controls": the PIN gate, then the switch, "Change PIN" and the channel
// locks. ParentalControlsScreenState decides; this view draws it.
CinemaBackdrop {
    id: root
    objectName: "parentalControlsScreen"
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale

    ParentalControlsScreenState {
        id: parental
        onPinTextChanged: if (gateField.text !== parental.pinText) gateField.text = parental.pinText
    }

    ScreenHeader {
        id: header
        width: parent.width
        title: "Parental Controls"
        kicker: "SAFETY"
        subtitle: parental.subtitle
        icon: "lock"
        accent: AppTheme.error
    }

    // The gate.
    Item {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: parental.gateShown
        GlassSurface {
            anchors.centerIn: parent
            width: Math.min(420, parent.width - 32)
            radius: 22
            inset: root.unit * 6
            Column {
                width: Math.min(420, root.width - 32) - 2 * root.unit * 6
                spacing: root.unit * 3
                MaterialIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "lock"
                    size: 40
                    color: AppTheme.error
                }
                StyledText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Enter PIN"
                    textStyle: AppType.headingStyle(root.fs * 20)
                }
                StyledText {
                    objectName: "parentalGateLine"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: parental.gateLine
                    textStyle: AppType.bodyStyle(root.fs * 12, 600, parental.lockoutSeconds > 0 ? AppTheme.error : AppTheme.caption)
                }
                PinField {
                    id: gateField
                    objectName: "parentalGateField"
                    anchors.horizontalCenter: parent.horizontalCenter
                    enabled: parental.lockoutSeconds === 0
                    onEdited: (text) => parental.pinText = text
                }
                QrActionButton {
                    objectName: "parentalForgot"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Forgot PIN?"
                    icon: "help_outline"
                    onPressed: parental.showPinRecovery()
                }
            }
        }
    }

    // The content.
    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !parental.gateShown
        contentHeight: content.height + root.unit * 10
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            width: Math.min(760, flick.width - root.unit * 10)
            x: (flick.width - width) / 2
            y: root.unit * 4
            spacing: root.unit * 2

            SettingRow {
                objectName: "parentalSwitch"
                icon: "shield"
                title: "Parental Controls"
                subtitle: parental.enabled ? "PIN protection is active" : "No PIN set"
                toggle: true
                checked: parental.enabled
                onToggled: (value) => parental.setSwitch(value)
            }
            SettingRow {
                objectName: "parentalChangePin"
                visible: parental.enabled
                icon: "pin"
                title: "Change PIN"
                subtitle: ""
                onSelect: parental.changePin()
            }
            Item {
                visible: parental.enabled
                width: parent.width
                height: root.unit * 10
                StyledText {
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    text: "LOCKED CHANNELS"
                    textStyle: AppType.labelStyle(root.fs * 11, 800, AppTheme.caption)
                }
                StyledText {
                    objectName: "parentalLockedCount"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    text: parental.lockedCountText
                    textStyle: AppType.monoStyle(AppTheme.caption, 11)
                }
            }
            Repeater {
                model: parental.enabled ? parental.channels : []
                TvFocusable {
                    id: row
                    objectName: "parentalChannel_" + modelData.id
                    width: content.width
                    height: root.unit * 12
                    onSelect: parental.toggleChannel(modelData.id)
                    GlassSurface {
                        anchors.fill: parent
                        radius: 12
                        borderColor: row.highlighted ? AppTheme.primary : AppTheme.hairline
                        borderWidth: row.highlighted ? 2 : 1
                    }
                    Rectangle {
                        id: logoBox
                        anchors.left: parent.left
                        anchors.leftMargin: root.unit * 3
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40; height: 26; radius: 6
                        color: AppTheme.card
                        clip: true
                        Image {
                            anchors.fill: parent
                            fillMode: Image.PreserveAspectCrop
                            visible: status === Image.Ready
                            // Through the image cache's own encoding of the address (http and https
                            // only; anything else requests nothing).
                            source: ImageViews.source(modelData.logo)
                            asynchronous: true
                        }
                    }
                    StyledText {
                        anchors.left: logoBox.right
                        anchors.leftMargin: root.unit * 3
                        anchors.right: lockIcon.left
                        anchors.rightMargin: root.unit * 3
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textStyle: AppType.bodyStyle(root.fs * 13, 600, modelData.locked ? AppTheme.faint : AppTheme.onSurface)
                    }
                    MaterialIcon {
                        id: lockIcon
                        anchors.right: parent.right
                        anchors.rightMargin: root.unit * 3
                        anchors.verticalCenter: parent.verticalCenter
                        name: modelData.locked ? "lock" : "lock_open"
                        size: 20
                        color: modelData.locked ? AppTheme.error : AppTheme.faint
                    }
                }
            }
        }
    }
}
