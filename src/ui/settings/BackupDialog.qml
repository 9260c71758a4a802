import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// Tells that the backup is on the clipboard, with the offered file name; "Save as file…" asks where to
// write it (saveRequested), OK closes.
AppDialog {
    id: dialog
    property int count
    property string fileName
    signal saveRequested()

    function show(notes: int, name: string) {
        count = notes
        fileName = name
        open()
    }

    header: RowLayout {
        spacing: 10
        Item { implicitWidth: 14 }
        AppIcon {
            Layout.topMargin: 24
            name: "check"
            color: Theme.success
            size: 24
        }
        Label {
            Layout.topMargin: 24
            Layout.fillWidth: true
            text: S.backupReady
            color: Theme.text
            font: Theme.titleLarge
            horizontalAlignment: Text.AlignLeft
        }
    }
    contentItem: ColumnLayout {
        spacing: 10
        Label {
            objectName: "backupCount"
            Layout.fillWidth: true
            text: S.notesExported(dialog.count)
            color: Theme.text
            font: Theme.bodyMedium
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Label {
            Layout.fillWidth: true
            text: S.dataCopiedToClipboard
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Label {
            objectName: "backupFileName"
            Layout.fillWidth: true
            // Lines break after the name's separators (a zero-width space), inside a part only when it
            // does not fit a line alone.
            text: S.suggestedFileName(dialog.fileName.replace(/([\/_-])/g, "$1\u200B"))
            color: Theme.textMuted
            font.family: "monospace"
            font.pixelSize: 11
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
    }
    footer: DialogActions {
        AppButton {
            objectName: "saveBackupButton"
            variant: "text"
            text: S.saveAsFile
            onClicked: {
                dialog.close()
                dialog.saveRequested()
            }
        }
        AppButton {
            objectName: "backupOkButton"
            variant: "text"
            text: S.ok
            onClicked: dialog.close()
        }
    }
}
