import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// Shown over a signed-in session while the app lock is closed. `security` is the app lock object
// (requestUnlock(reason)); when it opens, the host replaces this screen. The password the system asks
// for is entered in the prompt this screen shows over itself.
Item {
    id: page
    property var security: null

    function authenticate() {
        if (page.security)
            page.security.requestUnlock(S.biometricReason)
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    PasswordPrompt {
        service: page.security && page.security.biometricService ? page.security.biometricService : null
    }

    AppIcon {
        anchors.centerIn: parent
        name: "shield"
        size: 400
        strokeWidth: 1.2
        color: Theme.primary
        opacity: 0.02
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 96)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(420, flick.width - 48)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(48, (flick.contentHeight - implicitHeight) / 2)
            spacing: 0

            TavrixLogo {
                Layout.alignment: Qt.AlignHCenter
                size: 60
            }
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 36
                implicitWidth: 100
                implicitHeight: 100
                radius: 50
                color: Theme.tone(Theme.primary, 0.05)
                border.width: 2
                border.color: Theme.tone(Theme.primary, 0.20)
                AppIcon {
                    anchors.centerIn: parent
                    name: "lockPerson"
                    size: 42
                    color: Theme.primary
                }
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 28
                text: "ERİŞİM KISITLANDI"
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: 900
                font.letterSpacing: Theme.tracking(text, 4)
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: "Neural Doğrulama Gerekli"
                color: Theme.tone(Theme.text, 0.5)
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: 600
                font.letterSpacing: Theme.tracking(text, 1)
            }
            AppButton {
                id: unlockButton
                objectName: "unlockButton"
                Layout.fillWidth: true
                Layout.topMargin: 36
                Layout.preferredHeight: 60
                variant: "outlined"
                iconName: "fingerprint"
                text: "SİSTEME ERİŞ"
                font.letterSpacing: Theme.tracking(text, 2)
                background: Rectangle {
                    radius: Theme.buttonRadius
                    color: Theme.tone(Theme.primary, unlockButton.down ? 0.18 : unlockButton.hovered ? 0.12 : 0.08)
                    border.width: unlockButton.visualFocus ? 2 : 1
                    border.color: unlockButton.visualFocus ? Theme.secondary : Theme.tone(Theme.primary, 0.5)
                }
                onClicked: page.authenticate()
                Component.onCompleted: forceActiveFocus()
            }
        }
    }
}
