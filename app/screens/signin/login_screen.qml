import QtQuick
import QtQuick.Window
import Lunor

// The sign-in screen: user name, password and Sign in on a glass card, a link to sign
// in with the phone and one to the password help. LoginState decides; this view lays
// out and forwards input.
BackExitGuard {
    id: root
    objectName: "loginScreen"
    focus: true

    LoginState {
        id: login
        onFocusRequested: (index) => {
            if (index === LoginState.UserName) userField.input.forceActiveFocus()
            else if (index === LoginState.Password) passwordField.input.forceActiveFocus()
            else if (index === LoginState.Button) signInButton.forceActiveFocus()
            else if (index === LoginState.Phone) phoneLink.forceActiveFocus()
            else if (index === LoginState.Help) forgotLink.forceActiveFocus()
        }
    }

    component Footer: Row {
        spacing: 8
        Rectangle { width: 24; height: 1; color: AppTheme.outlineVariant; anchors.verticalCenter: parent.verticalCenter }
        MaterialIcon { name: "public"; size: 14; color: AppTheme.faint }
        StyledText { objectName: "webAddress"; text: login.webAddress; textStyle: AppType.bodyStyle(12, 500, AppTheme.faint) }
    }

    readonly property bool twoColumns: login.twoColumns(width, height)
    readonly property real logoWidth: twoColumns ? 130
        : Responsive.pick(Responsive.deviceClass, 180, {"phone": 170, "phoneLarge": 190, "tablet": 210})

    CinemaBackdrop {
        anchors.fill: parent
        focus: true

        FocusScope {
            id: scope
            objectName: "loginScope"
            anchors.fill: parent
            focus: true
            Keys.onPressed: (e) => { if (login.handleKeyEvent(e)) e.accepted = true }

            Flickable {
                id: flick
                anchors.fill: parent
                contentWidth: width
                contentHeight: Math.max(height, layout.height + 48)
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Grid {
                    id: layout
                    objectName: "loginLayout"
                    columns: root.twoColumns ? 2 : 1
                    columnSpacing: 56
                    rowSpacing: 28
                    readonly property real oneColumnWidth: Math.min(Responsive.pick(Responsive.deviceClass, 360, {"phone": 320, "phoneLarge": 360, "tablet": 400}), flick.width - 32)
                    x: (flick.width - width) / 2
                    y: Math.max(24, (flick.height - height) / 2) + slide
                    opacity: 0
                    property real slide: 0

                    ParallelAnimation {
                        running: true
                        NumberAnimation { target: layout; property: "opacity"; from: 0; to: 1; duration: 900; easing.type: Easing.OutCubic }
                        NumberAnimation { target: layout; property: "slide"; from: layout.height * 0.12; to: 0; duration: 900; easing.type: Easing.OutCubic }
                    }

                    // Brand: logo, accent bar, heading (and the footer beside the card).
                    Column {
                        id: brand
                        width: root.twoColumns ? 320 : layout.oneColumnWidth
                        spacing: 16
                        Image {
                            x: root.twoColumns ? 0 : (parent.width - width) / 2
                            width: root.logoWidth
                            source: ShellAssets.logoUrl
                            fillMode: Image.PreserveAspectFit
                            sourceSize.width: Math.round(root.logoWidth * Screen.devicePixelRatio)
                        }
                        Rectangle {
                            x: root.twoColumns ? 0 : (parent.width - width) / 2
                            width: 44; height: 4; radius: 2
                            color: AppTheme.primary
                        }
                        StyledText {
                            width: parent.width
                            horizontalAlignment: root.twoColumns ? Text.AlignLeft : Text.AlignHCenter
                            text: "Welcome back."
                            textStyle: AppType.headingStyle(Responsive.fsScale * 26)
                        }
                        StyledText {
                            width: parent.width
                            horizontalAlignment: root.twoColumns ? Text.AlignLeft : Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            text: "Sign in to continue streaming."
                            textStyle: AppType.bodyStyle(Responsive.fsScale * 14, 500, AppTheme.caption)
                        }
                        Footer { visible: root.twoColumns }
                    }

                    GlassSurface {
                        id: card
                        objectName: "loginCard"
                        width: root.twoColumns ? 380 : layout.oneColumnWidth
                        radius: 22
                        inset: 24
                        Column {
                            width: card.width - 48
                            spacing: 18
                            BrandTextField {
                                id: userField
                                objectName: "userField"
                                width: parent.width
                                label: "Username"
                                hint: "Enter your login"
                                icon: "person"
                                focused: login.currentNode === LoginState.UserName
                                onTextChanged: login.loginText = text
                                onSubmitted: login.submitLoginField()
                                Component.onCompleted: {
                                    input.inputMethodHints = Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                }
                            }
                            BrandTextField {
                                id: passwordField
                                objectName: "passwordField"
                                width: parent.width
                                label: "Password"
                                hint: "Enter your password"
                                icon: "lock"
                                obscure: true
                                focused: login.currentNode === LoginState.Password
                                onTextChanged: login.passwordText = text
                                onSubmitted: login.submitPasswordField()
                                Component.onCompleted: {
                                    input.inputMethodHints = Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                }
                            }
                            BrandButton {
                                id: signInButton
                                objectName: "signInButton"
                                width: parent.width
                                buttonHeight: Responsive.pick(Responsive.deviceClass, 46, {"phone": 46, "tv": 44})
                                label: login.buttonLabel
                                icon: login.busy ? "" : "arrow_forward"
                                actionEnabled: !login.busy
                                opacity: login.busy ? 0.7 : 1
                                focused: login.currentNode === LoginState.Button
                                Keys.priority: Keys.BeforeItem
                                Keys.onPressed: (e) => { if (login.handleSelectEvent(e)) e.accepted = true }
                                onPressed: login.submit()
                            }
                            Rectangle { width: parent.width; height: 1; color: AppTheme.outlineVariant }
                            Item {
                                width: parent.width
                                height: Math.max(phoneLink.height, forgotLink.height)
                                MiniLink {
                                    id: phoneLink
                                    objectName: "phoneLink"
                                    anchors.left: parent.left
                                    label: "Sign in with phone"
                                    icon: "qr_code_2"
                                    onActivated: login.openQrSignIn()
                                    onFocusChangedTo: (focused) => { if (focused) login.phoneFocused() }
                                }
                                MiniLink {
                                    id: forgotLink
                                    objectName: "forgotLink"
                                    anchors.right: parent.right
                                    label: "Forgot password"
                                    onActivated: login.openPasswordReset()
                                    onFocusChangedTo: (focused) => { if (focused) login.helpFocused() }
                                }
                            }
                            Item {
                                width: parent.width
                                height: 24
                                visible: login.busy
                                BusyIndicatorRing { anchors.centerIn: parent }
                            }
                        }
                    }

                    Item {
                        visible: !root.twoColumns
                        width: layout.oneColumnWidth
                        height: footer.height
                        Footer { id: footer; anchors.horizontalCenter: parent.horizontalCenter }
                    }
                }
            }
        }
    }
}
