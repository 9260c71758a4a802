import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// Settings, the footer: version, devices and server, the sign-out and the account deletion.
ColumnLayout {
    id: footer
    required property SettingsModel model
    required property NotesController notes
    required property AuthController auth
    // The red of the account deletion.
    required property color redAccent
    signal signOutRequested()
    signal deleteRequested()

    component FooterButton: AbstractButton {
        id: footerButton
        property string glyph
        property color tint
        property int weight: 800
        padding: 10
        hoverEnabled: true
        contentItem: Row {
            spacing: 8
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: footerButton.glyph
                size: 18
                color: footerButton.tint
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: footerButton.text
                color: footerButton.tint
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: footerButton.weight
                font.letterSpacing: Theme.tracking(text, 1.5)
            }
        }
        background: Rectangle {
            radius: Theme.textButtonRadius
            color: footerButton.hovered ? Theme.tone(footerButton.tint, 0.08) : "transparent"
        }
    }

    Layout.fillWidth: true
    Layout.topMargin: 16
    spacing: 0
    Label {
        objectName: "footerVersion"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: footer.model.appVersion === "" ? S.loading : S.footerVersion(footer.model.appVersion, footer.model.buildNumber)
        color: Theme.text
        opacity: 0.4
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: 700
        font.letterSpacing: Theme.tracking(text, 1.5)
    }
    Label {
        objectName: "footerInfo"
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: S.footerInfo(footer.notes ? footer.notes.deviceCount : 0,
                           footer.model.addressText(footer.auth ? footer.auth.baseUrl : ""))
        color: Theme.text
        opacity: 0.3
        font.family: Theme.fontFamily
        font.pixelSize: 10
        wrapMode: Text.WrapAnywhere
        horizontalAlignment: Text.AlignHCenter
    }
    FooterButton {
        objectName: "terminateSessionButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        glyph: "power_settings_new"
        tint: Theme.error
        weight: 900
        text: S.terminateSession
        onClicked: footer.signOutRequested()
    }
    FooterButton {
        objectName: "deleteAccountButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 16
        Layout.bottomMargin: 32
        glyph: "delete_forever"
        tint: footer.redAccent
        text: S.deleteAccountPermanently
        onClicked: footer.deleteRequested()
    }
}
