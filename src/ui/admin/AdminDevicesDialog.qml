import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// One account's signed-in devices, with its own list and loading flag; removing a device loads the list
// again. A failed load closes the dialog and reports failed(text).
Dialog {
    id: dialog
    objectName: "adminDevicesDialog"
    property AdminSession session
    property string userNumber
    property string username
    signal failed(string text)

    modal: true
    anchors.centerIn: parent
    width: Math.min(400, (parent ? parent.width : 400) - 32)
    padding: 20
    topPadding: 8
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: username + " - Cihazlar"

    onOpened: devices.load()

    AdminDevicesModel {
        id: devices
        objectName: "adminDevicesModel"
        session: dialog.session
        userNumber: dialog.userNumber
        onFailed: text => {
            dialog.close()
            dialog.failed(text)
        }
    }

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }
    background: Rectangle {
        radius: 20
        color: "#0B0B11"
        border.width: 1
        border.color: "#232329"  // white at 10 % over the panel, opaque
    }
    header: Label {
        objectName: "devicesDialogTitle"
        text: dialog.title
        color: AdminColors.ink
        font.family: Theme.fontFamily
        font.pixelSize: 17
        font.weight: 900
        padding: 20
        bottomPadding: 4
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
    }

    contentItem: Item {
        implicitHeight: Math.min(360, Math.max(96, column.implicitHeight))
        AppSpinner {
            objectName: "devicesSpinner"
            anchors.centerIn: parent
            visible: devices.isLoading
            size: 30
            strokeWidth: 3
            color: AdminColors.cyan
        }
        Label {
            objectName: "noDevices"
            anchors.centerIn: parent
            visible: !devices.isLoading && devices.count === 0
            text: "Cihaz bulunamadı"
            color: AdminColors.inkFaint
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Flickable {
            anchors.fill: parent
            visible: !devices.isLoading && devices.count > 0
            contentHeight: column.implicitHeight
            clip: true
            ColumnLayout {
                id: column
                width: parent.width
                spacing: 6
                Repeater {
                    model: devices.devices
                    RowLayout {
                        id: row
                        required property string deviceId
                        required property string title
                        required property string subtitle
                        objectName: "deviceRow_" + deviceId
                        Layout.fillWidth: true
                        spacing: 12
                        MaterialIcon { glyph: "devices"; size: 22; color: AdminColors.cyan }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "deviceTitle"
                                Layout.fillWidth: true
                                text: row.title
                                color: AdminColors.ink
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                                font.bold: true
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                            Label {
                                objectName: "deviceSubtitle"
                                Layout.fillWidth: true
                                text: row.subtitle
                                color: AdminColors.inkFaint
                                font.family: Theme.fontFamily
                                font.pixelSize: 11
                                wrapMode: Text.WrapAnywhere
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                        AbstractButton {
                            id: removeDeviceButton
                            objectName: "removeDeviceButton"
                            implicitWidth: 40
                            implicitHeight: 40
                            Accessible.name: "Cihazı kaldır"
                            onClicked: devices.remove(row.deviceId)
                            contentItem: MaterialIcon { glyph: "delete"; size: 22; color: AdminColors.red }
                            background: Rectangle {
                                radius: 20
                                color: removeDeviceButton.down ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                            }
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        background: null
        alignment: Qt.AlignRight
        padding: 12
        Button {
            objectName: "devicesCloseButton"
            flat: true
            text: "Kapat"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            contentItem: Label {
                text: "Kapat"
                color: AdminColors.cyan
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: 800
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
