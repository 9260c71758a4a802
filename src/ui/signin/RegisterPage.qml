import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// Account creation, opened over the login page. `auth` is the sign-in state object (error,
// requestRegister(username, password, trackingAccepted) and the registerFinished(ok) signal).
// closeRequested asks the host to return to the login page.
Item {
    id: page
    property var auth: null
    property bool trackingAccepted: false
    property bool isSubmitting: false

    readonly property bool wide: width > 1000
    readonly property bool canSubmit: trackingAccepted && !isSubmitting

    signal closeRequested()
    signal languageChosen(string code)

    // Escape goes back to the login page (unless the success dialog is up: it takes its own Escape).
    Shortcut {
        sequence: "Escape"
        enabled: page.visible && !successDialog.visible
        onActivated: page.closeRequested()
    }

    // Lengths as typed, in UTF-16 units, without trimming.
    function inputValid(username: string, password: string): bool {
        return username.length >= 3 && password.length >= 6
    }

    // False when nothing was sent (button disabled or the input too short; the latter shows a notice).
    function submit(): bool {
        if (!canSubmit || !auth)
            return false
        if (!inputValid(userField.text, passwordField.text)) {
            notice.show(S.registerValidation, "info")
            return false
        }
        isSubmitting = true
        auth.requestRegister(userField.text, passwordField.text, trackingAccepted)
        return true
    }

    Connections {
        target: page.auth
        ignoreUnknownSignals: true
        function onRegisterFinished(ok: bool) {
            if (!page.isSubmitting)
                return
            page.isSubmitting = false
            if (ok) {
                successDialog.open()
            } else {
                const message = page.auth.error
                notice.show(message !== undefined && message !== null && message !== "" ? message
                                                                                      : S.registerFailed,
                            "error")
            }
        }
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        AuthHeroPane {
            objectName: "hero"
            visible: page.wide
            Layout.fillHeight: true
            Layout.preferredWidth: page.width * 3 / 5
            logoSize: 82
            subtitle: S.registerHeroSubtitle
        }

        Item {
            id: formPane
            Layout.fillWidth: true
            Layout.fillHeight: true

            Flickable {
                id: flick
                anchors.fill: parent
                contentWidth: width
                contentHeight: Math.max(height, form.implicitHeight + 96)
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: form
                    width: Math.min(400, formPane.width - 48)
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: Math.max(48, (flick.contentHeight - implicitHeight) / 2)
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        AppIconButton {
                            objectName: "backButton"
                            iconName: "arrowBack"
                            iconColor: Theme.text
                            ToolTip.text: S.goBack
                            onClicked: page.closeRequested()
                            Component.onCompleted: contentItem.mirrorInRtl = true
                        }
                        Label {
                            objectName: "backLabel"
                            Layout.fillWidth: true
                            text: S.goBack
                            color: Theme.text
                            font: Theme.labelLarge
                            horizontalAlignment: Text.AlignLeft
                            // The words go back as the arrow does.
                            HoverHandler { cursorShape: Qt.PointingHandCursor }
                            TapHandler { onTapped: page.closeRequested() }
                        }
                    }

                    TavrixLogo {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 20
                        size: 72
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.topMargin: 22
                        text: S.tavrixAccount
                        color: Theme.text
                        font: Theme.headlineSmall
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        text: S.registerDesc
                        color: Theme.textMuted
                        font: Theme.bodyMedium
                        lineHeight: Theme.bodyMediumLineHeight
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }

                    AppTextField {
                        id: userField
                        objectName: "userField"
                        Layout.fillWidth: true
                        Layout.topMargin: 26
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
                    AppCheckBox {
                        objectName: "consentBox"
                        Layout.fillWidth: true
                        Layout.topMargin: 14
                        text: S.acceptPrivacyPolicy
                        checked: page.trackingAccepted
                        onToggled: page.trackingAccepted = checked
                    }
                    AppButton {
                        objectName: "createButton"
                        Layout.fillWidth: true
                        Layout.topMargin: 18
                        enabled: page.canSubmit
                        busy: page.isSubmitting
                        text: page.isSubmitting ? "" : S.createAccount
                        onClicked: page.submit()
                    }
                }
            }
        }
    }

    Dialog {
        id: successDialog
        objectName: "successDialog"
        anchors.centerIn: parent
        width: Math.min(420, page.width - 48)
        modal: true
        // OK or Escape: back to the sign-in (a tap beside it does nothing).
        closePolicy: Popup.CloseOnEscape
        onClosed: page.closeRequested()
        title: S.registerSuccessTitle
        background: Rectangle {
            color: Theme.surface
            radius: Theme.dialogRadius
            border.width: 1
            border.color: Theme.popupBorder
        }
        header: Label {
            text: successDialog.title
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: 900
            padding: 24
            bottomPadding: 0
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        contentItem: Label {
            text: S.registerSuccessDesc
            color: Theme.textMuted
            font: Theme.bodyMedium
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        footer: Item {
            implicitHeight: okButton.implicitHeight + 24
            AppButton {
                id: okButton
                objectName: "okButton"
                variant: "text"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.top: parent.top
                text: S.ok
                onClicked: successDialog.close()
            }
        }
        onOpened: okButton.forceActiveFocus()
    }

    // Top bar: the language choice at the end.
    LanguageChoice {
        objectName: "languageChoice"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        onChosen: code => page.languageChosen(code)
    }

    AppNotice { id: notice; objectName: "notice" }
}
