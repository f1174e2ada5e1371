import QtQuick
import Lunor

// "My account": subscription, devices watching now, password and voucher.
// AccountScreenState decides; this view draws it. Every server text is plain text.
CinemaBackdrop {
    id: root
    objectName: "accountScreen"
    focus: true
    readonly property real unit: Responsive.spUnit
    readonly property real fs: Responsive.fsScale

    AccountScreenState {
        id: account
        onChanged: if (account.hasError) Qt.callLater(() => retry.forceActiveFocus())
    }
    Component.onCompleted: account.reload()

    component Card: GlassSurface {
        id: card
        default property alias body: cardColumn.data
        property string heading
        width: parent ? parent.width : 0
        radius: 18
        inset: root.unit * 5
        Column {
            id: cardColumn
            width: list.width - 2 * root.unit * 5
            spacing: root.unit * 2.5
            StyledText {
                text: card.heading
                textStyle: AppType.labelStyle(root.fs * 11, 800, AppTheme.caption)
            }
        }
    }

    ScreenHeader {
        id: header
        width: parent.width
        title: "My account"
        kicker: "ACCOUNT"
        subtitle: "Expiry, devices, password, voucher"
        icon: "account_circle"
        accent: AppTheme.tertiary
    }

    BusyIndicatorRing {
        objectName: "accountLoading"
        anchors.centerIn: parent
        size: 40
        visible: account.loading
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(480, parent.width - 32)
        spacing: root.unit * 4
        visible: !account.loading && account.error.length > 0
        StyledText {
            objectName: "accountError"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: account.error
            textStyle: AppType.bodyStyle(root.fs * 14, 600, AppTheme.onSurface)
        }
        QrActionButton {
            id: retry
            objectName: "accountRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Try again"
            icon: "refresh"
            primary: true
            onPressed: account.reload()
        }
    }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !account.loading && account.error.length === 0
        contentHeight: list.height + root.unit * 10
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: list
            width: Math.min(760, flick.width - root.unit * 10)
            x: (flick.width - width) / 2
            y: root.unit * 4
            spacing: root.unit * 4

            // A panel without the account extension.
            Card {
                objectName: "accountUnsupported"
                visible: account.unsupported
                heading: "SUBSCRIPTION"
                StyledText {
                    objectName: "accountUnsupportedExpiry"
                    text: account.expiryText
                    textStyle: AppType.bodyStyle(root.fs * 16, 800, AppTheme.onSurface)
                }
                StyledText {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "This server does not offer device, password or voucher management yet."
                    textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
                }
            }

            Card {
                objectName: "accountSubscription"
                visible: !account.unsupported && account.hasAccount
                heading: "SUBSCRIPTION"
                Row {
                    spacing: root.unit * 3
                    StyledText {
                        objectName: "accountExpiry"
                        anchors.verticalCenter: parent.verticalCenter
                        text: account.expiryText
                        textStyle: AppType.bodyStyle(root.fs * 16, 800, AppTheme.onSurface)
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: badge.implicitWidth + 16
                        height: badge.implicitHeight + 6
                        radius: height / 2
                        color: Qt.rgba(badgeColor.r, badgeColor.g, badgeColor.b, 0.16)
                        border.color: badgeColor
                        readonly property color badgeColor: account.statusActive ? AppTheme.primary : AppTheme.error
                        StyledText {
                            id: badge
                            objectName: "accountStatus"
                            anchors.centerIn: parent
                            text: account.status
                            textStyle: AppType.labelStyle(root.fs * 10, 800, parent.badgeColor)
                        }
                    }
                }
                StyledText {
                    objectName: "accountUser"
                    width: parent.width
                    elide: Text.ElideRight
                    text: account.username
                    textStyle: AppType.monoStyle(AppTheme.muted, 12)
                }
                QrActionButton {
                    objectName: "accountRedeem"
                    visible: account.canRedeem
                    enabled: !account.busy
                    label: "Redeem a voucher"
                    icon: "redeem"
                    primary: !account.statusActive
                    onPressed: account.redeemClicked()
                }
            }

            Card {
                objectName: "accountDevices"
                visible: !account.unsupported && account.hasAccount
                heading: account.devicesTitle
                StyledText {
                    visible: account.connections.length === 0
                    text: "No device is watching."
                    textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
                }
                Repeater {
                    objectName: "accountConnections"
                    model: account.connections
                    Item {
                        objectName: "accountConnection"
                        width: parent.width
                        height: Math.max(rowTexts.implicitHeight, stop.implicitHeight) + root.unit * 2
                        MaterialIcon {
                            id: kindIcon
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            name: modelData.live ? "live_tv" : "movie"
                            size: 22
                            color: AppTheme.tertiary
                        }
                        Column {
                            id: rowTexts
                            anchors.left: kindIcon.right
                            anchors.leftMargin: root.unit * 3
                            anchors.right: stop.visible ? stop.left : parent.right
                            anchors.rightMargin: root.unit * 3
                            anchors.verticalCenter: parent.verticalCenter
                            StyledText {
                                width: parent.width
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                text: modelData.title
                                textStyle: AppType.bodyStyle(root.fs * 14, 700, AppTheme.onSurface)
                            }
                            StyledText {
                                width: parent.width
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                text: modelData.detail
                                textStyle: AppType.bodyStyle(root.fs * 11, 500, AppTheme.caption)
                            }
                        }
                        QrActionButton {
                            id: stop
                            objectName: "accountStop"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: account.canKick
                            enabled: !account.busy
                            label: "Stop"
                            icon: "stop_circle"
                            danger: true
                            onPressed: account.kickClicked(modelData.id)
                        }
                    }
                }
                QrActionButton {
                    objectName: "accountStopAll"
                    visible: account.showStopAll
                    enabled: !account.busy
                    label: "Stop all others"
                    icon: "power_settings_new"
                    danger: true
                    onPressed: account.stopAllClicked()
                }
            }

            Card {
                objectName: "accountPassword"
                visible: !account.unsupported && account.canChangePassword
                heading: "PASSWORD"
                StyledText {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "Change the password of this line. The app stays signed in."
                    textStyle: AppType.bodyStyle(root.fs * 13, 500, AppTheme.muted)
                }
                QrActionButton {
                    objectName: "accountChangePassword"
                    enabled: !account.busy
                    label: "Change password"
                    icon: "password"
                    onPressed: account.changePasswordClicked()
                }
            }
        }
    }
}
