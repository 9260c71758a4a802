import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// Settings, access points: the account's signed-in devices, each but this one with its sign-out.
SettingsSection {
    id: section
    required property DeviceList devices
    // The confirmation of signing a device out.
    signal removeRequested(string deviceId, string name)

    heading: S.accessPoints
    Item {
        Layout.fillWidth: true
        implicitHeight: 56
        visible: section.devices.loading && !section.devices.loaded
        AppSpinner {
            anchors.centerIn: parent
            color: Theme.secondary
            strokeWidth: 2
        }
    }
    SettingRow {
        objectName: "devicesFailed"
        visible: section.devices.loaded && section.devices.error !== ""
        glyph: "error_outline"
        glyphColor: Theme.error
        title: S.failedToLoadDevices
        subtitle: section.devices.error
    }
    SettingRow {
        objectName: "noDevices"
        visible: section.devices.loaded && section.devices.error === "" && section.devices.count === 0
        glyph: "info_outline"
        glyphColor: Theme.tone(Theme.textMuted, 0.5)
        title: S.noOtherDevices
    }
    Repeater {
        model: section.devices.error === "" ? section.devices.rows : null
        ColumnLayout {
            id: deviceItem
            required property string deviceId
            required property string title
            required property bool isCurrent
            required property string accessText
            required property int index
            Layout.fillWidth: true
            spacing: 0
            RowDivider { visible: deviceItem.index > 0 }
            SettingRow {
                objectName: "device_" + deviceItem.deviceId
                glyph: deviceItem.isCurrent ? "phonelink_ring" : "phonelink_off"
                glyphColor: deviceItem.isCurrent ? Theme.secondary : Theme.tone(Theme.textMuted, 0.4)
                title: deviceItem.title
                subtitle: deviceItem.accessText
                subtitleSize: 11
                Rectangle {
                    visible: deviceItem.isCurrent
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    width: activeLabel.implicitWidth + 16
                    height: 22
                    radius: 11
                    color: Theme.tone(Theme.secondary, 0.15)
                    Label {
                        id: activeLabel
                        anchors.centerIn: parent
                        text: S.active
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 10
                        font.weight: 900
                        font.letterSpacing: Theme.tracking(text, 1)
                    }
                }
                AppIconButton {
                    objectName: "removeDeviceButton"
                    visible: !deviceItem.isCurrent
                    enabled: !section.devices.removing
                    ToolTip.text: S.removeDevice
                    onClicked: section.removeRequested(deviceItem.deviceId, deviceItem.title)
                    MaterialIcon {
                        anchors.centerIn: parent
                        glyph: "close"
                        size: 20
                        color: Theme.error
                    }
                }
            }
        }
    }
}

