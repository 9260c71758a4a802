import QtQuick
import QtQuick.Controls
import TavrixNotes

// Settings, user terminal: the operator number and this device's identifier (copied on a tap).
SettingsSection {
    id: section
    required property SettingsModel model
    required property AuthController auth

    heading: S.userTerminal
    SettingRow {
        objectName: "operatorRow"
        glyph: "badge"
        title: S.operatorId
        subtitle: section.auth && section.auth.userNumber !== "" ? section.auth.userNumber : "-"
        monospaceSubtitle: true
        subtitleSize: 13
    }
    SettingRow {
        objectName: "deviceProtocolRow"
        glyph: "fingerprint"
        title: S.deviceProtocol
        subtitle: section.auth && section.auth.deviceId !== "" ? section.auth.deviceId : "-"
        monospaceSubtitle: true
        subtitleSize: 11
        AppIconButton {
            objectName: "copyDeviceIdButton"
            iconName: ""
            ToolTip.text: S.terminalIdCopied
            onClicked: section.model.copyDeviceId()
            MaterialIcon {
                anchors.centerIn: parent
                glyph: "content_copy"
                size: 20
                color: Theme.textMuted
            }
        }
    }
}

