import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// The prompt for the computer account's password, shown while `service` (the app lock's BiometricService)
// asks for it, whichever request asked: unlocking, or switching the lock on. Enter submits, Escape or Cancel
// cancels; a wrong password keeps the prompt with a message. The field is masked and emptied whenever the
// prompt submits, opens or closes. Only one host at a time sets `active`.
AppDialog {
    id: prompt
    objectName: "passwordPrompt"
    property QtObject service: null
    property bool active: true

    readonly property bool wanted: active && service !== null && service.passwordPromptOpen === true
    readonly property bool checking: service !== null && service.checkingPassword === true

    title: S.systemPasswordTitle
    // While a password is checked the prompt waits for the answer.
    closePolicy: checking ? Popup.NoAutoClose : Popup.CloseOnEscape
    focus: true

    onWantedChanged: wanted ? open() : close()
    Component.onCompleted: if (wanted) open()
    onOpened: field.forceActiveFocus()
    // Closed by the user (Escape) while the request still waits: a cancel.
    onClosed: {
        field.clear()
        if (wanted)
            service.cancelPrompt()
    }

    function submit() {
        if (!wanted || checking || field.text.length === 0)
            return
        const password = field.text
        field.clear()
        service.submitPassword(password)
    }
    function cancel() {
        field.clear()
        if (wanted)
            service.cancelPrompt()
    }

    Connections {
        target: prompt.service
        // A wrong password: the field is ready for the next one.
        function onPromptChanged() {
            if (prompt.wanted && !prompt.checking)
                field.forceActiveFocus()
        }
    }

    contentItem: ColumnLayout {
        spacing: 14
        Label {
            objectName: "promptReason"
            Layout.fillWidth: true
            text: prompt.service ? prompt.service.promptReason : ""
            color: Theme.textMuted
            font: Theme.bodyMedium
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        AppTextField {
            id: field
            objectName: "promptPasswordField"
            Layout.fillWidth: true
            label: S.password
            iconName: "lock"
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            enabled: !prompt.checking
            hasError: errorLabel.visible
            Keys.onReturnPressed: prompt.submit()
            Keys.onEnterPressed: prompt.submit()
        }
        Label {
            id: errorLabel
            objectName: "promptError"
            Layout.fillWidth: true
            visible: prompt.service !== null && prompt.service.wrongPassword === true && !prompt.checking
            text: S.wrongPassword
            color: Theme.error
            font: Theme.bodySmall
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
    }
    footer: DialogActions {
        AppButton {
            objectName: "promptCancelButton"
            variant: "text"
            text: S.cancel
            tint: Theme.textMuted
            enabled: !prompt.checking
            onClicked: prompt.cancel()
        }
        AppButton {
            objectName: "promptSubmitButton"
            variant: "text"
            text: S.confirm
            busy: prompt.checking
            enabled: !prompt.checking && field.text.length > 0
            onClicked: prompt.submit()
        }
    }
}
