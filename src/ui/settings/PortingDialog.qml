import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import TavrixNotes

// "Export notes…" and "Import notes…": the choice (a format, or a folder or an .enex file), the progress
// with Cancel, then the summary of what was written or created and what was skipped and why.
AppDialog {
    id: dialog
    property PortingModel model
    property bool importing: false
    property int format: PortingModel.Markdown
    // "choose", "running" or "summary".
    readonly property string stage: model.busy ? "running"
                                               : model.lastRun === (importing ? PortingModel.Import : PortingModel.Export)
                                                 && shownRun ? "summary" : "choose"
    property bool shownRun: false

    function openFor(forImport: bool) {
        importing = forImport
        shownRun = false
        open()
    }
    function reasonText(reason: int): string {
        return [S.skipNotNoteFile, S.skipUnreadable, S.skipTooLarge, S.skipBinaryData, S.skipMalformedXml,
                S.skipDeclaresEntities, S.skipBadBase64, S.skipUnsupportedType, S.skipMissingResource,
                S.skipOutsideFolder, S.skipTooManyNotes, S.skipEncrypted, S.skipNotUtf8, S.skipCancelled][reason] || ""
    }
    function run(url: url) {
        shownRun = importing ? model.importFrom(url) : model.exportTo(url, format)
    }

    objectName: "portingDialog"
    title: stage === "running" ? (importing ? S.importingNotes : S.exportingNotes)
         : stage === "summary" ? (model.cancelled ? (importing ? S.importCancelled : S.exportCancelled)
                                                  : (importing ? S.importFinished : S.exportFinished))
         : (importing ? S.importNotesMenu : S.exportNotesMenu)
    titleGlyph: importing ? "file_download" : "file_upload"
    closePolicy: model.busy ? Popup.NoAutoClose : Popup.CloseOnEscape

    contentItem: ColumnLayout {
        spacing: 10

        // ---- The choice
        Label {
            visible: dialog.stage === "choose" && !dialog.importing
            text: S.exportFormat
            color: Theme.textMuted
            font: Theme.labelLarge
        }
        Repeater {
            model: dialog.stage === "choose" && !dialog.importing
                   ? [[PortingModel.Markdown, "Markdown"], [PortingModel.Html, "HTML"], [PortingModel.Pdf, "PDF"]] : []
            delegate: AppRadioButton {
                required property var modelData
                objectName: "format_" + modelData[1]
                text: modelData[1]
                checked: dialog.format === modelData[0]
                onClicked: dialog.format = modelData[0]
            }
        }
        AppButton {
            objectName: "portingChooseFolder"
            visible: dialog.stage === "choose"
            Layout.fillWidth: true
            variant: "outlined"
            iconName: "folder_open"
            text: dialog.importing ? S.importFromFolder : S.chooseFolder
            onClicked: folderDialog.open()
        }
        AppButton {
            objectName: "portingChooseEnex"
            visible: dialog.stage === "choose" && dialog.importing
            Layout.fillWidth: true
            variant: "outlined"
            iconName: "description"
            text: S.importFromEnex
            onClicked: enexDialog.open()
        }

        // ---- The progress
        AppProgressBar {
            objectName: "portingProgress"
            visible: dialog.stage === "running"
            Layout.fillWidth: true
            value: dialog.model.total > 0 ? dialog.model.done / dialog.model.total : 0
            indeterminate: dialog.model.total === 0
        }
        Label {
            visible: dialog.stage === "running" && dialog.model.total > 0
            text: S.formatInteger(dialog.model.done, S.languageCode) + " / " + S.formatInteger(dialog.model.total, S.languageCode)
            color: Theme.textMuted
            font: Theme.bodySmall
        }

        // ---- The summary
        Label {
            objectName: "portingError"
            visible: dialog.stage === "summary" && dialog.model.error !== ""
            Layout.fillWidth: true
            text: dialog.model.error
            color: Theme.error
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
        }
        Label {
            objectName: "portingCount"
            visible: dialog.stage === "summary"
            text: dialog.importing ? S.notesImportedCount(dialog.model.noteCount) : S.notesExportedCount(dialog.model.noteCount)
            color: Theme.text
            font: Theme.titleSmall
        }
        Label {
            visible: dialog.stage === "summary" && dialog.model.skipped.length > 0
            text: S.skippedCount(dialog.model.skipped.length)
            color: Theme.textMuted
            font: Theme.labelLarge
        }
        ListView {
            objectName: "portingSkipped"
            visible: dialog.stage === "summary" && count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 160)
            clip: true
            model: dialog.stage === "summary" ? dialog.model.skipped : []
            delegate: Label {
                required property var modelData
                width: ListView.view.width
                text: modelData.what + (modelData.reason !== undefined ? " — " + dialog.reasonText(modelData.reason) : "")
                color: Theme.text
                font: Theme.bodySmall
                elide: Text.ElideMiddle
            }
        }
        Label {
            objectName: "portingUploads"
            visible: dialog.stage === "summary" && dialog.model.failedUploads.length > 0
            Layout.fillWidth: true
            text: S.uploadsFailedCount(dialog.model.failedUploads.length) + "\n" + dialog.model.failedUploads.join("\n")
            color: Theme.orange
            wrapMode: Text.Wrap
            font: Theme.bodySmall
        }
        Label {
            visible: dialog.stage === "summary" && dialog.importing && App.notes && App.notes.pendingCount > 0
            Layout.fillWidth: true
            text: S.importQueuedOffline
            color: Theme.textMuted
            wrapMode: Text.Wrap
            font: Theme.bodySmall
        }
    }

    footer: DialogActions {
        AppButton {
            objectName: "portingCancel"
            variant: "text"
            text: S.upper(S.cancel, S.languageCode)
            visible: dialog.stage !== "summary"
            onClicked: dialog.model.busy ? dialog.model.cancel() : dialog.close()
        }
        AppButton {
            objectName: "portingClose"
            visible: dialog.stage === "summary"
            text: S.close
            onClicked: dialog.close()
        }
    }

    FolderDialog {
        id: folderDialog
        onAccepted: dialog.run(selectedFolder)
    }
    FileDialog {
        id: enexDialog
        fileMode: FileDialog.OpenFile
        nameFilters: ["Evernote (*.enex)"]
        onAccepted: dialog.run(selectedFile)
    }
}
