import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// Sign-in screen. `auth` is the sign-in state object (isReady, isLoading, error, canRemember,
// sessionExpired, accountSwitchChanges, requestLogin(username, password), answerAccountSwitch(discard)
// and the loginFinished(ok) signal); until it is set the page waits in the preparing state.
Item {
    id: page
    property var auth: null
    // The message under the sign-in button; undefined when there is none.
    property var errorMessage: undefined
    // The server refused the remembered sign-in; the kept changes wait for the next one.
    readonly property bool sessionExpired: !!auth && auth.sessionExpired === true
    // Another account's unsent changes that the sign-in under way would discard (0: no question).
    readonly property int accountSwitchChanges: auth && auth.accountSwitchChanges > 0 ? auth.accountSwitchChanges : 0
    // The user kept the other account's changes: the sign-in ends without an error.
    property bool switchDeclined: false

    readonly property bool wide: width > 1000
    readonly property bool ready: !!auth && auth.isReady === true
    readonly property bool busy: !!auth && auth.isLoading === true
    // "preparing", "loading" or "ready"
    readonly property string buttonState: !ready ? "preparing" : busy ? "loading" : "ready"
    readonly property bool canSubmit: buttonState === "ready"
    readonly property bool canRemember: !auth || auth.canRemember !== false
    // The stored theme mode ("light", "dark" or "system"); the switch follows it, not the darkness shown
    // ("system" on a dark desktop offers and sets "dark").
    property string themeMode: "dark"
    readonly property bool modeIsDark: themeMode === "dark"
    // The user name as typed; the host keeps it while the registration page is open.
    property alias username: userField.text

    signal themeModeChosen(string mode)  // "light" or "dark"
    signal languageChosen(string code)
    signal registerRequested()
    signal adminRequested()
    signal signedIn()

    // Starts a sign-in with the fields as typed; false when the button is not enabled.
    function submit(): bool {
        if (!canSubmit)
            return false
        errorMessage = undefined
        auth.requestLogin(userField.text, passwordField.text)
        return true
    }

    Connections {
        target: page.auth
        ignoreUnknownSignals: true
        function onLoginFinished(ok: bool) {
            if (ok) {
                notice.show(S.loginSuccess, "success")
                page.signedIn()
            } else if (page.switchDeclined) {
                page.errorMessage = undefined
            } else {
                page.errorMessage = LoginErrors.friendly(page.auth.error)
            }
            page.switchDeclined = false
        }
    }

    onAccountSwitchChangesChanged: {
        if (accountSwitchChanges > 0) {
            switchDialog.count = accountSwitchChanges
            switchDialog.open()
        }
        else
            switchDialog.close()
    }

    function answerAccountSwitch(discard: bool) {
        if (accountSwitchChanges <= 0)
            return
        switchDeclined = !discard
        auth.answerAccountSwitch(discard)
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        AuthHeroPane {
            id: hero
            objectName: "hero"
            visible: page.wide
            Layout.fillHeight: true
            Layout.preferredWidth: page.width * 3 / 5
            subtitle: S.loginHeroSubtitle
        }

        Item {
            id: formPane
            Layout.fillWidth: true
            Layout.fillHeight: true

            Flickable {
                id: flick
                anchors.fill: parent
                contentWidth: width
                contentHeight: Math.max(height, form.implicitHeight + 160)
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: form
                    width: Math.min(400, formPane.width - 48)
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: Math.max(80, (flick.contentHeight - implicitHeight) / 2)
                    spacing: 0

                    TavrixLogo {
                        Layout.alignment: Qt.AlignHCenter
                        size: page.wide ? 74 : 96
                    }
                    Label {
                        visible: !page.wide
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 14
                        text: "Tavrix Notes"
                        color: Theme.text
                        font: Theme.headlineMedium
                    }
                    Label {
                        visible: !page.wide
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 4
                        text: S.secureNoteArea
                        color: Theme.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: 800
                        font.letterSpacing: Theme.tracking(text, 2)
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.topMargin: 28
                        text: S.loginToTavrix
                        color: Theme.text
                        font: Theme.headlineSmall
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        text: S.loginDesc
                        color: Theme.textMuted
                        font: Theme.bodyMedium
                        lineHeight: Theme.bodyMediumLineHeight
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }

                    Rectangle {
                        objectName: "sessionExpiredNote"
                        visible: page.sessionExpired
                        Layout.fillWidth: true
                        Layout.topMargin: 18
                        implicitHeight: expiredRow.implicitHeight + 24
                        radius: 14
                        color: Theme.tone(Theme.orange, 0.10)
                        border.width: 1
                        border.color: Theme.tone(Theme.orange, 0.35)
                        RowLayout {
                            id: expiredRow
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 10
                            AppIcon { name: "lockPerson"; size: 20; color: Theme.orange; Layout.alignment: Qt.AlignTop }
                            Label {
                                objectName: "sessionExpiredText"
                                Layout.fillWidth: true
                                text: S.sessionExpiredNotice
                                color: Theme.text
                                font: Theme.bodyMedium
                                wrapMode: Text.WordWrap
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                    }

                    AppTextField {
                        id: userField
                        objectName: "userField"
                        Layout.fillWidth: true
                        Layout.topMargin: 28
                        label: S.username
                        iconName: "person"
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        Keys.onReturnPressed: passwordField.forceActiveFocus()
                        Keys.onEnterPressed: passwordField.forceActiveFocus()
                    }
                    AppTextField {
                        id: passwordField
                        objectName: "passwordField"
                        property bool hidden: true
                        Layout.fillWidth: true
                        Layout.topMargin: 14
                        label: S.password
                        iconName: "lock"
                        echoMode: hidden ? TextInput.Password : TextInput.Normal
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                        Keys.onReturnPressed: page.submit()
                        Keys.onEnterPressed: page.submit()
                        trailing: AppIconButton {
                            anchors.fill: parent
                            iconName: passwordField.hidden ? "eye" : "eyeOff"
                            Accessible.name: passwordField.hidden ? S.showPassword : S.hidePassword
                            onClicked: passwordField.hidden = !passwordField.hidden
                        }
                    }

                    AppButton {
                        id: signInButton
                        objectName: "signInButton"
                        Layout.fillWidth: true
                        Layout.topMargin: 22
                        enabled: page.canSubmit
                        busy: !page.canSubmit
                        text: page.buttonState === "preparing" ? S.preparing
                            : page.buttonState === "loading" ? S.loading : S.loginToSystem
                        subtitle: page.buttonState === "loading" ? S.secureConnectionApi : ""
                        onClicked: page.submit()
                    }

                    Rectangle {
                        objectName: "errorBox"
                        visible: page.errorMessage !== undefined && page.errorMessage !== null
                        Layout.fillWidth: true
                        Layout.topMargin: 14
                        implicitHeight: errorRow.implicitHeight + 24
                        radius: 14
                        color: Theme.tone(Theme.error, 0.10)
                        border.width: 1
                        border.color: Theme.tone(Theme.error, 0.30)
                        RowLayout {
                            id: errorRow
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 10
                            AppIcon { name: "error"; size: 20; color: Theme.error; Layout.alignment: Qt.AlignTop }
                            Label {
                                objectName: "errorText"
                                Layout.fillWidth: true
                                text: page.errorMessage !== undefined && page.errorMessage !== null
                                      ? page.errorMessage : ""
                                color: Theme.error
                                font: Theme.bodyMedium
                                wrapMode: Text.WordWrap
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                    }

                    // Without a reachable credential store the sign-in lasts for this run only.
                    Label {
                        objectName: "notRememberedNote"
                        visible: !page.canRemember
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        text: S.loginNotRemembered
                        color: Theme.tertiary
                        font: Theme.bodySmall
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }

                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 22
                        spacing: 2
                        Label {
                            text: S.noAccount
                            color: Theme.textMuted
                            font: Theme.bodyMedium
                        }
                        AppButton {
                            variant: "text"
                            text: S.createNewAccount
                            onClicked: page.registerRequested()
                        }
                    }
                    AppButton {
                        objectName: "adminLoginButton"
                        Layout.alignment: Qt.AlignHCenter
                        variant: "text"
                        tint: Theme.textMuted
                        font.pixelSize: 12
                        text: S.adminLogin
                        iconName: "admin"
                        onClicked: page.adminRequested()
                    }
                }
            }
        }
    }

    // Top bar: the language choice and the theme switch at the end.
    LanguageChoice {
        objectName: "languageChoice"
        anchors.top: parent.top
        anchors.right: themeSwitch.left
        anchors.topMargin: 12
        onChosen: code => page.languageChosen(code)
    }
    AppIconButton {
        id: themeSwitch
        objectName: "themeSwitch"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        iconName: page.modeIsDark ? "lightMode" : "darkMode"
        Accessible.name: page.modeIsDark ? S.switchToLightTheme : S.switchToDarkTheme
        iconColor: page.modeIsDark ? Theme.orange : Theme.indigo
        onClicked: page.themeModeChosen(page.modeIsDark ? "light" : "dark")
    }

    // A sign-in as another account while that account's changes are still unsent: discard them or keep
    // them (and stay signed out). Cancel, Escape and a tap outside keep them.
    ConfirmDialog {
        id: switchDialog
        objectName: "accountSwitchDialog"
        property int count: 0  // kept while the dialog closes
        parent: Overlay.overlay
        focus: true
        title: S.otherAccountChangesTitle
        text: S.otherAccountChanges(count)
        confirmText: S.discardAndSignIn
        confirmBold: true
        onConfirmed: page.answerAccountSwitch(true)
        // After a confirmation in the same step, nothing is asked any more and this does nothing.
        onClosed: keepAnswerSoon.restart()
    }
    // A Timer: Qt 6.4's QML compiler compiles no Qt.callLater.
    Timer { id: keepAnswerSoon; interval: 0; onTriggered: page.answerAccountSwitch(false) }

    AppNotice { id: notice }
}
