import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// A yes/no question; `confirmed` only for the confirming action (red text, or a raised button in
// confirmTint). Escape, Cancel or a tap outside answer no.
AppDialog {
    id: dialog
    property string confirmText
    property bool confirmBold: false
    property bool raised: false
    property color confirmTint: Theme.error
    property string cancelText: S.cancel
    // An extra warning under the text (empty: none).
    property string warning
    signal confirmed()

    contentItem: ColumnLayout {
        spacing: 12
        Label {
            Layout.fillWidth: true
            text: dialog.text
            color: Theme.textMuted
            font: Theme.bodyMedium
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Label {
            objectName: "dialogWarning"
            Layout.fillWidth: true
            visible: dialog.warning !== ""
            text: dialog.warning
            color: Theme.orange
            font: Theme.bodySmall
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
    }
    footer: DialogButtonBox {
        background: null
        padding: 16
        AppButton {
            objectName: "cancelButton"
            variant: "text"
            text: dialog.cancelText
            tint: Theme.textMuted
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        AppButton {
            objectName: "confirmButton"
            variant: dialog.raised ? "filled" : "text"
            raised: dialog.raised
            text: dialog.confirmText
            tint: dialog.confirmTint
            font.weight: dialog.confirmBold || dialog.raised ? 900 : 700
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: confirmed()
}
