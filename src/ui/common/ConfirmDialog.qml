import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// A yes/no question; `confirmed` only for the red action. Escape, Cancel or a tap outside answer no.
AppDialog {
    id: dialog
    property string confirmText
    property bool confirmBold: false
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
            text: S.cancel
            tint: Theme.textMuted
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        AppButton {
            objectName: "confirmButton"
            variant: "text"
            text: dialog.confirmText
            tint: Theme.error
            font.weight: dialog.confirmBold ? 900 : 700
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: confirmed()
}
